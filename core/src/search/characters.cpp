#include "characters.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include <unicode/uchar.h>

#include "quorvel/core/fold.hpp"

namespace quorvel_core::search::detail {

namespace {

bool continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

Decoded decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t c = 0;
  char32_t least = 0;  // the smallest code point that needs this many bytes (no overlong forms)
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return {static_cast<char32_t>(-1), 1, false};
  }
  if (text.size() - at < length) return {static_cast<char32_t>(-1), 1, false};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!continuation(byte)) return {static_cast<char32_t>(-1), 1, false};
    c = (c << 6) | (byte & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return {static_cast<char32_t>(-1), 1, false};
  }
  return {c, length, true};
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
  if (u_isUAlphabetic(code)) return true;
  const auto category = u_charType(code);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto next = decode(text, begin);
    if (!next.valid || !is_white_space(next.code_point)) break;
    begin += next.length;
  }
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    const auto next = decode(text, at);
    at += next.length;
    if (!next.valid || !is_white_space(next.code_point)) end = at;
  }
  return text.substr(begin, end - begin);
}

namespace {

// Enough for every character of ordinary scripts; past it, characters are folded uncached so
// hostile text cannot grow the table without end.
constexpr std::size_t folded_characters_kept = 8192;

const std::string& fold_character(char32_t c, std::string_view bytes, std::string& scratch) {
  // The last character folded is the likeliest next one (accents repeat within a script).
  thread_local char32_t last = 0;
  thread_local const std::string* last_folded = nullptr;
  if (last_folded && last == c) return *last_folded;
  thread_local std::unordered_map<char32_t, std::string> folded;
  if (const auto found = folded.find(c); found != folded.end()) {
    last = c, last_folded = &found->second;
    return found->second;
  }
  scratch = transcript::fold(bytes);
  if (folded.size() >= folded_characters_kept) return scratch;
  const std::string& kept = folded.emplace(c, scratch).first->second;
  last = c, last_folded = &kept;
  return kept;
}

}  // namespace

namespace {

constexpr uint64_t every_byte = 0x0101010101010101ull;
constexpr uint64_t high_bits = 0x8080808080808080ull;

// Appends the ASCII run that starts at `at`, lower-cased, eight bytes at a time where it can;
// returns where the run ends (at the first non-ASCII byte or the end).
std::size_t lower_ascii(std::string_view text, std::size_t at, std::string& out) {
  std::size_t end = at;
  while (text.size() - end >= 8) {
    uint64_t chunk;
    std::memcpy(&chunk, text.data() + end, 8);
    if (chunk & high_bits) break;
    end += 8;
  }
  while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
  const std::size_t start = out.size();
  out.append(text, at, end - at);
  char* bytes = out.data() + start;
  std::size_t left = end - at;
  for (; left >= 8; bytes += 8, left -= 8) {
    uint64_t chunk;
    std::memcpy(&chunk, bytes, 8);
    // A byte's high bit says whether it is at least 'A', and whether it is above 'Z'.
    const uint64_t upper =
        ((chunk + (0x80 - 'A') * every_byte) ^ (chunk + (0x80 - 'Z' - 1) * every_byte)) & high_bits;
    chunk |= upper >> 2;
    std::memcpy(bytes, &chunk, 8);
  }
  for (; left > 0; ++bytes, --left) {
    if (*bytes >= 'A' && *bytes <= 'Z') *bytes = static_cast<char>(*bytes + ('a' - 'A'));
  }
  return end;
}

}  // namespace

void fold_append(std::string_view text, std::string& out) {
  const std::size_t begin = out.size();
  std::string scratch;
  for (std::size_t at = lower_ascii(text, 0, out); at < text.size();
       at = lower_ascii(text, at, out)) {
    const auto next = decode(text, at);
    if (!next.valid) {
      // Broken UTF-8 is left to the folding itself, which replaces it as a whole.
      out.resize(begin);
      out += transcript::fold(text);
      return;
    }
    out += fold_character(next.code_point, text.substr(at, next.length), scratch);
    at += next.length;
  }
}

void fold_into(std::string_view text, std::string& out) {
  out.clear();
  fold_append(text, out);
}

std::string fold(std::string_view text) {
  std::string out;
  fold_append(text, out);
  return out;
}

namespace {

enum class Kind : unsigned char { gap, alphanumeric, apostrophe };

constexpr std::array<Kind, 128> ascii_kinds = [] {
  std::array<Kind, 128> kinds{};
  for (int c = 0; c < 128; ++c) {
    const bool alphanumeric =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    kinds[static_cast<std::size_t>(c)] = alphanumeric ? Kind::alphanumeric
                                         : c == '\''  ? Kind::apostrophe
                                                      : Kind::gap;
  }
  return kinds;
}();

}  // namespace

void compact_into(std::string_view text, std::string& out) {
  out.clear();
  bool gap = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    Kind kind = Kind::gap;
    std::size_t length = 1;
    if (byte < 0x80) {
      kind = ascii_kinds[byte];
    } else if (const auto next = decode(text, at); next.valid) {
      length = next.length;
      if (is_alphanumeric(next.code_point)) kind = Kind::alphanumeric;
    }
    if (kind == Kind::alphanumeric) {
      if (gap && !out.empty()) out.push_back(' ');
      gap = false;
      out.append(text, at, length);
    } else if (kind == Kind::gap) {
      // An apostrophe keeps a word whole (don't reads as dont); everything else splits it.
      gap = true;
    }
    at += length;
  }
}

}  // namespace quorvel_core::search::detail
