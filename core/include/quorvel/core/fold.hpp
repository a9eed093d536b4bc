#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel_core::transcript {

// The common form every comparison of text uses: compatibility decomposition, marks dropped, full
// lowercase, en and em dashes as "-" and single curly quotes as the ASCII apostrophe.
std::string fold(std::string_view text);

// The words of a text, in order, as slices of it: word-boundary segments that hold at least one
// alphabetic or numeric character. "don't" and "3.5" are one word each; "well-known" is two.
std::vector<std::string_view> words(std::string_view text);

// One normalised word unit of the read check.
struct Token {
  std::string text;              // folded, filtered or expanded; compared byte for byte
  std::string_view source;       // the word of the input as written; points into the tokenized text
  std::optional<uint64_t> word;  // the heard word's position; none for script text
  bool whole = false;            // this token alone stands for its whole source word

  bool operator==(const Token&) const = default;
};

// Appends the tokens of `text`; with `english`, contractions and numbers up to 999999 are
// spelled out. The tokens' `source` points into `text`, which must outlive them.
void tokenize(std::string_view text, std::optional<uint64_t> word, bool english,
              std::vector<Token>& tokens);

// Appends the English words of `n` (below 1000000), without "and" and without hyphens:
// 21 gives "twenty", "one".
void number_words(uint64_t n, std::vector<std::string>& words);

// True for an empty locale or one whose language part is "en" in any ASCII case.
bool is_english(std::string_view locale);

}  // namespace quorvel_core::transcript
