#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/audio/capture.hpp"
#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/host_capture.hpp"
#include "quorvel/audio/playback.hpp"
#include "quorvel/audio/split.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/gui/model/seams.hpp"

// What the window knows of the audio and export work that runs while the user goes on: the
// running recording and what the tick keeps of its meter, the records the command gates, the
// visible lines and the status banner read.
namespace quorvel_gui {

// The words of a take that a record-over replaces.
struct PickupTarget {
  std::string line;
  std::string take;
  std::pair<uint64_t, uint64_t> range{};  // samples of the take
};

// The running take capture and the line it records for. While both hosts of a podcast record,
// their captures live in `PodCapture` and `capture` stays empty.
struct Recording {
  std::string line;  // line of the running segment; kSoundCheckLine for a sound check
  std::optional<quorvel_audio::device::Capture> capture = std::nullopt;
  std::string text_hash = {};  // of the line's text when its segment began
  // A record-over's target: the words of the selected take that the new audio replaces.
  std::optional<PickupTarget> pickup = std::nullopt;
};

// The two-host part of a podcast recording in progress.
struct PodCapture {
  quorvel_audio::device::HostRecording hosts;
  bool paused = false;
};

// What a finished sound check measured, for Audio Setup.
struct SoundCheckResult {
  float peak = 0.0f;  // largest absolute sample
  bool done = false;
};

// A two-host recording stopped and waiting for its save into the episode's host tracks.
struct StoppedHosts {
  quorvel_audio::split::HostPair pair;
  std::string episode;
};

inline constexpr std::size_t kInputHistory = 320;
inline constexpr std::size_t kHostHistory = 512;

// The recording screen: everything the recording commands and the tick keep besides the capture.
struct RecordingScreen {
  // The meter as the window shows it: the last peak, its RMS, the held peak and the clip
  // indicator, which stays until the next take.
  float level = 0.0f;
  float rms = 0.0f;
  float peak_hold = 0.0f;
  bool clipped = false;
  std::deque<float> history;  // input levels of the running take, oldest first
  std::array<std::deque<float>, 2> host_history;

  // The recorded clip of a finished record-over, waiting in "Review Pickup".
  std::optional<quorvel_audio::Clip> pickup_clip;
  // Its segment (project-relative), kept until "Review Pickup" uses or drops the clip.
  std::string pickup_segment;

  std::optional<SoundCheckResult> sound_check_result;
  std::optional<quorvel_audio::Clip> sound_check_clip;

  // Host pairs stopped and waiting for their save, oldest first: a pair stopped while an earlier
  // one still saves waits here rather than being dropped.
  std::deque<StoppedHosts> host_pairs;

  // Bumped by every permission request, so that an answer to an older one is ignored.
  uint64_t permission_request = 0;

  // Forgets the levels of the previous take.
  void clear_levels() {
    history.clear();
    for (auto& host : host_history) host.clear();
    peak_hold = 0.0f;
    clipped = false;
  }
};

// An open playback of a take, a range or a review sequence; dropping it stops the output.
struct Playback {
  quorvel_audio::device::Playback device;
  // The lines a review sequence plays, in order: the sequence's item index points in here.
  // Empty for a single take or range.
  std::vector<std::string> lines;
  // When the last frame has left for the device: the stream stays open until the device has
  // played what it still holds, or the end of every take would be cut off.
  std::optional<SteadyTime> draining;
};

// How far the running export is. The job's progress reports, the progress panel and Cancel
// share it, each holding the lock only to read or write the three fields.
struct ExportProgress {
  std::mutex mutex;
  uint64_t done = 0;
  uint64_t total = 0;
  bool cancelled = false;
};

// A running export: what it is, when it began (the banner shows its progress after a moment)
// and its shared progress.
struct ExportRun {
  SteadyTime started{};
  std::string message = "Exporting audio";
  std::shared_ptr<ExportProgress> progress = std::make_shared<ExportProgress>();
};

}  // namespace quorvel_gui
