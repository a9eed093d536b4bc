#pragma once

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/records.hpp"
#include "support/project_with_takes.hpp"

namespace quorvel_audio::audit_testing {

namespace fs = std::filesystem;
using quorvel_core::Line;
using quorvel_core::Take;
using quorvel_core::transcript::Transcript;

inline constexpr uint32_t kRate = test_support::ScratchProject::kRate;

// Heard words, one per whitespace-separated word of `text`, 4800 frames each.
inline Transcript heard(const std::string& text, bool partial = false) {
  Transcript transcript;
  transcript.engine = "engine";
  transcript.locale = "en-US";
  transcript.partial = partial;
  std::istringstream in(text);
  uint64_t at = 0;
  for (std::string word; in >> word; at += 4800) {
    transcript.words.push_back({std::nullopt, word, at, at + 4800});
  }
  return transcript;
}

// `frames` frames of +a, -a, ... (one channel), peak exactly `a`.
inline std::vector<float> alternating(uint64_t frames, float a) {
  std::vector<float> samples(frames);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = i % 2 ? -a : a;
  return samples;
}

// A project in a temporary folder with lines in memory; takes are written as 32-bit float WAVs.
class AuditProject : public test_support::ScratchProject {
 public:
  AuditProject() : ScratchProject("quorvel-audit") {}
};

}  // namespace quorvel_audio::audit_testing
