#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/speech/types.hpp"

namespace QuorvelSpeech {

// One stretch of a recognised text: its characters and, when the recogniser timed it, its span
// in seconds and its confidence.
struct TimedRun {
  std::string text;
  std::optional<double> start;
  std::optional<double> end;
  std::optional<double> confidence;
};

// A finished stretch of recognition: the best reading and the other readings, best first.
struct FinalResult {
  std::vector<TimedRun> text;
  std::vector<std::vector<TimedRun>> alternatives;
};

// Only this many other readings of a result are looked at.
inline constexpr std::size_t kAlternativeReadings = 5;
// An alternative longer than this (in characters) is not offered.
inline constexpr std::size_t kAlternativeMaxCharacters = 64;
// An alternative belongs to a word when both its ends lie closer than this to the word's.
inline constexpr double kAlternativeTolerance = 0.03;

// The text lower-cased, keeping only letters and numbers; tells readings apart.
std::string comparison_key(std::string_view text);

// Appends the timed words of one result to `words`: untimed, empty or inverted runs and
// non-finite confidences are dropped, so every number is finite.
void collect_words(const FinalResult& result, std::vector<Word>& words);

}  // namespace QuorvelSpeech
