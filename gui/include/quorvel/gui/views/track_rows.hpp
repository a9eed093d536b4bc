#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/kit.hpp"

// The track rows of the dialogue and audiobook workspaces: per visible line, the script side on
// the left and the take lane on the right. Row commands are "track:{n}:{action}" with n the
// row's list position, which counts the new-line editor's row.
namespace quorvel_gui::view {

// A row's height for a script text size: at least 104 px.
float track_row_height(float text_size);
// The width of a row's script side at the script column's `share` of the row; the take lane
// fills the rest.
float track_script_width(float row_width, float share);

// The row at list position `n`; `selected` is the list row of the selected line and `scale_ms`
// the length a full-width lane stands for. The editor's own row comes out as an empty row of
// the same height (the inline editor draws there).
Node render_track_row(const Kit& kit, Studio& studio, std::size_t n, std::size_t selected,
                      uint64_t scale_ms, float text_size = 15);

// The rows of list positions [first, last), in order.
std::vector<Node> track_rows(const Kit& kit, Studio& studio, std::size_t first, std::size_t last,
                             float text_size = 15);

// The rows in a scrolling region of `size`; only those on screen are built. The divider
// between the script column and the take lanes lies over them. Gives the rows' width.
float draw_track_list(const Kit& kit, Studio& studio, ImVec2 size, float text_size = 15);

// The level chip of the recorded row: the latest peak in dB, -120 dB for silence.
std::string level_chip_text(float peak);

// The card under the pointer while a take is dragged.
Node take_drag_preview(const Kit& kit, std::string_view label);

}  // namespace quorvel_gui::view
