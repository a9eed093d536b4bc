/*
 * Lays out and draws a tree of nodes in ImGui. Builders such as row, text and button only fill in
 * a Node; draw_at then runs its passes in a fixed order: natural widths come up the tree, final
 * widths go down, heights come up, positions go down, then input is read and the tree is painted.
 * Later passes read what earlier ones stored in the nodes, so the order matters. The frame in the
 * kit collects elements, texts and clicked commands along the way.
 */
#include "quorvel/gui/views/kit.hpp"

#include <algorithm>
#include <cfloat>
#include <utility>

#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/views/icons.hpp"

namespace quorvel_gui::view {

namespace {

using Kind = Node::Kind;
using Axis = Node::Axis;
using Span = std::pair<const char*, const char*>;

constexpr uint32_t kSystemBlue = 0x007AFF;
constexpr const char* kEllipsis = "\u2026";

// The minimum is applied last, so it wins when the two limits cross: a minimum of 50 and a maximum
// of 30 give 50.
float clamp_width(const Node& node, float width) {
  return std::max(node.min_width_, std::min(width, node.max_width_));
}

float line_height(const Node& node) {
  return node.line_height_ > 0 ? node.line_height_ : node.size;
}

float text_width(const Node& node, const char* begin, const char* end) {
  if (!node.font || begin == end) return 0;
  return node.font->CalcTextSizeA(node.size, FLT_MAX, 0, begin, end).x;
}

// The lines a wrapped text takes at `width`, at most `max_lines` of them.
std::vector<Span> wrap_lines(const Node& node, float width) {
  std::vector<Span> lines;
  const char* at = node.text.data();
  const char* end = at + node.text.size();
  if (!node.font) return lines;
  const float scale = node.size / node.font->FontSize;
  while (at < end) {
    // A limit of zero or less means no limit; text past the last allowed line is left out without
    // an ellipsis.
    if (node.max_lines_ > 0 && static_cast<int>(lines.size()) == node.max_lines_) break;
    const char* cut = node.font->CalcWordWrapPositionA(scale, at, end, std::max(width, 1.0f));
    if (cut == at) cut = at + 1;  // a character wider than the line still takes one
    const char* line_end = cut;
    if (line_end > at && line_end[-1] == '\n') --line_end;
    lines.emplace_back(at, line_end);
    at = cut;
    // The break between two lines is not drawn at the start of the next one.
    while (at < end && (*at == ' ' || *at == '\n')) ++at;
  }
  // An empty text still takes one line, so its height does not collapse to zero.
  if (lines.empty()) lines.emplace_back(end, end);
  return lines;
}

// The length of the UTF-8 character at `at` (a stray byte counts as one) and its code point.
std::pair<int, unsigned> next_char(const char* at, const char* end) {
  const auto lead = static_cast<unsigned char>(*at);
  const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // A sequence cut off by the end of the text is stepped over byte by byte as 0xFFFD, so the loop
  // below never reads past end.
  if (length == 1 || end - at < length) return {1, lead < 0x80 ? lead : 0xFFFDu};
  // The lead byte keeps only its payload bits, and each following byte adds six. The bytes E2 80
  // A6 start as 2, become 0x80 and end as 0x2026.
  unsigned code = lead & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) code = code << 6 | (static_cast<unsigned char>(at[i]) & 0x3Fu);
  return {length, code};
}

// The start of `text` that fits in `width` with an ellipsis after it; all of it when it fits.
std::string fitted(const Node& node, float width) {
  const char* begin = node.text.data();
  const char* end = begin + node.text.size();
  if (!node.font || text_width(node, begin, end) <= width) return node.text;
  const float scale = node.size / node.font->FontSize;
  // The ellipsis is three bytes long in UTF-8. With a width of 100 and an ellipsis of 10 the room
  // is 90, so of characters 20 wide four fit and the fifth is dropped. When even the first does
  // not fit, the result is the ellipsis alone.
  const float room = width - text_width(node, kEllipsis, kEllipsis + 3);
  float used = 0;
  const char* at = begin;
  while (at < end) {
    const auto [length, code] = next_char(at, end);
    const ImWchar glyph = code > 0xFFFF ? ImWchar(0xFFFD) : static_cast<ImWchar>(code);
    const float advance = node.font->GetCharAdvance(glyph) * scale;
    if (used + advance > room) break;
    used += advance;
    at += length;
  }
  return std::string(begin, at) + kEllipsis;
}

// Works from the leaves up, since a box needs its children's natural widths. A row adds them and
// its gaps, a column takes the widest: children of 30 and 50 with a gap of 6 and a side padding of
// 12 make a row of 110 or a column of 74. A wrapping text reports its unwrapped width.
void measure(Node& node) {
  for (auto& child : node.children) measure(child);
  float width = 0;
  switch (node.kind) {
    case Kind::Text:
      width = text_width(node, node.text.data(), node.text.data() + node.text.size());
      break;
    case Kind::Icon:
      width = node.size;
      break;
    case Kind::Spacer:
    case Kind::Custom:
      break;
    case Kind::Box: {
      const auto& children = node.children;
      for (const auto& child : children) {
        width = node.axis == Axis::Row ? width + child.natural_width
                                       : std::max(width, child.natural_width);
      }
      if (node.axis == Axis::Row && children.size() > 1) {
        width += node.gap_ * static_cast<float>(children.size() - 1);
      }
      width += 2 * node.pad_x_;
      break;
    }
  }
  // A set width replaces the measured one but still has to pass the minimum and maximum. A
  // negative value means none is set.
  if (node.width_ >= 0) width = node.width_;
  node.natural_width = clamp_width(node, width);
}

// Widths go down the tree: a row shares its free space among growing children (or takes it
// from them, down to their minimum), a column gives every child its inner width.
void assign_width(Node& node, float width) {
  node.extent.x = width;
  if (node.kind != Kind::Box || node.children.empty()) return;
  auto& children = node.children;
  const float inner = std::max(0.0f, width - 2 * node.pad_x_);
  if (node.axis == Axis::Column) {
    for (auto& child : children) {
      const float own = child.width_ >= 0    ? std::min(child.width_, inner)
                        : node.center_cross_ ? std::min(child.natural_width, inner)
                                             : inner;
      assign_width(child, clamp_width(child, own));
    }
    return;
  }
  std::vector<float> widths;
  float used = node.gap_ * static_cast<float>(children.size() - 1);
  float growth = 0;
  for (const auto& child : children) {
    // A growing child starts from nothing (its minimum) and takes its share of the free space,
    // so growing siblings come out equal whatever they hold.
    const bool grows = child.width_ < 0 && child.grow_ > 0;
    widths.push_back(grows ? child.min_width_ : child.natural_width);
    used += widths.back();
    if (grows) growth += child.grow_;
  }
  // With an inner width of 200, two gaps of 10, a fixed child of 50 and two equally growing
  // children without a minimum, 130 is free and each of the two gets 65.
  float free = inner - used;
  if (free > 0 && growth > 0) {
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (children[i].width_ >= 0 || children[i].grow_ <= 0) continue;
      widths[i] = clamp_width(children[i], widths[i] + free * children[i].grow_ / growth);
    }
  } else if (free < 0) {
    // Truncated texts give way, in proportion to their width.
    float shrinkable = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
      const auto& child = children[i];
      if (child.width_ < 0 && child.truncate_) {
        shrinkable += widths[i] - child.min_width_;
      }
    }
    if (shrinkable > 0) {
      // The share applies to the width above each minimum: texts of 120 and 60 with minimums of 20
      // and 10 can give 150, so a lack of 75 makes the share 0.5 and leaves 70 and 35. The cap of
      // 1 stops them at their minimum, and a greater lack overflows the row.
      const float share = std::min(1.0f, -free / shrinkable);
      for (std::size_t i = 0; i < children.size(); ++i) {
        const auto& child = children[i];
        if (child.width_ < 0 && child.truncate_) {
          widths[i] -= (widths[i] - child.min_width_) * share;
        }
      }
    }
  }
  for (std::size_t i = 0; i < children.size(); ++i) assign_width(children[i], widths[i]);
}

