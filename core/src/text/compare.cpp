/*
 * Compares a script with a transcript and scores how well they match. Both are split into folded
 * tokens, the common start and end are stripped, and only the differing middle goes to align().
 * The score is the share of the longer token list that was not counted as different. Substitutions
 * that survive the final filter are what suggested_text() later uses to offer a corrected word.
 */
#include <algorithm>

#include "align.hpp"
#include "quorvel/core/fold.hpp"
#include "quorvel/core/read_check.hpp"

namespace quorvel_core::transcript {

namespace {

// How many middle words a read check that could not be aligned still names on each side.
constexpr std::size_t kFallbackWords = 12;

// Rounds down, so 199 of 200 gives 99 and 100 is kept for a full match.
uint8_t percent(uint64_t part, uint64_t total) {
  // total is never 0 here; part never exceeds it.
  return static_cast<uint8_t>(static_cast<unsigned __int128>(part) * 100 / total);
}

}  // namespace

ReadCheck compare(std::string_view text, const Transcript& transcript) {
  const bool english = is_english(transcript.locale);
  std::vector<Token> script;
  tokenize(text, std::nullopt, english, script);
  std::vector<Token> heard;
  // Tokens split from one transcript word share its position, which lets the differences point
  // back to that word.
  for (std::size_t position = 0; position < transcript.words.size(); ++position) {
    tokenize(transcript.words[position].text, position, english, heard);
  }

  ReadCheck check;
  check.partial = transcript.partial;
  const std::size_t ns = script.size();
  const std::size_t nh = heard.size();
  const std::size_t total = std::max(ns, nh);
  const std::size_t shorter = std::min(ns, nh);

  std::size_t prefix = 0;
  while (prefix < shorter && script[prefix].text == heard[prefix].text) ++prefix;
  // Also covers two empty lists, so total is above 0 from here on.
  if (prefix == total) {
    check.match_percent = 100;
    return check;
  }
  std::size_t suffix = 0;
  // The limit stops the suffix from reusing prefix tokens: for "a a" against "a a a" the prefix
  // takes 2, the suffix 0, and one heard token is left over.
  while (suffix < shorter - prefix && script[ns - 1 - suffix].text == heard[nh - 1 - suffix].text) {
    ++suffix;
  }
  const std::span<const Token> script_middle(script.data() + prefix, ns - suffix - prefix);
  const std::span<const Token> heard_middle(heard.data() + prefix, nh - suffix - prefix);

  // align() needs two non-empty lists, so a pure gap is handled here.
  if (script_middle.empty() || heard_middle.empty()) {
    for (const Token& token : script_middle) check.missing.emplace_back(token.source);
    for (const Token& token : heard_middle) {
      if (token.word && (check.unexpected.empty() || check.unexpected.back() != *token.word)) {
        check.unexpected.push_back(*token.word);
      }
    }
    // One side is empty, so this is the other's length: 10 script tokens with one unheard give 90
    // percent.
    const std::size_t distance = std::max(script_middle.size(), heard_middle.size());
    check.match_percent = percent(total - distance, total);
  } else {
    Alignment alignment = align(script_middle, heard_middle);
    if (alignment.gave_up) {
      check.partial = true;
      for (std::size_t i = 0; i < std::min(kFallbackWords, script_middle.size()); ++i) {
        check.missing.emplace_back(script_middle[i].source);
      }
      for (std::size_t i = 0; i < std::min(kFallbackWords, heard_middle.size()); ++i) {
        if (heard_middle[i].word) check.unexpected.push_back(*heard_middle[i].word);
      }
      // Without an alignment, only the stripped ends count as matched.
      check.match_percent = percent(prefix + suffix, total);
    } else {
      check.missing = std::move(alignment.missing);
      check.unexpected = std::move(alignment.unexpected);
      check.substitutions = std::move(alignment.substitutions);
      check.partial = check.partial || alignment.touched_edge;
      // An accepted distance is no larger than the longer middle, so the subtraction cannot wrap.
      // A distance of 3 in 20 tokens gives 85.
      check.match_percent = percent(total - alignment.distance, total);
    }
  }

  // A poor or partial match is too weak a basis for replacing words, so no suggestions remain.
  if (check.match_percent < 50 || check.partial) check.substitutions.clear();
  return check;
}

std::optional<std::string> ReadCheck::suggested_text(uint64_t position,
                                                     std::string_view heard_text) const {
  const auto found = substitutions.find(position);
  if (found == substitutions.end()) return std::nullopt;
  const std::vector<std::string_view> heard_words = words(heard_text);
  if (heard_words.size() != 1) return std::nullopt;
  // words() returns views into heard_text, so the pointer difference is a byte offset. For
  // "(Kat)," with the script word "Cat", begin is 1 and end is 4, which gives "(Cat),".
  const std::size_t begin = static_cast<std::size_t>(heard_words[0].data() - heard_text.data());
  const std::size_t end = begin + heard_words[0].size();
  std::string out(heard_text.substr(0, begin));
  out += found->second;
  out += heard_text.substr(end);
  return out;
}

}  // namespace quorvel_core::transcript
