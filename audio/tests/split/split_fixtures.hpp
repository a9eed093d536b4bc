/*
 * Supplies a project with a two-host episode and test signals that follow a formula, so written
 * audio can be checked against computed values instead of stored recordings. make_clip fills a
 * clip from a function of frame and channel; sine passes it sine_at, which tests call again for
 * the expected value.
 */
#pragma once

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <numbers>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/split.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"
#include "support/project_with_takes.hpp"

namespace quorvel_audio::split::testing {

namespace fs = std::filesystem;

using test_support::read_samples;
using test_support::write_wav;

// A fresh project (48000 Hz, 24 bits) holding one episode "ep_001" with track lines "ep_001_a"
// and "ep_001_b", removed afterwards.
class EpisodeProject : public test_support::ProjectFolder {
 public:
  // show() runs before the base class exists, so it has to be static and touch no member.
  EpisodeProject() : ProjectFolder("quorvel-split", show()) {}

  // Names of the split's temporary files left in ".quorvel".
  std::vector<std::string> host_files() const {
    std::vector<std::string> out;
    std::error_code ignored;
    // With the error code given, a folder that is missing or unreadable yields no entries, so the
    // list is empty and nothing is thrown.
    for (const auto& entry : fs::directory_iterator(root() / ".quorvel", ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("host-")) out.push_back(name);
    }
    return out;
  }

 private:
  static quorvel_core::Project show() {
    auto project = quorvel_core::Project::create("Show");
    auto episode = project.create_episode("Pilot", {"Ann", "Ben"}, "", "");
    // ADD_FAILURE records the error and carries on; the ASSERT macros return without a value and
    // would not compile here.
    if (!episode) ADD_FAILURE() << episode.error().joined();
    return project;
  }
};

inline Clip make_clip(uint32_t rate, uint16_t channels, uint16_t bits, uint64_t frames,
                      const std::function<float(uint64_t frame, uint16_t channel)>& value) {
  Clip clip;
  clip.sample_rate = rate;
  clip.channels = channels;
  clip.bits = bits;
  clip.samples.resize(frames * channels);
  for (uint64_t f = 0; f < frames; ++f) {
    // Samples are interleaved: in a stereo clip, frame 1 of channel 1 lands at index 1 x 2 + 1 =
    // 3.
    for (uint16_t c = 0; c < channels; ++c) clip.samples[f * channels + c] = value(f, c);
  }
  return clip;
}

inline double sine_at(double position, double hertz, double rate, double amplitude) {
  return amplitude * std::sin(2.0 * std::numbers::pi * hertz * position / rate);
}

// A mono sine as a clip of 32-bit floats.
inline Clip sine(uint32_t rate, uint64_t frames, double hertz, double amplitude) {
  return make_clip(rate, 1, 32, frames, [&](uint64_t f, uint16_t) {
    return static_cast<float>(sine_at(static_cast<double>(f), hertz, rate, amplitude));
  });
}

}  // namespace quorvel_audio::split::testing
