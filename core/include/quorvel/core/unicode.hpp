#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel_core::unicode {

// One code point read from UTF-8; an invalid byte reads as itself, one byte long, and is none of
// the classes below.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 1;
  bool valid = false;
};

CodePoint decode(std::string_view text, std::size_t at);

bool is_white_space(char32_t c);
// Alphabetic, or a number of any kind (decimal digit, letter number, other number).
bool is_alphanumeric(char32_t c);

// The text without Unicode white space at either end.
std::string_view trim(std::string_view text);
// True when some character of the text is Unicode white space.
bool has_white_space(std::string_view text);
// True when the text is empty or only Unicode white space; an invalid byte is not white space.
bool blank(std::string_view text);
// True when the text is well-formed UTF-8.
bool valid_utf8(std::string_view text);

}  // namespace quorvel_core::unicode
