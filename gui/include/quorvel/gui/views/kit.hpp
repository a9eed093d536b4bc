#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "quorvel/gui/views/fonts.hpp"
#include "quorvel/gui/views/frame.hpp"
#include "quorvel/gui/views/palette.hpp"

// The view kit: the element builders every screen is made of, over ImGui.
//
// A screen builds a small tree of `Node`s each frame (rows and columns with gap and padding,
// texts, icons, spacers, command buttons), then `draw` measures it, places it and draws it:
// rows centre their children on the cross axis, columns stretch them (a fixed width is kept).
// In a row, children with `grow` start from their `min_width` and share the free space by
// their grow factors (so `grow()` siblings come out equal); a `truncated` text gives way when
// the row is too narrow, so long texts end in an ellipsis instead of widening the row. Backgrounds,
// borders, soft shadows and the hover and pressed overlays go on the window's draw list.
//
// A node with a command id is a button: its element id is the command, a click emits the command
// into the `Frame`, and a click on a button inside another button runs only the inner one. Texts
// are drawn as text, never as ImGui labels, so "##" or "%s" in a script line shows as written,
// and each drawn text is recorded in the `Frame` with the button it belongs to.
//
// Lengths are pixels at a 16 px root; the kit's spacing step is 4 px (`step(3)` is 12 px).
// Colours are 0xRRGGBB, or 0xRRGGBBAA where a field says so.
namespace quorvel_gui::view {

inline constexpr float step(float steps) {
  return steps * 4.0f;
}

struct Node {
  enum class Kind { Box, Text, Icon, Spacer, Custom };
  enum class Axis { Row, Column };
  static constexpr float kAuto = -1.0f;

  Kind kind = Kind::Box;
  Axis axis = Axis::Row;
  std::string command;  // a button when set
  std::string tooltip;  // shown while the pointer rests on a button

  // Size: fixed where set, else the content's.
  float width_ = kAuto;
  float height_ = kAuto;
  float min_width_ = 0;
  float max_width_ = std::numeric_limits<float>::infinity();
  float grow_ = 0;
  float gap_ = 0;
  float pad_x_ = 0;
  float pad_y_ = 0;
  float margin_top_ = 0;
  bool center_main_ = false;   // children centred along the main axis
  bool center_cross_ = false;  // a column's children keep their width and are centred

  // Look. Background and border colours are 0xRRGGBBAA; 0 draws nothing.
  uint32_t background_ = 0;
  uint32_t border_ = 0;
  float border_width_ = 0;
  float radius_ = 0;
  bool shadow_ = false;
  uint32_t hover_ = 0;  // overlays of a button, 0xRRGGBBAA
  uint32_t pressed_ = 0;

  // Text and icon.
  std::string text;
  ImFont* font = nullptr;
  float size = 16;
  uint32_t color = 0xFFFFFF;
  bool truncate_ = false;  // one line, cut with an ellipsis
  bool wrap_ = false;      // wrapped at the width
  bool center_text_ = false;
  float line_height_ = 0;  // 0: the font size
  int max_lines_ = 0;      // 0: no limit

  // A custom element draws itself into its rectangle.
  std::function<void(ImDrawList&, ImVec2 min, ImVec2 max)> paint;
  // A button given this hears the pointer itself each frame (placed, with its hover and hold)
  // instead of emitting its command on a click: a waveform's press, drag and release.
  std::function<void(const Node&)> pointer;
  // Runs after the button is placed, while it is ImGui's last item: drag sources and targets.
  std::function<void(const Node&)> listen;

  std::vector<Node> children;

  // Where `draw` put it.
  float natural_width = 0;
  ImVec2 pos{0, 0};
  ImVec2 extent{0, 0};
  bool hovered = false;
  bool held = false;

  // Adds a child; gives it back for styling.
  Node& add(Node child) { return children.emplace_back(std::move(child)); }

