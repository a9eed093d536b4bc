#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "quorvel/gui/model/seams.hpp"

// What the window knows of the audio and export work that runs while the user goes on: the
// records the command gates, the visible lines and the status banner read. The device objects
// (capture, meters, output streams) join them when the recording and playback screens are wired.
namespace quorvel_gui {

// The running take capture and the line it records for.
struct Recording {
  std::string line;
  // A record-over's target: the sample range of the selected take that the new audio replaces.
  std::optional<std::pair<uint64_t, uint64_t>> pickup = std::nullopt;
};

// The two-host part of a podcast recording in progress.
struct PodCapture {
  bool paused = false;
};

// An open playback of a take, a range or a review sequence.
struct Playback {};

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
