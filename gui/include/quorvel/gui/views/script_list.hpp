#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/kit.hpp"

// The compact script list: one fixed-height row per visible line, of which a frame builds only
// the rows on screen, and the small pieces the list screen shows around them.
namespace quorvel_gui::view {

inline constexpr float kScriptRowWidth = 251;
inline constexpr float kScriptRowHeight = 53;

// The rows of the visible positions [first, last): each a button "go:{position}" with the
// line's number, speaker, text on one line and a status button "choose:{line id}". The range
// ends at the end of the visible list, or at an index that names no line.
std::vector<Node> script_rows(const Kit& kit, const Studio& studio, std::size_t first,
                              std::size_t last);

// The visible lines as rows in a scrolling region of `size` (ImGuiListClipper keeps a frame to
// the rows on screen); the row the Studio asks for is brought into view once.
void draw_script_list(const Kit& kit, const Studio& studio, ImVec2 size);

// Pieces around the rows: each adds its element to `parent` when shown, else leaves it as is.
// The direction of a line, centred and wrapped.
void direction_paragraph(const Kit& kit, Node& parent, bool shown, std::string_view direction);
// "Script changed · Acknowledge", a button "ack".
void script_changed_notice(const Kit& kit, Node& parent, bool shown);
// "Approved" for an approved line, else "Pickup", in the line's status colour.
void status_word(const Kit& kit, Node& parent, bool shown, const quorvel_core::Line& line);
// A secondary text, tertiary and truncated; nothing when empty.
void secondary_line(const Kit& kit, Node& parent, std::string_view text);
// The texts of `parts` that are present and not empty, in order.
void header_parts(const Kit& kit, Node& parent, const std::vector<std::string>& parts);

}  // namespace quorvel_gui::view
