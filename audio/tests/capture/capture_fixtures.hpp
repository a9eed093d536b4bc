#pragma once

#include <stdlib.h>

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

#include "quorvel/audio/wav.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_audio::device::testing {

namespace fs = std::filesystem;

// A fresh project with the lines "L1" and "L2" and the episode "ep_001" (track lines "ep_001_a"
// and "ep_001_b"), removed afterwards.
class CaptureProject {
 public:
  explicit CaptureProject(quorvel_core::Format audio = {}) {
    std::string pattern = (fs::temp_directory_path() / "quorvel-capture-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    folder_ = fs::canonical(pattern);
    auto project = quorvel_core::Project::create("Book");
    project.audio = audio;
    for (const char* id : {"L1", "L2"}) {
      quorvel_core::Line line;
      line.id = id;
      line.text = std::string("Words of ") + id;
      project.lines.push_back(line);
    }
    auto episode = project.create_episode("Pilot", {"Ann", "Ben"}, "", "");
    if (!episode) ADD_FAILURE() << episode.error().joined();
    auto made = quorvel_core::Store::init(folder_, project);
    if (!made) {
      ADD_FAILURE() << made.error().joined();
    } else {
      store = std::move(*made);
    }
  }
  ~CaptureProject() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  CaptureProject(const CaptureProject&) = delete;
  CaptureProject& operator=(const CaptureProject&) = delete;

  const fs::path& root() const { return folder_; }
  fs::path operator/(const std::string& relative) const { return folder_ / relative; }

  // The hidden segments left in a line's take folder.
  std::vector<fs::path> segments(const std::string& line) const {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder_ / "takes" / line, ignored)) {
      const std::string file = entry.path().filename().string();
      if (file.starts_with(".") && file.ends_with(".wav.tmp")) found.push_back(entry.path());
    }
    return found;
  }

  quorvel_core::Store store;

 private:
  fs::path folder_;
};

// Every sample of a WAV file, read with our reader.
inline std::vector<float> read_samples(const fs::path& path) {
  auto reader = WavReader::open(path);
  EXPECT_TRUE(reader) << path << ": " << (reader ? "" : reader.error().joined());
  if (!reader) return {};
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
