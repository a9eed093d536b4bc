#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel/core/error.hpp"

namespace quorvel_core::transcript {

struct ReadCheck;

struct WordRecognition {
  std::optional<std::string> original;
  std::optional<uint8_t> confidence_percent;
  std::vector<std::string> alternatives;

  bool operator==(const WordRecognition&) const = default;
};

struct Word {
  std::optional<WordRecognition> recognition;
  std::string text;
  uint64_t start_sample = 0;
  uint64_t end_sample = 0;

  bool operator==(const Word&) const = default;
};

struct Transcript {
  std::string engine;
  std::string locale;
  std::vector<Word> words;
  bool partial = false;

  bool operator==(const Transcript&) const = default;

  // Words in order, not overlapping, each non-empty and longer than zero frames.
  Status check() const;

  // -- operations on the heard words (transcript_ops) --
  // The words' texts joined by single spaces.
  std::string text() const;
  // The text to record again for the window [start, end): the words that reach into it, each as
  // the check suggests it when a check is given.
  std::string pickup_text(uint64_t start, uint64_t end, const ReadCheck* check = nullptr) const;
  // From the first word's start to the last word's end.
  Result<std::pair<uint64_t, uint64_t>> span(uint64_t first, uint64_t last) const;
  // The words wholly inside [start, end), moved to start at 0; partial when a word is cut.
  Transcript slice(uint64_t start, uint64_t end) const;
  // The words of base[0, start) + insert[0, insert_length) + base[end, base_length).
  static std::optional<Transcript> splice(const std::optional<Transcript>& base,
                                          uint64_t base_length, uint64_t start, uint64_t end,
                                          const std::optional<Transcript>& insert,
                                          uint64_t insert_length);
  // Gives the word at `position` a new text, keeping what the recognizer first heard.
  Status correct(uint64_t position, std::string_view text);
  // Moves every position from a length of `from` frames to one of `to` frames.
  void rescale(uint64_t from, uint64_t to);
};

}  // namespace quorvel_core::transcript