// Heights come up the tree once the widths are known (a wrapped text needs its width).
float assign_height(Node& node) {
  float height = 0;
  for (auto& child : node.children) assign_height(child);
  switch (node.kind) {
    case Kind::Text:
      height = node.wrap_
                   ? line_height(node) * static_cast<float>(wrap_lines(node, node.extent.x).size())
                   : line_height(node);
      break;
    case Kind::Icon:
      height = node.size;
      break;
    case Kind::Spacer:
    case Kind::Custom:
      break;
    case Kind::Box:
      for (const auto& child : node.children) {
        const float outer = child.extent.y + child.margin_top_;
        height = node.axis == Axis::Row ? std::max(height, outer) : height + outer;
      }
      if (node.axis == Axis::Column && node.children.size() > 1) {
        height += node.gap_ * static_cast<float>(node.children.size() - 1);
      }
      height += 2 * node.pad_y_;
      break;
  }
  if (node.height_ >= 0) {
    // A column of fixed height gives its free height to growing children.
    const float free = node.height_ - height;
    if (node.kind == Kind::Box && node.axis == Axis::Column && free > 0) {
      // With a height of 300 and content of 180, growing children of weight 1 and 2 gain 40 and
      // 80. The gain changes their own extent, not those of their children, which are already set.
      float growth = 0;
      for (const auto& child : node.children) growth += child.grow_;
      for (auto& child : node.children) {
        if (growth > 0 && child.grow_ > 0) child.extent.y += free * child.grow_ / growth;
      }
    }
    height = node.height_;
  }
  node.extent.y = height;
  return height;
}

