#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/project_with_takes.hpp"

namespace quorvel_audio::edits_testing {

namespace fs = std::filesystem;
using quorvel_core::Piece;
using quorvel_core::Take;
using quorvel_core::transcript::Transcript;
using quorvel_core::transcript::Word;
using test_support::make_clip;
using test_support::piece;
using test_support::read_text;
using test_support::words;
using test_support::write_text;
using test_support::write_wav;

// A steady tone-like signal of `frames` frames at `amplitude` (alternating signs).
inline Clip tone(uint64_t frames, float amplitude, uint32_t rate = 48000, uint16_t bits = 32) {
  std::vector<float> samples(frames);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2 ? -amplitude : amplitude);
  return make_clip(std::move(samples), 1, rate, bits);
}

// A fresh project with one line "L1" ("Hello there.") and an active take t001 of `frames`
// frames over its own 24-bit WAV file, saved; removed afterwards.
class TempProject : public test_support::ProjectFolder {
 public:
  static constexpr const char* kTakeFile = "takes/L1/t001_20260101T000000Z.wav";

  explicit TempProject(uint64_t frames = 4800, std::optional<Transcript> transcript = std::nullopt)
      : ProjectFolder("quorvel-edits",
                      test_support::project_with_lines("Demo", {{"L1", "Hello there."}})) {
    add_take("L1", "t001", kTakeFile, frames, std::move(transcript));
  }

  // Writes a take file of `frames` frames and makes it the line's active take, saved.
  void add_take(const std::string& line_id, const std::string& take_id, const std::string& file,
                uint64_t frames, std::optional<Transcript> transcript = std::nullopt) {
    ProjectFolder::add_take(line_id, take_id, file, tone(frames, 0.25f, 48000, 24), 24,
                            std::move(transcript));
  }

  const Take& take(const std::string& line_id = "L1") const {
    auto line = store.project.line(line_id);
    EXPECT_TRUE(line);
    return *(*line)->active();
  }
  const quorvel_core::Line& line(const std::string& line_id = "L1") const {
    return ProjectFolder::line(line_id);
  }
};

}  // namespace quorvel_audio::edits_testing
