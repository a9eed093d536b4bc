#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quorvel/audio/edit.hpp"
#include "quorvel/audio/fragment.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"
#include "quorvel/gui/model/undo_journal.hpp"

// Audio carried from one line to another, and taken back. Each placing operation saves the
// project and returns the record that undoes it; the undo compares that record with the project
// at undo time, so work done since is never overwritten by a stale entry.
namespace quorvel_gui::transfers {

using journal::Selection;
using journal::Timeline;
using journal::Transfer;
using quorvel_audio::fragment::Edit;
using quorvel_audio::fragment::Fragment;
using quorvel_core::Result;
using quorvel_core::Status;

// A region cut from the source line when it is moved rather than copied.
struct Cut {
  std::string line;
  Edit edit;
};

// Frames [first, second) of the target's selected take; first == second inserts there.
using Range = std::pair<uint64_t, uint64_t>;

// The line's take choice now.
Selection line_selection_snapshot(const quorvel_core::Line& line);
// Puts a take choice back; the saved status returns only while the line reads as it did.
Status restore_line_selection(Selection selection, quorvel_core::Project& project);
// Changes whenever the take's id, file, edit list, length or format does.
std::string take_fingerprint(const quorvel_core::Take& take);

// Writes `edit` into the line's selected take (in memory) and gives what undoes it.
Result<Timeline> apply_edit_recording_timeline(quorvel_core::Line& line, Edit edit);
// Reverses one such edit, while the take is as the edit left it.
Status undo_timeline_edit(Timeline timeline, quorvel_core::Project& project);

// Puts `fragment` into the target's selected take over `range`, or without one adds it as a new
// take; with `cut` the same save also cuts the region from its source line. On failure the lines
// are as they were and no clip it wrote stays in the target's imports folder.
Result<Transfer> place_clip_on_line(quorvel_core::Store& store, std::string_view target,
                                    Fragment fragment, std::optional<Range> range,
                                    std::optional<Cut> cut);
// Adds `fragment` as the line's new active take, recorded for `text_hash`.
Result<Transfer> add_clip_as_take(quorvel_core::Store& store, std::string_view line,
                                  Fragment fragment, const std::string& text_hash);
// Moves the take `take` (the origin's active take) to the destination line.
Result<Transfer> move_take_to_line(quorvel_core::Store& store, std::string_view origin,
                                   std::string_view take, std::string_view destination);
// Reverses a transfer and saves; the line to show. On failure the project is as it was.
Result<std::string> undo_transfer(Transfer transfer, quorvel_core::Store& store);

inline constexpr const char* kRestoreLineFirst = "Restore this line first";
inline constexpr const char* kChooseDifferentLine = "Choose a different line";
inline constexpr const char* kNewTakeMissing = "New take missing";
inline constexpr const char* kTakeChanged = "Take changed";
inline constexpr const char* kTakeMoved = "Take moved";
inline constexpr const char* kPreviousTakeUnavailable = "The previous take is unavailable";
inline constexpr const char* kChangedSinceDrop = "This take has changed since the drop";
inline constexpr const char* kDroppedTakeNotSelected = "The dropped take is no longer selected";
inline constexpr const char* kOriginalTakeMissing = "The original take is missing";
inline constexpr const char* kNewerTakeNumber = "A newer take uses the previous take number";
inline constexpr const char* kMovedTakeChanged = "The moved take has since changed";
inline constexpr const char* kTakeMissing = "Take missing";

}  // namespace quorvel_gui::transfers
