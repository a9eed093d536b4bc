#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Character-level helpers for the query language: UTF-8 walking, the Unicode properties the
// tokenizer and the compact form test, and a folding shortcut for plain ASCII text.
namespace quorvel_core::search::detail {

// One decoded character: its code point (-1 for a byte that starts no valid UTF-8 sequence)
// and how many bytes it took (at least 1).
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// Decodes the character that starts at `at` (which must be inside `text`).
Decoded decode(std::string_view text, std::size_t at);

bool is_white_space(char32_t c);
// Letters and digits: ASCII, or the Alphabetic property, or a number category.
bool is_alphanumeric(char32_t c);

// The text without Unicode white space at either end.
std::string_view trim(std::string_view text);

// `transcript::fold`, written into `out`. Folding works character by character (marks, the
// only characters that reorder under decomposition, are dropped), so ASCII is lower-cased in
// place and every other character is folded once per thread and remembered.
void fold_into(std::string_view text, std::string& out);
void fold_append(std::string_view text, std::string& out);
std::string fold(std::string_view text);

// `compact`, written into `out`.
void compact_into(std::string_view text, std::string& out);

}  // namespace quorvel_core::search::detail
