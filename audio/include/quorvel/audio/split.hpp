#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "quorvel/audio/timeline.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/fd.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

// Splitting a podcast episode's two hosts into two aligned one-channel files of equal length and
// adding them as takes of the episode's track lines.
namespace quorvel_audio::split {

using quorvel_audio::timeline::Timeline;
using quorvel_core::Error;
using quorvel_core::Format;
using quorvel_core::Result;
using quorvel_core::Status;

inline constexpr const char* kNoEpisodeMessage = "Choose an episode";
inline constexpr const char* kNotStereoMessage =
    "Choose a stereo recording with a different host on each channel";
inline constexpr const char* kNoSyncMessage = "No synchronized audio was captured";
inline constexpr const char* kHostsChangedMessage = "The hosts changed during recording";
inline constexpr const char* kCancelledMessage = "Split cancelled";

// A file that is removed when its owner goes away, unless it was kept.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() { remove(); }

  const std::filesystem::path& path() const { return path_; }
  // The file stays where it is (it was moved away or handed on).
  void keep() { path_.clear(); }
  void remove() noexcept;

 private:
  std::filesystem::path path_;
};

// Frames written so far across both hosts, of twice the episode's frames; an error stops the
// split and is returned as it is.
using FramesDone = std::function<Status(uint64_t done, uint64_t total)>;

// What the background split shares with the thread that started it; `frames`, when set, is
// called on the splitting thread after every block and once more with done equal to total when
// both files are written.
struct Progress {
  std::atomic<uint32_t> percent{0};  // 0 to 100
  std::atomic<bool> cancelled{false};
  FramesDone frames;

  void report(uint32_t value) { percent.store(value > 100 ? 100 : value); }
};

// A host file written by the split, complete on disk.
struct HostFile {
  TemporaryFile file;
  uint64_t frames = 0;
  float peak = 0.0f;
};

// One host file being written: ".quorvel/host-XXXXXX" of the project.
struct Destination {
  WavWriter writer;
  TemporaryFile file;
  quorvel_core::UniqueFd handle;  // kept to flush the file to disk at the end
  uint64_t frames = 0;
  float peak = 0.0f;
  uint16_t bits = 0;

  static Result<Destination> create(const std::filesystem::path& root, Format format);
  Status sample(float value);
  // Finalizes the WAV and flushes it to disk; on failure the file is removed.
  static Result<HostFile> finish(Destination destination);
};

// The two host files before they are committed.
struct HostFiles {
  std::string episode;
  std::array<std::string, 2> tracks;
  std::vector<std::string> sources;
  std::array<HostFile, 2> files;
  Format format;
  std::array<uint64_t, 2> dropped{};

  // Adds one take per host to the episode's track lines and saves; the files become the takes'
  // files and the recording segments in `sources` are removed. Returns the two track ids. On
  // failure the project in memory is as it was and the host files are removed.
  static Result<std::array<std::string, 2>> commit(HostFiles files, quorvel_core::Store& store);
};

// Both hosts' audio before the split.
struct HostPair {
  // One two-channel timeline: host 0 on the first channel, host 1 on the second.
  struct Stereo {
    Timeline stereo;
  };
  // One one-channel timeline per host, each stretched to its clock and delayed by its offset.
  struct Tracks {
    std::array<Timeline, 2> hosts;
    std::array<uint64_t, 2> clocks{};
    std::array<uint64_t, 2> offsets{};
  };

  std::vector<std::string> sources;  // recording segments, project-relative
  std::array<uint64_t, 2> dropped{};
  std::variant<Stereo, Tracks> audio;

  // A two-channel audio file as a pair, without sources or dropped frames.
  static Result<HostPair> open(const std::filesystem::path& path);

  // Writes both host files into the project's ".quorvel" folder. Touches neither the project
  // record nor project.json. With `progress`, reports percentages and stops when cancelled.
  static Result<HostFiles> prepare(HostPair pair, const quorvel_core::Store& store,
                                   std::string_view episode_id, Progress* progress = nullptr);
  // `prepare` without progress, then `HostFiles::commit`.
  static Result<std::array<std::string, 2>> attach(HostPair pair, quorvel_core::Store& store,
                                                   std::string_view episode_id);
};

// Called after every block read; an error stops the write.
using BlockDone = std::function<Status()>;

// Writes one host's one-channel audio stretched to exactly `clock` frames: copied sample for
// sample when the clock equals its length, else converted by the ratio clock / length.
Status write_clocked(const Timeline& timeline, uint64_t clock, Destination& destination,
                     const BlockDone& block_done = {});

// `HostPair::prepare` on a thread of its own. The only state it shares with the caller while it
// runs is `progress`; `join` hands over the result.
class SplitThread {
 public:
  // Copies the store, so the caller may keep using its own.
  static Result<SplitThread> start(HostPair pair, quorvel_core::Store store,
                                   std::string episode_id);

  SplitThread(SplitThread&&) noexcept = default;
  SplitThread& operator=(SplitThread&&) noexcept = delete;
  SplitThread(const SplitThread&) = delete;
  SplitThread& operator=(const SplitThread&) = delete;
  // Cancels and joins a split that was not joined; its files are removed.
  ~SplitThread();

  uint32_t percent() const { return state_->progress.percent.load(); }
  void cancel() { state_->progress.cancelled.store(true); }
  // Waits for the split and returns what it made.
  Result<HostFiles> join();

 private:
  struct State {
    Progress progress;
    Result<HostFiles> result = quorvel_core::fail("Split did not run");
  };
  SplitThread() = default;

  std::unique_ptr<State> state_;
  std::thread thread_;
};

}  // namespace quorvel_audio::split
