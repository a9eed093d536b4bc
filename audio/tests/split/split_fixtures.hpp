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

namespace quorvel_audio::split::testing {

namespace fs = std::filesystem;

// A fresh project (48000 Hz, 24 bits) holding one episode "ep_001" with track lines "ep_001_a"
// and "ep_001_b", removed afterwards.
class EpisodeProject {
 public:
  EpisodeProject() {
    std::string pattern = (fs::temp_directory_path() / "quorvel-split-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    folder_ = fs::canonical(pattern);
    auto project = quorvel_core::Project::create("Show");
    auto episode = project.create_episode("Pilot", {"Ann", "Ben"}, "", "");
    if (!episode) ADD_FAILURE() << episode.error().joined();
    auto made = quorvel_core::Store::init(folder_, project);
    if (!made) {
      ADD_FAILURE() << made.error().joined();
    } else {
      store = std::move(*made);
    }
  }
  ~EpisodeProject() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  EpisodeProject(const EpisodeProject&) = delete;
  EpisodeProject& operator=(const EpisodeProject&) = delete;

  const fs::path& root() const { return folder_; }
  fs::path operator/(const std::string& relative) const { return folder_ / relative; }

  // Names of the split's temporary files left in ".quorvel".
  std::vector<std::string> host_files() const {
    std::vector<std::string> out;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder_ / ".quorvel", ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("host-")) out.push_back(name);
    }
    return out;
  }

  quorvel_core::Store store;

 private:
  fs::path folder_;
};

inline Clip make_clip(uint32_t rate, uint16_t channels, uint16_t bits, uint64_t frames,
                      const std::function<float(uint64_t frame, uint16_t channel)>& value) {
  Clip clip;
  clip.sample_rate = rate;
  clip.channels = channels;
  clip.bits = bits;
  clip.samples.resize(frames * channels);
  for (uint64_t f = 0; f < frames; ++f) {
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

// Writes the clip with our WAV writer at its bits, creating its folder.
inline void write_wav(const fs::path& path, const Clip& clip) {
  fs::create_directories(path.parent_path());
  auto writer = WavWriter::create(path, clip.sample_rate, clip.channels, clip.bits);
  ASSERT_TRUE(writer) << writer.error().joined();
  ASSERT_TRUE(write_samples(*writer, clip.bits, clip.samples));
  ASSERT_TRUE(writer->finalize());
}

// Every sample of a WAV file, read with our reader.
inline std::vector<float> read_samples(const fs::path& path, WavHeader* header = nullptr) {
  auto reader = WavReader::open(path);
  EXPECT_TRUE(reader) << path << ": " << (reader ? "" : reader.error().joined());
  if (!reader) return {};
  if (header) *header = reader->header();
  std::vector<float> out(reader->samples());
  size_t filled = 0;
  while (filled < out.size()) {
    auto got = reader->read(std::span<float>(out.data() + filled, out.size() - filled));
    EXPECT_TRUE(got);
    if (!got || *got == 0) break;
    filled += *got;
  }
  out.resize(filled);
  return out;
}

}  // namespace quorvel_audio::split::testing
