/*
 * Turns a recogniser's final result into words with times, an optional confidence and alternative
 * texts. Usable runs from the alternative readings are gathered once, then each word of the main
 * text takes those that lie at nearly the same time. Texts are compared by a reduced key, so a
 * word does not list itself or a repeat among its alternatives.
 */
#include "quorvel/speech/words.hpp"

#include <unicode/uchar.h>
#include <cmath>
#include <set>

#include "quorvel/core/unicode.hpp"

namespace QuorvelSpeech {
namespace {

namespace unicode = quorvel_core::unicode;

struct Candidate {
  double start;
  double end;
  std::string text;
};

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Counts code points, not bytes, so a two-byte letter counts once. The loop ends only because each
// decoded length is above zero.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += unicode::decode(text, at).length) ++count;
  return count;
}

bool finite_span(const TimedRun& run) {
  return run.start && run.end && std::isfinite(*run.start) && std::isfinite(*run.end);
}

std::vector<Candidate> gather_candidates(const FinalResult& result) {
  std::vector<Candidate> candidates;
  const std::size_t readings = std::min(result.alternatives.size(), kAlternativeReadings);
  for (std::size_t i = 0; i < readings; ++i) {
    for (const TimedRun& run : result.alternatives[i]) {
      if (!finite_span(run)) continue;
      const std::string_view text = unicode::trim(run.text);
      // An alternative has to stand for one short word, so a run that still holds white space
      // after trimming is passed over.
      if (text.empty() || character_count(text) > kAlternativeMaxCharacters ||
          unicode::has_white_space(text))
        continue;
      candidates.push_back({*run.start, *run.end, std::string(text)});
    }
  }
  return candidates;
}

}  // namespace

// Keeps only letters and digits, in lower case: "Don't" and "dont" both give dont. Text made of
// punctuation alone gives an empty key.
std::string comparison_key(std::string_view text) {
  std::string key;
  for (std::size_t at = 0; at < text.size();) {
    const unicode::CodePoint point = unicode::decode(text, at);
    at += point.length;
    if (!point.valid || !unicode::is_alphanumeric(point.value)) continue;
    append_utf8(key, static_cast<char32_t>(u_tolower(static_cast<UChar32>(point.value))));
  }
  return key;
}

void collect_words(const FinalResult& result, std::vector<Word>& words) {
  const std::vector<Candidate> candidates = gather_candidates(result);
  for (const TimedRun& run : result.text) {
    if (!finite_span(run)) continue;
    const std::string_view text = unicode::trim(run.text);
    if (text.empty()) continue;
    const double start = *run.start;
    const double end = *run.end;
    // A word wholly before the file's start would have no span left once its start is held at 0.
    if (!(end > start) || !(end > 0)) continue;

    Word word;
    word.text = std::string(text);
    // A span from -0.1 to 0.4 becomes 0 to 0.4. The matching below still uses the unclamped start,
    // because candidates keep their raw times.
    word.start = start >= 0 ? start : 0;
    word.end = end;
    if (run.confidence && std::isfinite(*run.confidence)) word.confidence = run.confidence;

    // Starting the set with the word's own key drops alternatives that differ from it only in case
    // or punctuation.
    std::set<std::string> seen{comparison_key(text)};
    for (const Candidate& candidate : candidates) {
      // Both ends must match, and a difference equal to the tolerance is already too far.
      if (!(std::abs(candidate.start - start) < kAlternativeTolerance) ||
          !(std::abs(candidate.end - end) < kAlternativeTolerance))
        continue;
      std::string key = comparison_key(candidate.text);
      if (key.empty() || !seen.insert(std::move(key)).second) continue;
      word.alternatives.push_back(candidate.text);
    }
    words.push_back(std::move(word));
  }
}

}  // namespace QuorvelSpeech
