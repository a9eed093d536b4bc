#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quorvel/audio/clip.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"
#include "support/temp_dir.hpp"

namespace quorvel_audio::playback_testing {

namespace fs = std::filesystem;

using test_support::TempDir;

// A sine of `hertz` in every channel.
Clip tone(uint32_t rate, uint64_t frames, double hertz, float amplitude, uint16_t channels = 1);
// Reproducible white noise, a different stream in each channel.
Clip noise(uint32_t rate, uint64_t frames, float amplitude, uint16_t channels = 1);

// Writes the clip with our WAV writer at 24 bits (32 when the clip says so), creating folders.
void write_wav(const fs::path& path, const Clip& clip);

// A project in memory over `root` whose line i has one active take made of `takes[i].second`
// (written to "takes/<line>/t001.wav"); the lines' ids are `takes[i].first`.
quorvel_core::Store project_with(const fs::path& root,
                                 const std::vector<std::pair<std::string, Clip>>& takes);

// The rate and channel count of the default output device (the test server's null sink).
std::pair<uint32_t, uint16_t> default_output();

// Records the test server's null sink through its monitor source, as 32-bit float frames of the
// sink's channels, from construction until `stop`.
class MonitorRecorder {
 public:
  MonitorRecorder(uint32_t rate, uint16_t channels);
  ~MonitorRecorder();
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Ends the recording and returns what was heard (interleaved).
  std::vector<float> stop();

 private:
  uint32_t rate_;
  uint16_t channels_;
  std::atomic<bool> stopping_{false};
  std::string error_;
  std::string thread_error_;
  std::vector<float> heard_;
  std::thread thread_;
};

// One channel of interleaved samples.
std::vector<float> channel_of(const std::vector<float>& interleaved, uint16_t channels,
                              uint16_t channel);

// Runs of sound: [first, last) frame ranges where the level stays above `threshold`, joined
// across quiet stretches shorter than `bridge` frames.
std::vector<std::pair<uint64_t, uint64_t>> loud_runs(const std::vector<float>& mono,
                                                     float threshold, uint64_t bridge);

// Where `reference` lies in `heard`, given that the first frames of the reference may be missing
// from the recording (the sound server rewinds a new stream's first few milliseconds past its
// monitor): the frame of `heard` where reference frame 0 would be (may be negative), and the
// normalised correlation of reference frames [skip, end) there (1 for an exact copy). `onset` is
// where the sound starts in `heard`; at most `lost` frames are looked for before it.
std::pair<int64_t, double> align(const std::vector<float>& heard,
                                 const std::vector<float>& reference, uint64_t onset, uint64_t skip,
                                 uint64_t lost);

// Sign changes per second of `mono` over [first, last), halved: the frequency of a pure tone.
double tone_frequency(const std::vector<float>& mono, uint64_t first, uint64_t last, uint32_t rate);

// Threads of this process.
int thread_count();

}  // namespace quorvel_audio::playback_testing
