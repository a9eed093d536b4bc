#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "quorvel/audio/handoff.hpp"
#include "quorvel/core/error.hpp"

// Takes, line status, undo, review and the external editor: what those commands keep between
// commands and ticks, and the pieces the tick and other screens call. The command handler
// `take_command` is declared with the other screens' handlers.
namespace quorvel_gui {

struct Studio;

// The take screen's state besides the playback and the review queue, which the shell holds.
struct TakeScreen {
  // The take handed to the external editor, polled by the tick for a save; at most one.
  std::optional<quorvel_audio::Handoff> handoff;
  // A pickup interrupted a waiting review: the next review starts one line earlier.
  bool review_resume = false;
};

// "review" over the lines of the review scope, or "conversation" over the recorded lines of the
// multi-selection; either stops a review that waits.
quorvel_core::Status review_command(Studio& studio, std::string_view name);
// Plays the selected line's current take, or the run of queued lines from it on when a review
// waits. A line without a take only says so.
quorvel_core::Status review_playback(Studio& studio);
// Hands the selected line's active take to the external editor.
quorvel_core::Status edit_externally(Studio& studio);
// Adds the audio file as a new take of `line` (`position` empty), or puts it into the selected
// take at `position`.
quorvel_core::Status import_audio_file(Studio& studio, std::string_view line,
                                       const std::filesystem::path& file,
                                       std::optional<uint64_t> position = std::nullopt);

// The tick's parts: a save of the external editor, and the playhead, the end of a playback and
// the next line of a review.
quorvel_core::Status follow_handoff(Studio& studio, bool& redraw);
quorvel_core::Status follow_playback(Studio& studio, bool& redraw);

inline constexpr const char* kTakeTrashed = "Take moved to Trash     Ctrl+Z  Undo";
inline constexpr const char* kLineArchived = "Line archived   ·   Ctrl+Z to restore";
inline constexpr const char* kTakeAdded = "Take added   ·   Ctrl+Z to undo";
inline constexpr const char* kReviewComplete = "Review complete";
inline constexpr const char* kNoRecordingHere = "No recording here. Press R to record.";
inline constexpr const char* kExternalBackup =
    "Backup saved. Save the working copy to add a new take.";
inline constexpr const char* kExternalFailed = "External edit remains in backups · ";

}  // namespace quorvel_gui
