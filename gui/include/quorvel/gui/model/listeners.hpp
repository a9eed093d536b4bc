#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/gui/model/drops.hpp"

// What the window's pointer events do to the Studio: files dropped from the desktop, script rows
// dragged into a new order and audio dragged onto rows. The views find where the pointer is; the
// decisions are here, so they are tested without a window.
namespace quorvel_gui::listeners {

// Where on the window a file drop landed.
enum class Zone { None, ScriptRow, Track, TrackRow, HostTrack, Editor, List };
struct DropZone {
  Zone zone = Zone::None;
  std::string line;       // the row's or the track's line
  bool editor = false;    // a track that is the waveform editor (else a lane's overview)
  tracks::Bounds bounds;  // the track's rectangle, for the drop position
};

// Files dropped at pointer x on `zone`; `option` asks for new takes. A script among them opens
// the script import instead, wherever it lands (a host track excepted).
void drop_files(Studio& studio, const DropZone& zone,
                const std::vector<std::filesystem::path>& paths, bool option, float x);

// A row drag over list row `row` (its rectangle `bounds`) with the pointer at y; true when the
// target changed and the rows must be drawn again. Outside the row nothing changes.
bool drag_row_over(Studio& studio, std::size_t row, const tracks::Bounds& bounds, float x, float y);
// The dragged row dropped on list row `row` showing `line`: before it, or after it when the
// stored target says so for this row. The stored target is forgotten either way.
void drop_row(Studio& studio, const tracks::RowDrag& payload, std::size_t row,
              std::string_view line);

// Audio dropped on a track row: placed as a new take (copied when `copy`).
void drop_region_on_row(Studio& studio, const tracks::Region& payload, std::string_view line,
                        bool copy);

// Audio dropped on a line's track at pointer x: placed at the frame under the pointer (or as a
// new take where the track says so), copied when `copy`.
void drop_region_on_track(Studio& studio, const tracks::Region& payload, const DropZone& zone,
                          float x, bool copy);

// The divider between the script column and the take lanes dragged to pointer x over the pane
// area `width` px wide from `left`: the column takes the share the divider allows. True when
// it moved and the rows must be drawn again.
bool drag_divider(Studio& studio, float x, float left, float width);
// The divider let go: the split is saved with the rest of the interface state.
void release_divider(Studio& studio);

// Keeps an in-window drag's payload; the drag carries the index returned.
std::size_t hold(Studio& studio, tracks::RowDrag payload);
std::size_t hold(Studio& studio, tracks::Region payload);
// Forgets the payloads and the drop hint once no drag is under way.
void release_drags(Studio& studio);

inline constexpr const char* kSaveOrCancelLine = "Save or cancel the line first";
inline constexpr const char* kAddLineFirst = "Add a line first, then drop the audio onto it";

}  // namespace quorvel_gui::listeners
