#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/records.hpp"
#include "support/project_with_takes.hpp"

namespace quorvel_audio::device::testing {

namespace fs = std::filesystem;

// A project with the lines "L1" and "L2" and the episode "ep_001" (track lines "ep_001_a" and
// "ep_001_b").
inline quorvel_core::Project capture_project(quorvel_core::Format audio) {
  auto project =
      test_support::project_with_lines("Book", {{"L1", "Words of L1"}, {"L2", "Words of L2"}});
  project.audio = audio;
  auto episode = project.create_episode("Pilot", {"Ann", "Ben"}, "", "");
  if (!episode) ADD_FAILURE() << episode.error().joined();
  return project;
}

// That project saved in a fresh folder, removed afterwards.
class CaptureProject : public test_support::ProjectFolder {
 public:
  explicit CaptureProject(quorvel_core::Format audio = {})
      : ProjectFolder("quorvel-capture", capture_project(audio)) {}

  // The hidden segments left in a line's take folder.
  std::vector<fs::path> segments(const std::string& line) const {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root() / "takes" / line, ignored)) {
      const std::string file = entry.path().filename().string();
      if (file.starts_with(".") && file.ends_with(".wav.tmp")) found.push_back(entry.path());
    }
    return found;
  }
};

using test_support::read_samples;

// One channel of interleaved samples.
inline std::vector<float> channel_of(const std::vector<float>& samples, size_t channels,
                                     size_t channel) {
  std::vector<float> out;
  for (size_t i = channel; i < samples.size(); i += channels) out.push_back(samples[i]);
  return out;
}

// The pitch of a steady tone from its rising zero crossings, in Hz.
inline double pitch_of(const std::vector<float>& samples, uint32_t rate) {
  if (samples.size() < 2 || rate == 0) return 0.0;
  size_t first = 0, last = 0, crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

// Waits until `done` holds, up to `limit`; returns whether it did.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace quorvel_audio::device::testing