// Children of a row are centred vertically; those of a column start at the left unless
// center_cross_ is set. Positions are absolute screen coordinates, so moving a node means placing
// its whole subtree again.
void place(Node& node, ImVec2 pos) {
  node.pos = pos;
  if (node.kind != Kind::Box || node.children.empty()) return;
  const bool across = node.axis == Axis::Row;
  const ImVec2 inner{node.extent.x - 2 * node.pad_x_, node.extent.y - 2 * node.pad_y_};
  float used = node.gap_ * static_cast<float>(node.children.size() - 1);
  for (const auto& child : node.children) {
    used += across ? child.extent.x : child.extent.y + child.margin_top_;
  }
  // Content larger than the box starts at its padding instead of spilling out on both sides.
  float at = node.center_main_ ? std::max(0.0f, ((across ? inner.x : inner.y) - used) / 2) : 0;
  for (auto& child : node.children) {
    if (across) {
      // The margin takes part in the centring: a child 20 high with a top margin of 4 in a height
      // of 40 lands at (40 - 20 - 4) / 2 + 4 = 12.
      const float cross = (inner.y - child.extent.y - child.margin_top_) / 2 + child.margin_top_;
      place(child, {pos.x + node.pad_x_ + at, pos.y + node.pad_y_ + cross});
      at += child.extent.x + node.gap_;
    } else {
      at += child.margin_top_;
      const float cross = node.center_cross_ ? (inner.x - child.extent.x) / 2 : 0;
      place(child, {pos.x + node.pad_x_ + cross, pos.y + node.pad_y_ + at});
      at += child.extent.y + node.gap_;
    }
  }
}

// Inner buttons take the pointer first: ImGui gives the hover of overlapping items to the one
// submitted first, so a click on a button inside a row never reaches the row.
void interact(const Kit& kit, Node& node) {
  for (auto& child : node.children) interact(kit, child);
  if (node.command.empty() || node.extent.x <= 0 || node.extent.y <= 0) return;
  ImGui::SetCursorScreenPos(node.pos);
  const std::string& id = node.command;
  // The label below is the same for all nodes, so the pushed command is what keeps one button's
  // ImGui state apart from another's. Two nodes with one command in the same ImGui scope would
  // share it.
  ImGui::PushID(id.data(), id.data() + id.size());
  const bool clicked = ImGui::InvisibleButton("##button", node.extent);
  node.hovered = ImGui::IsItemHovered();
  node.held = ImGui::IsItemActive();
  ImGui::PopID();
  const ImVec2 max{node.pos.x + node.extent.x, node.pos.y + node.extent.y};
  kit.frame.place(id, node.pos, max);
  // A node with its own pointer handler has to act on clicks itself, as its command is not emitted
  // here.
  if (node.pointer) {
    node.pointer(node);
  } else if (clicked) {
    kit.frame.emit(id);
  }
  // ImGui's drag source and drop target calls attach to the last submitted item, so the listener
  // has to run before the tooltip submits items of its own.
  if (node.listen) node.listen(node);
  if (node.hovered) {
    // An inner element's own cursor (a waveform's beam or edge) wins over its row's hand.
    if (ImGui::GetMouseCursor() == ImGuiMouseCursor_Arrow)
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (!node.tooltip.empty()) tooltip(kit, node.tooltip, id);
  }
}

