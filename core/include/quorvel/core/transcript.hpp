#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/core/error.hpp"

namespace quorvel_core::transcript {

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
};

}  // namespace quorvel_core::transcript
