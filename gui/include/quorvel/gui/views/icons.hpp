#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

// The symbols the screens name ("circle.fill", "skip-forward", …), each mapped to a glyph of the
// Material Icons font that the atlas merges into the regular text faces.
namespace quorvel_gui::view {

// The glyph of a symbol name as UTF-8; a name not in the table gives the "more" mark, so a
// misspelt name still draws something the user can click.
std::string_view icon_glyph(std::string_view name);
// The code point of a symbol name (the "more" mark for an unknown one).
ImWchar icon_code(std::string_view name);
// Whether the table knows the name.
bool known_icon(std::string_view name);
// The glyph ranges of every icon (pairs of first and last code point, ending in 0).
const std::vector<ImWchar>& icon_ranges();

}  // namespace quorvel_gui::view
