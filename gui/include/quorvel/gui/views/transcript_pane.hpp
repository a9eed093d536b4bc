#pragma once

#include <cstddef>
#include <vector>

#include <imgui.h>

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/kit.hpp"

// The transcript pane under the stage: the recognition state, the search stepper, the actions on
// a word selection, and the heard words of the selected line's active take, wrapped, each a
// control of its own ("word:{index}", with Shift "word-extend:{index}").
namespace quorvel_gui::view {

inline constexpr float kTranscriptWordsHeight = 92;

// Lines of words laid out left to right within `available` px: each entry the indices of one
// line's words, in order. A word wider than the room stands alone on its line.
std::vector<std::vector<std::size_t>> wrap_words(const std::vector<float>& widths, float available,
                                                 float gap);

// Whether the pane shows: the selected line has an active take.
bool transcript_pane_shown(const Studio& studio);
// The height the pane takes at `width`.
float transcript_pane_height(const Kit& kit, const Studio& studio, float width);
// The pane into the rectangle at `min` of `size`.
void draw_transcript_pane(const Kit& kit, const Studio& studio, ImVec2 min, ImVec2 size);

}  // namespace quorvel_gui::view
