#pragma once

#include <cstddef>
#include <string>

#include <imgui.h>

#include "quorvel/gui/model/listeners.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/kit.hpp"

// The in-window drags of the track rows over ImGui's drag and drop (the drag carries an index
// into the Studio's held payloads), and the drop zones of a drawn frame for files dropped from
// the desktop, which arrive without a pointer of their own.
namespace quorvel_gui::view {

inline constexpr const char* kRowPayload = "row";
inline constexpr const char* kRegionPayload = "region";

// Makes `grip` start a row drag of `payload`.
void row_drag_source(const Kit& kit, Studio& studio, Node& grip, tracks::RowDrag payload);
// Makes `handle` start an audio drag of `payload`.
void region_drag_source(const Kit& kit, Studio& studio, Node& handle, tracks::Region payload);
// Makes the track row `row` (list row `n`, showing `line`) take dragged rows and audio, with a
// 2 px border while a drag is over it: the accent for a row, green for audio.
void track_row_drop_target(const Kit& kit, Studio& studio, Node& row, std::size_t n,
                           std::string line);
// Makes `track` (the line's lane overview, or the waveform editor when `editor`) take dragged
// audio at the pointer, showing the drop hint while it is over it.
void track_drop_target(const Kit& kit, Studio& studio, Node& track, std::string line, bool editor);
// Forgets the held payloads once no drag is under way; called once a frame.
void settle_drags(Studio& studio);

// Where a file drop at `pointer` lands, from the elements `drawn` placed.
listeners::DropZone drop_zone_at(const Studio& studio, const Frame& drawn, ImVec2 pointer);

}  // namespace quorvel_gui::view
