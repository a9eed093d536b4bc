#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/audio/fragment.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/gui/model/undo_journal.hpp"

// Audio dragged onto a line: what a drag carries, the hint a lane shows while the pointer is
// over it, where on the take a drop lands, and the drop itself.
namespace quorvel_gui {

struct Studio;

namespace tracks {

// The payload of every audio drag: frames [start, end) of a take (`range`), a whole take, or
// the waveform editor's clipboard (no line, no take).
struct Region {
  bool range = false;
  uint64_t start = 0;
  uint64_t end = 0;
  std::string line;
  std::string take;
  std::string label;  // the drag preview's text

  bool operator==(const Region&) const = default;
};

// A script row dragged to another place in the script.
struct RowDrag {
  std::string line;
  std::string label;

  bool operator==(const RowDrag&) const = default;
};

// The divider between the script column and the take lanes, dragged.
struct Divider {};

// What a lane shows while audio is dragged over it.
enum class HintKind : uint8_t { Label = 0, Insert = 1, None = 2 };
struct DropHint {
  std::optional<std::string> line;  // none: no hint
  HintKind kind = HintKind::None;
  float x = 0;             // pointer x from the lane's left edge
  std::string_view label;  // one of the hint texts below; compared by its words

  bool operator==(const DropHint&) const = default;
};

// A drop zone's rectangle in window pixels.
struct Bounds {
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;

  bool contains(float x, float y) const {
    return x >= left && x <= left + width && y >= top && y <= top + height;
  }
};

// Where a row drag would put the dragged row: before or after row `row`.
struct Reorder {
  std::size_t row = 0;
  bool after = false;

  bool operator==(const Reorder&) const = default;
};

// The drag state of the track view.
struct DropState {
  DropHint hint;
  std::optional<Reorder> reorder;
  // The payloads of in-window drags; a drag carries an index into these.
  std::vector<RowDrag> rows;
  std::vector<Region> regions;
};

// What decides a hint: the payload is a whole take; the zone is the editor waveform (else a
// lane); the editor holds the selected take's frames, and a selection of them; the podcast
// workspace is current.
struct HintCase {
  bool whole_take = false;
  bool editor = false;
  bool loaded = false;
  bool selection = false;
  bool podcast = false;
};
struct HintLook {
  std::string_view label;
  HintKind kind;

  bool operator==(const HintLook&) const = default;
};
HintLook hint_for(const HintCase& hint);

// The frame under pointer x over a zone that shows `frames` frames from `start`: the ends snap
// within min(12 % of the width, 5 px) when `snap`.
uint64_t drop_sample_at(const Bounds& bounds, uint64_t start, uint64_t frames, bool snap, float x);

// The script column's share of the pane area for a divider at pointer x: the script keeps
// 380 px and the lanes 365 px while the area allows, and neither limit passes the middle.
float divider_share(float pointer_x, float area_left, float area_width);

}  // namespace tracks

// Sets the hint for a pointer inside `bounds`, or clears this line's hint when it is outside.
void update_drop_hint(Studio& studio, std::string_view line, bool editor,
                      const tracks::Bounds& bounds, bool whole_take, float x, float y);
// Where a drop at pointer x lands on the line's active take: none (a new take) or a frame.
quorvel_core::Result<std::optional<uint64_t>> drop_position(const Studio& studio,
                                                            std::string_view line, bool editor,
                                                            const tracks::Bounds& bounds, float x);
// Places the dragged audio on `target` (copying when `copy`) and records it for undo.
quorvel_core::Status drop_audio(Studio& studio, const tracks::Region& payload,
                                std::string_view target, bool copy,
                                std::optional<uint64_t> position);
// Adds `clip` as a new take of the line, recorded for `text_hash`, and records it for undo.
quorvel_core::Status attach_clip_take(Studio& studio, std::string_view line,
                                      quorvel_audio::fragment::Fragment clip,
                                      const std::string& text_hash);
// The same, recorded for the line's text as it reads now.
quorvel_core::Status add_recorded_take(Studio& studio, std::string_view line,
                                       quorvel_audio::fragment::Fragment clip);
// Undoes one transfer of the journal and says so; the line it happened on becomes the selection.
quorvel_core::Status undo_transfer_entry(Studio& studio, journal::Transfer transfer);

inline constexpr const char* kInsertHere = "Insert here";
inline constexpr const char* kReplaceSelection = "Replace selection";
inline constexpr const char* kNewTake = "New take";
inline constexpr const char* kFinishCurrentAction = "Finish the current action first";
inline constexpr const char* kSelectionChanged = "Selection changed";
inline constexpr const char* kClipboardEmpty = "Clipboard empty";
inline constexpr const char* kReselectTake = "Reselect this take before inserting audio";
inline constexpr const char* kAudioPlaced = "Audio placed   ·   Ctrl+Z to undo";
inline constexpr const char* kAudioRestored = "Audio restored";

}  // namespace quorvel_gui
