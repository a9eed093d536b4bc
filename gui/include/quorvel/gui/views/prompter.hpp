#pragma once

#include <cstddef>

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/kit.hpp"

// The prompter's stage in the dialogue studio: the selected line large and centred like a
// teleprompter, with a few neighbouring lines above and below as clickable context rows.
namespace quorvel_gui::view {

inline constexpr float kContextRowHeight = 36;

// The visible line at `position` as a row "go:{position}": its number in the project, speaker
// and text on one line. A position outside the visible list gives an empty row of the same
// height, so the selected line keeps its place.
Node context_row(const Kit& kit, const Studio& studio, std::ptrdiff_t position);

// The whole stage: the context before, the breadcrumb, the speaker, the line at the chosen font
// size and its badges, the context after; an empty state when no line is selected.
Node script_stage(const Kit& kit, const Studio& studio);

// The stage drawn into the rectangle at `min` of `size` of the current window.
void draw_script_stage(const Kit& kit, const Studio& studio, ImVec2 min, ImVec2 size);

}  // namespace quorvel_gui::view
