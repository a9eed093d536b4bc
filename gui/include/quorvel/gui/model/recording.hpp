#pragma once

#include <cstdint>
#include <string_view>

#include "quorvel/core/error.hpp"

// Recording from the window: the microphone permission, starting a take (or a sound check, or
// both hosts of a podcast), moving it from line to line and stopping it. The command handler
// `recording_command` and `stop_recording` are declared with the other screens' handlers.
namespace quorvel_gui {

struct Studio;

// The line id of a sound check's capture. Its segment is written under kSoundCheckFolder of the
// project, never under a line's folder, so that a line with this id is never touched.
inline constexpr const char* kSoundCheckLine = "_test";
inline constexpr const char* kSoundCheckFolder = ".quorvel/sound-check";
// How long a sound check records before it plays back what it heard.
inline constexpr uint64_t kSoundCheckSeconds = 3;

inline constexpr const char* kMicrophoneRequired = "Microphone access required";
inline constexpr const char* kUnarchiveFirst = "Unarchive this line before recording";
inline constexpr const char* kChooseHost = "Choose a host";
inline constexpr const char* kRestoreFirst = "Restore this line first";
inline constexpr const char* kNextLineChanged =
    "The next line changed. Stop recording to review it.";
inline constexpr const char* kRecordingDiscarded = "Recording discarded";
inline constexpr const char* kSizeLimitReached =
    "Recording stopped at the WAV size limit. Start a new take to continue.";
inline constexpr const char* kDeviceDisconnected = "Audio device disconnected. Check Audio Setup.";
inline constexpr const char* kHostDisconnected = "An input disconnected. Check both hosts’ tracks.";
inline constexpr const char* kMicrophoneSheet = "Microphone";
inline constexpr const char* kAudioSetupSheet = "Audio Setup";
inline constexpr const char* kReviewPickupSheet = "Review Pickup";

// The permission states of `Studio::microphone`.
inline constexpr int kMicrophoneUnknown = 0;
inline constexpr int kMicrophonePending = 1;
inline constexpr int kMicrophoneGranted = 2;
inline constexpr int kMicrophoneRefused = 3;

// Brings the permission state up to date from the system without asking: unless a request is
// pending, a known system status (not 0) makes it granted (status 3) or not granted.
void refresh_microphone(Studio& studio);
// Asks the system when nothing is known yet; the answer comes back as a main task that grants
// and runs `command` again, or refuses. True when a request was started.
bool request_microphone_access(Studio& studio, std::string_view command);

// Starts a capture of the selected line, or a sound check.
quorvel_core::Status start_recording(Studio& studio, bool test);
// Starts recording both hosts of the current episode.
quorvel_core::Status record_both_hosts(Studio& studio);
// Ends the running segment as a take of its line and goes on recording `next_line`.
quorvel_core::Status advance_recording(Studio& studio, std::string_view next_line);

// The tick's part: the WAV size limit, the levels, the clip indicator, a lost device and the end
// of a sound check. Sets `done` when the tick ends here.
quorvel_core::Status follow_recording(Studio& studio, bool& redraw, bool& done);
// The tick's part of the permission: a grant made in the system's settings while "Microphone"
// or "Audio Setup" is open; true when a request in flight ends the tick.
bool follow_microphone(Studio& studio, bool& redraw);

}  // namespace quorvel_gui