  Node& width(float value) { return width_ = value, *this; }
  Node& height(float value) { return height_ = value, *this; }
  Node& size_to(float w, float h) { return width_ = w, height_ = h, *this; }
  Node& min_width(float value) { return min_width_ = value, *this; }
  Node& max_width(float value) { return max_width_ = value, *this; }
  Node& grow(float value = 1) { return grow_ = value, *this; }
  Node& gap(float value) { return gap_ = value, *this; }
  Node& padding(float x, float y) { return pad_x_ = x, pad_y_ = y, *this; }
  Node& margin_top(float value) { return margin_top_ = value, *this; }
  Node& center_main() { return center_main_ = true, *this; }
  Node& center_cross() { return center_cross_ = true, *this; }
  Node& background(uint32_t rgba_value) { return background_ = rgba_value, *this; }
  Node& fill(uint32_t rgb_value) { return background_ = rgb_value << 8 | 0xFF, *this; }
  Node& border(uint32_t rgb_value, float width_px) {
    return border_ = rgb_value << 8 | 0xFF, border_width_ = width_px, *this;
  }
  Node& rounded(float value) { return radius_ = value, *this; }
  Node& shadowed() { return shadow_ = true, *this; }
  Node& colored(uint32_t rgb_value) { return color = rgb_value, *this; }
  Node& truncated() { return truncate_ = true, *this; }
  Node& wrapped(float line_height = 0) { return wrap_ = true, line_height_ = line_height, *this; }
  Node& centered_text() { return center_text_ = true, *this; }
  Node& lines(int count) { return max_lines_ = count, *this; }
};

// What the builders read: the faces, the palette of the theme in use, and the frame that
// collects the commands and texts.
struct Kit {
  const Fonts& fonts;
  const Palette& palette;
  Frame& frame;
};

// Containers.
Node row(float gap = 8);  // children centred on the cross axis
Node column(float gap = 0);
Node spacer();  // takes the free space of its row or column
// An element of this size that draws itself.
Node custom(float width, float height, std::function<void(ImDrawList&, ImVec2, ImVec2)> paint);

// Texts: the size in pixels, the weight choosing the face (600 and up bold).
Node text(const Kit& kit, std::string_view value, float size = 13, int weight = 400,
          uint32_t rgb_value = 0, Family family = Family::Sans);  // 0: primary text colour
Node bold_text(const Kit& kit, std::string_view value, float size = 13);
Node colored_text(const Kit& kit, std::string_view value, uint32_t rgb_value, float size = 13);
// 11 px, weight 500, on a rounded tint of the same colour.
Node badge(const Kit& kit, std::string_view value, uint32_t rgb_value);
// A symbol of the icon table, `size` px square.
Node icon(const Kit& kit, std::string_view name, float size, uint32_t rgb_value);

// Command elements.
// A row whose click emits `command`: gap 6, centred, radius 6, hover and pressed overlays.
Node button(const Kit& kit, std::string_view command);
// `button` 30 px high, padding 12, on the control fill, with the label.
Node pill_button(const Kit& kit, std::string_view command, std::string_view label);
// `pill_button` in the system blue with white bold text, in both themes.
Node primary_button(const Kit& kit, std::string_view command, std::string_view label);
// A segment of a segmented choice, 26 px high.
Node chip(const Kit& kit, std::string_view command, std::string_view label, bool selected);
// A square `button` holding a 16 px icon, with the tooltip of its command.
Node icon_button(const Kit& kit, std::string_view command, std::string_view icon_name,
                 float side = 29, float icon_size = 16, uint32_t rgb_value = 0);

// Surfaces.
// The control fill and a small shadow when selected.
Node& selected_surface(const Kit& kit, Node& element, bool selected);
// The palette's selection background when selected.
Node& highlight(Node& element, bool selected, const Palette& palette);

// Lays `root` out at the window's cursor (`width` fixed, or its own when negative), handles
// its buttons, draws it and moves the cursor below it. Gives its size.
ImVec2 draw(const Kit& kit, Node& root, float width = Node::kAuto);
// The size `root` takes at `width` (its own when negative), without drawing it.
ImVec2 layout_size(Node& root, float width = Node::kAuto);
// The same at a given place and size, leaving the cursor alone.
void draw_at(const Kit& kit, Node& root, ImVec2 pos, ImVec2 size);

// A tooltip window holding `text`, at the pointer, recorded as drawn in `element`.
void tooltip(const Kit& kit, std::string_view text, std::string_view element = {});

}  // namespace quorvel_gui::view