// Paints a node before its children, so they lie on top. Hover and press come from the interact
// pass just before. Texts are recorded under the nearest enclosing node that has a command, which
// is passed down as owner.
void paint(const Kit& kit, const Node& node, ImDrawList& list, const std::string& owner) {
  const ImVec2 min = node.pos;
  const ImVec2 max{min.x + node.extent.x, min.y + node.extent.y};
  // A radius past half the shorter side is cut to it, so 999 gives a pill: a wide element 19 high
  // gets 9.5.
  const float radius = std::min(node.radius_, std::min(node.extent.x, node.extent.y) / 2);
  if (node.shadow_) {
    // A soft shadow: a few widening, fainter rectangles under the element.
    const uint32_t shadow = kit.palette.shadow();
    for (int ring = 3; ring >= 1; --ring) {
      const float spread = static_cast<float>(ring);
      // Colours carry their alpha in the low byte. A shadow alpha of 48 gives 12, 16 and 24 for
      // rings 3, 2 and 1, and their overlap darkens towards the element.
      const uint32_t alpha = (shadow & 0xFF) / static_cast<uint32_t>(ring + 1);
      list.AddRectFilled({min.x - spread, min.y - spread + 1}, {max.x + spread, max.y + spread + 1},
                         rgba((shadow & 0xFFFFFF00) | alpha), radius + spread);
    }
  }
  if (node.background_ & 0xFF) list.AddRectFilled(min, max, rgba(node.background_), radius);
  if (!node.command.empty()) {
    const uint32_t overlay = node.held ? node.pressed_ : node.hovered ? node.hover_ : 0;
    if (overlay & 0xFF) list.AddRectFilled(min, max, rgba(overlay), radius);
  }
  if ((node.border_ & 0xFF) && node.border_width_ > 0) {
    // The stroke is centred on its path, so insetting by half its width keeps it within the
    // element.
    const float half = node.border_width_ / 2;
    list.AddRect({min.x + half, min.y + half}, {max.x - half, max.y - half}, rgba(node.border_),
                 radius, 0, node.border_width_);
  }
  const std::string& element = node.command.empty() ? owner : node.command;

  switch (node.kind) {
    case Kind::Text: {
      if (!node.font) break;
      const ImU32 colour = rgb(node.color);
      const float height = line_height(node);
      const auto draw_line = [&](const char* begin, const char* end, float y) {
        float x = min.x;
        if (node.center_text_)
          x += std::max(0.0f, (node.extent.x - text_width(node, begin, end)) / 2);
        // The font's line is `size` high; a taller line puts the text in its middle.
        list.AddText(node.font, node.size, {x, y + (height - node.size) / 2}, colour, begin, end);
      };
      std::string shown;
      if (node.wrap_) {
        float y = min.y;
        // Splitting at the same width as in assign_height gives the same number of lines, so the
        // text fills just the height reserved for it.
        for (const auto& [begin, end] : wrap_lines(node, node.extent.x)) {
          draw_line(begin, end, y);
          shown.append(shown.empty() ? "" : " ").append(begin, end);
          y += height;
        }
      } else {
        shown = node.truncate_ ? fitted(node, node.extent.x) : node.text;
        draw_line(shown.data(), shown.data() + shown.size(), min.y);
      }
      // Records the text as it appears, ellipsis included, with wrapped lines joined by spaces.
      kit.frame.drew(std::move(shown), element, min, max);
      break;
    }
    case Kind::Icon: {
      ImFont* font = kit.fonts.get(node.size);
      if (!font) break;
      const std::string_view glyph = icon_glyph(node.text);
      list.AddText(font, node.size, min, rgb(node.color), glyph.data(),
                   glyph.data() + glyph.size());
      break;
    }
    case Kind::Custom:
      if (node.paint) node.paint(list, min, max);
      break;
    case Kind::Box:
      // A box may paint under its children (a waveform lane's grid).
      if (node.paint) node.paint(list, min, max);
      break;
    case Kind::Spacer:
      break;
  }
  for (const auto& child : node.children) paint(kit, child, list, element);
}

Node box(Axis axis, float gap) {
  Node node;
  node.axis = axis;
  node.gap_ = gap;
  return node;
}

}  // namespace

Node row(float gap) {
  return box(Axis::Row, gap);
}

Node column(float gap) {
  return box(Axis::Column, gap);
}

// Takes up the free width of a row, or the free height of a column whose height is set.
Node spacer() {
  Node node;
  node.kind = Kind::Spacer;
  node.grow_ = 1;
  return node;
}

Node custom(float width, float height, std::function<void(ImDrawList&, ImVec2, ImVec2)> paint) {
  Node node;
  node.kind = Kind::Custom;
  node.width_ = width;
  node.height_ = height;
  node.paint = std::move(paint);
  return node;
}

Node text(const Kit& kit, std::string_view value, float size, int weight, uint32_t rgb_value,
          Family family) {
  Node node;
  node.kind = Kind::Text;
  node.text = value;
  node.size = size;
  node.font = kit.fonts.get(size, weight, family);
  // A colour of zero stands for the palette's text colour, so black has to go through
  // colored_text, which sets its value afterwards.
  node.color = rgb_value ? rgb_value : kit.palette.text();
  return node;
}

Node bold_text(const Kit& kit, std::string_view value, float size) {
  return text(kit, value, size, 600);
}

