/*
 * Builds the word lists and transcripts that the comparison tests feed in, so that a test can
 * state its input as plain strings.
 */
#pragma once

#include <string>
#include <vector>

#include "quorvel/core/transcript.hpp"

namespace quorvel_core::transcript::testing_support {

// A transcript of the given words, one 100-frame slot each.
inline Transcript heard(const std::vector<std::string>& texts, std::string locale = "en-US") {
  Transcript transcript;
  transcript.engine = "apple-speech";
  transcript.locale = std::move(locale);
  uint64_t at = 0;
  for (const std::string& text : texts) {
    // Slots follow one another without gaps, so the third word spans frames 200 to 300. The order
    // of the words gives the positions that reports refer to.
    transcript.words.push_back({std::nullopt, text, at, at + 100});
    at += 100;
  }
  return transcript;
}

// "<stem>0 <stem>1 ..." as separate words.
inline std::vector<std::string> numbered(const std::string& stem, std::size_t count,
                                         std::size_t from = 0) {
  std::vector<std::string> out;
  out.reserve(count);
  // Counting starts at `from`: stem "w", count 2 and from 5 give w5 and w6.
  for (std::size_t i = 0; i < count; ++i) out.push_back(stem + std::to_string(from + i));
  return out;
}

inline std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

}  // namespace quorvel_core::transcript::testing_support
