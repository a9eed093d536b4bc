/*
 * Steps through UTF-8 text one code point at a time and answers questions about white space and
 * letters, with ICU supplying the tables beyond ASCII. The scanning functions all advance by the
 * length that decode returns, which is at least one even for invalid input, so their loops end.
 */
#include "quorvel/core/unicode.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quorvel_core::unicode {

// Needs at < text.size(), since the first byte is read unchecked.
CodePoint decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, true};
  // A code point is at most four bytes; reading from `at` keeps the index small for any length.
  const auto limit = static_cast<int32_t>(std::min<std::size_t>(text.size() - at, 4));
  int32_t index = 0;
  UChar32 c = 0;
  U8_NEXT(text.data() + at, index, limit, c);
  // Invalid input yields its first byte with length 1, so the bytes after it get a chance to
  // decode by themselves.
  if (c < 0) return {static_cast<char32_t>(lead), 1, false};
  return {static_cast<char32_t>(c), static_cast<std::size_t>(index), true};
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  const auto code = static_cast<UChar32>(c);
  // The mask takes in every number category, so letter-like numerals and fractions count as well
  // as decimal digits.
  return u_isUAlphabetic(code) || (U_GET_GC_MASK(code) & U_GC_N_MASK) != 0;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const CodePoint next = decode(text, begin);
    // An invalid byte counts as content and ends the trimming on either side.
    if (!next.valid || !is_white_space(next.value)) break;
    begin += next.length;
  }
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    const CodePoint next = decode(text, at);
    at += next.length;
    // Moves past each code point that is not white space: in two spaces, a, space, b, space, begin
    // is 2 and end stops at 5, which keeps the inner space.
    if (!next.valid || !is_white_space(next.value)) end = at;
  }
  return text.substr(begin, end - begin);
}

bool has_white_space(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint next = decode(text, at);
    if (next.valid && is_white_space(next.value)) return true;
    at += next.length;
  }
  return false;
}

// Empty text is blank; an invalid byte makes it not blank.
bool blank(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint next = decode(text, at);
    if (!next.valid || !is_white_space(next.value)) return false;
    at += next.length;
  }
  return true;
}

bool valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint next = decode(text, at);
    if (!next.valid) return false;
    at += next.length;
  }
  return true;
}

}  // namespace quorvel_core::unicode
