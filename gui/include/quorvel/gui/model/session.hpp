#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/audio/playback.hpp"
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

// A running export: when it began (the banner shows its progress after a moment) and the flag
// through which the user asks it to stop.
struct ExportRun {
  SteadyTime started{};
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace quorvel_gui
