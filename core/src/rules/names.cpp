#include "names.hpp"

#include "quorvel/core/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace quorvel_core::rules {

namespace {

// `text` is well-formed UTF-8 and shorter than 2^31 bytes.
void append_lowered(std::string& out, std::string_view text) {
  if (text.empty()) return;
  auto wide = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  wide.toLower(icu::Locale::getRoot());
  wide.toUTF8String(out);
}

}  // namespace

std::string lower(std::string_view text) {
  // Most names are ASCII; ICU's round trip through UTF-16 dominates validation otherwise.
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return ascii_lower(text);
  // ICU reads a malformed byte as U+FFFD, which would make two different files look alike:
  // malformed bytes are kept as they are and the well-formed runs between them lowered. Runs
  // are cut below ICU's 32-bit lengths, at code point boundaries.
  constexpr size_t most_run = size_t{1} << 30;
  std::string out;
  out.reserve(text.size());
  size_t run = 0;
  for (size_t at = 0; at < text.size();) {
    const unicode::CodePoint next = unicode::decode(text, at);
    if (!next.valid || at - run >= most_run) {
      append_lowered(out, text.substr(run, at - run));
      if (!next.valid) out.push_back(text[at]);
      run = next.valid ? at : at + 1;
    }
    at += next.length;
  }
  append_lowered(out, text.substr(run));
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string numbered(std::string_view prefix, uint64_t number) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%03llu", static_cast<unsigned long long>(number));
  return std::string(prefix) + digits;
}

}  // namespace quorvel_core::rules
