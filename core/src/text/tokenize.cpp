/*
 * Turns text into comparable tokens. Each word of the input is folded and, for English, looked up
 * as a contraction or a plain number and replaced by its spoken words; when neither applies, the
 * folded word is stripped to letters, digits, full stops and apostrophes. Tokens are appended to
 * the caller's vector with their source text, and their whole flag says whether one token stands
 * for the entire word.
 */
#include <array>
#include <charconv>
#include <string_view>

#include "quorvel/core/fold.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_core::transcript {

namespace {

struct Contraction {
  std::string_view folded;
  // A form that expands to one word leaves the second part empty, and expansion() skips it.
  std::array<std::string_view, 2> expansion;
};

// Written forms a recognizer spells out differently; compared after folding, so with the ASCII
// apostrophe.
constexpr std::array<Contraction, 15> kContractions{{
    {"ok", {"okay", ""}},
    {"i'm", {"i", "am"}},
    {"i've", {"i", "have"}},
    {"we're", {"we", "are"}},
    {"you're", {"you", "are"}},
    {"they're", {"they", "are"}},
    {"won't", {"will", "not"}},
    {"can't", {"can", "not"}},
    {"cannot", {"can", "not"}},
    {"don't", {"do", "not"}},
    {"doesn't", {"does", "not"}},
    {"didn't", {"did", "not"}},
    {"isn't", {"is", "not"}},
    {"aren't", {"are", "not"}},
    {"wasn't", {"was", "not"}},
}};

constexpr std::array<std::string_view, 20> kSmall{
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Indexed by the tens digit. Entries 0 and 1 are placeholders, since number_words() takes values
// below 20 from kSmall.
constexpr std::array<std::string_view, 10> kTens{"",      "",      "twenty",  "thirty", "forty",
                                                 "fifty", "sixty", "seventy", "eighty", "ninety"};

// Keeps n / 1000 at 999 or less in number_words(), whose largest scale word is "thousand".
constexpr uint64_t kLargestSpelled = 999999;

// The value of a plain decimal number worth spelling out: digits only (a leading plus allowed),
// no leading zero except "0" itself, at most 999999.
std::optional<uint64_t> spelled_number(std::string_view folded) {
  if (folded.size() > 1 && folded.front() == '0') return std::nullopt;
  std::string_view digits = folded;
  // std::from_chars does not accept a plus sign, so it has to go before parsing.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A digit string too long for 64 bits ends here as out of range and is left unspelled.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value > kLargestSpelled) return std::nullopt;
  return value;
}

// An empty result means there is no spoken form, and tokenize() then falls back to filtered().
std::vector<std::string> expansion(std::string_view folded) {
  std::vector<std::string> out;
  for (const Contraction& contraction : kContractions) {
    if (contraction.folded != folded) continue;
    for (const std::string_view part : contraction.expansion) {
      if (!part.empty()) out.emplace_back(part);
    }
    return out;
  }
  if (const auto number = spelled_number(folded)) number_words(*number, out);
  return out;
}

// The letters, digits, full stops and apostrophes of a folded word.
std::string filtered(std::string_view folded) {
  std::string out;
  for (std::size_t at = 0; at < folded.size();) {
    const unicode::CodePoint c = unicode::decode(folded, at);
    if (c.valid && (c.value == '.' || c.value == '\'' || unicode::is_alphanumeric(c.value))) {
      out.append(folded.substr(at, c.length));
    }
    // Invalid bytes are stepped over without being copied, so they vanish from the token.
    at += c.length;
  }
  return out;
}

}  // namespace

// Appends the words from the largest scale down. For 342005 the recursive call spells 342 as
// "three hundred forty two", then comes "thousand", and the remaining 5 leaves the loop as "five".
void number_words(uint64_t n, std::vector<std::string>& words) {
  while (n > 19) {
    if (n < 100) {
      words.emplace_back(kTens[n / 10]);
      n %= 10;
    } else if (n < 1000) {
      words.emplace_back(kSmall[n / 100]);
      words.emplace_back("hundred");
      n %= 100;
    } else {
      number_words(n / 1000, words);
      words.emplace_back("thousand");
      n %= 1000;
    }
    // Without this return 40 would read "forty zero"; a plain 0 skips the loop and still gives
    // "zero".
    if (n == 0) return;
  }
  words.emplace_back(kSmall[n]);
}

void tokenize(std::string_view text, std::optional<uint64_t> word, bool english,
              std::vector<Token>& tokens) {
  // The vector may already hold tokens of earlier calls; their flags must stay as they are.
  const std::size_t first = tokens.size();
  for (const std::string_view source : words(text)) {
    const std::string folded = fold(source);
    std::vector<std::string> expanded;
    if (english) expanded = expansion(folded);
    if (!expanded.empty()) {
      // "ok" gives one whole token, while "don't" gives "do" and "not", neither of them whole.
      const bool whole = expanded.size() == 1;
      for (std::string& part : expanded) tokens.push_back({std::move(part), source, word, whole});
      continue;
    }
    std::string kept = filtered(folded);
    // A word made of punctuation alone filters down to nothing and adds no token.
    if (!kept.empty()) tokens.push_back({std::move(kept), source, word, true});
  }
  // A heard word that reads as several tokens cannot be swapped for one script word.
  if (word && tokens.size() - first >= 2) {
    for (std::size_t i = first; i < tokens.size(); ++i) tokens[i].whole = false;
  }
}

}  // namespace quorvel_core::transcript