Node colored_text(const Kit& kit, std::string_view value, uint32_t rgb_value, float size) {
  auto node = text(kit, value, size);
  node.color = rgb_value;
  return node;
}

Node badge(const Kit& kit, std::string_view value, uint32_t rgb_value) {
  Node node = row(0);
  // The background is the given colour at an alpha of 0x19, about a tenth: 0x007AFF becomes
  // 0x007AFF19.
  node.padding(8, 4).rounded(999).background(rgb_value << 8 | 0x19);
  node.add(text(kit, value, 11, 500)).colored(rgb_value);
  return node;
}

Node icon(const Kit& /*kit*/, std::string_view name, float size, uint32_t rgb_value) {
  Node node;
  node.kind = Kind::Icon;
  node.text = name;
  node.size = size;
  node.color = rgb_value;
  return node;
}

// Gives an empty row that acts as a button; the builders below add its content. The command serves
// as the element's id, as its ImGui scope and as the value emitted on a click.
Node button(const Kit& kit, std::string_view command) {
  Node node = row(6);
  node.command = command;
  node.center_main().rounded(6);
  node.hover_ = kit.palette.hover_overlay();
  node.pressed_ = kit.palette.pressed_overlay();
  return node;
}

Node pill_button(const Kit& kit, std::string_view command, std::string_view label) {
  Node node = button(kit, command);
  node.padding(12, 0).height(30).fill(kit.palette.control());
  node.add(text(kit, label, 13));
  return node;
}

Node primary_button(const Kit& kit, std::string_view command, std::string_view label) {
  Node node = button(kit, command);
  node.padding(12, 0).height(30).fill(kSystemBlue);
  node.add(text(kit, label, 13, 600, 0xFFFFFF));
  return node;
}

Node chip(const Kit& kit, std::string_view command, std::string_view label, bool selected) {
  Node node = button(kit, command);
  node.padding(8, 0).height(26);
  node.add(colored_text(kit, label, selected ? kit.palette.text() : kit.palette.tertiary(), 12));
  selected_surface(kit, node, selected);
  return node;
}

Node icon_button(const Kit& kit, std::string_view command, std::string_view icon_name, float side,
                 float icon_size, uint32_t rgb_value) {
  Node node = button(kit, command);
  node.size_to(side, side);
  node.tooltip = tooltip_text(command);
  node.add(icon(kit, icon_name, icon_size,
                rgb_value ? rgb_value : kit.palette.pick(0xC0C0C6, 0x585A61)));
  return node;
}

Node& selected_surface(const Kit& kit, Node& element, bool selected) {
  if (selected) element.fill(kit.palette.control()).shadowed();
  return element;
}

Node& highlight(Node& element, bool selected, const Palette& palette) {
  if (selected) element.fill(palette.highlight());
  return element;
}

void draw_at(const Kit& kit, Node& root, ImVec2 pos, ImVec2 size) {
  measure(root);
  assign_width(root, size.x >= 0 ? size.x : root.natural_width);
  assign_height(root);
  // A given height is set after growing children have had their share, so it affects centring and
  // the background but does not stretch them.
  if (size.y >= 0) root.extent.y = size.y;
  place(root, pos);
  interact(kit, root);
  paint(kit, root, *ImGui::GetWindowDrawList(), {});
}

// Runs the layout passes alone, without input or painting, to learn a size in advance. draw_at
// works the layout out again, so the same tree can still be drawn.
ImVec2 layout_size(Node& root, float width) {
  measure(root);
  assign_width(root, width >= 0 ? width : root.natural_width);
  assign_height(root);
  return root.extent;
}

ImVec2 draw(const Kit& kit, Node& root, float width) {
  // The position has to be read first, as interact moves the cursor to each button.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  draw_at(kit, root, pos, {width, Node::kAuto});
  // The window learns the element's extent, and the next item goes below it.
  ImGui::SetCursorScreenPos(pos);
  ImGui::Dummy(root.extent);
  return root.extent;
}

void tooltip(const Kit& kit, std::string_view text, std::string_view element) {
  ImGui::BeginTooltip();
  if (ImFont* font = kit.fonts.get(13)) ImGui::PushFont(font);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  // The pop mirrors the push: without the font nothing was pushed, and popping anyway would
  // unbalance ImGui's font stack.
  if (kit.fonts.get(13)) ImGui::PopFont();
  kit.frame.drew(std::string(text), std::string(element), ImGui::GetItemRectMin(),
                 ImGui::GetItemRectMax());
  ImGui::EndTooltip();
}

}  // namespace quorvel_gui::view
