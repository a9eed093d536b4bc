/*
 * Wraps Dear ImGui and the view kit into the calls the sheets draw with. A Ui holds references to
 * the studio, fonts and frame, and its Kit hands the fonts, palette and frame on to each element.
 * Most calls build a Node, adjust it and draw it at the cursor, so the order of calls is the
 * layout, and same_line must come between two elements that share a line. Text inputs are the
 * exception: they edit the studio's registered fields in place through ImGui and then report their
 * position to the frame.
 */
#include "sheet_ui.hpp"

#include <algorithm>
#include <cfloat>

#include <imgui_stdlib.h>

#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/settings.hpp"

namespace quorvel_gui::view::sheet {

namespace {

constexpr float kCaptionWidth = 105.0f;
constexpr float kTextSize = 13.0f;
constexpr uint32_t kSystemBlue = 0x007AFF;

// Measures on a single line, as FLT_MAX rules out wrapping. Without a font for the size and weight
// it falls back to the font ImGui has active, so a width is still returned.
float text_width(const Fonts& fonts, std::string_view value, float size = kTextSize,
                 int weight = 400) {
  ImFont* font = fonts.get(size, weight);
  if (!font) return ImGui::CalcTextSize(value.data(), value.data() + value.size()).x;
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, value.data(), value.data() + value.size())
      .x;
}

}  // namespace

// The members are initialised in the order they are declared, so `colours` is bound before `kit`
// takes it. Keep Kit declared last in the class.
Ui::Ui(const Studio& studio, const Fonts& fonts, Frame& frame)
    : studio(studio),
      fonts(fonts),
      frame(frame),
      colours(palette(dark_theme(studio))),
      kit{fonts, colours, frame} {}

void Ui::text(std::string_view value, float size, int weight, bool secondary) {
  Node node = view::text(kit, value, size, weight, secondary ? colours.secondary() : 0);
  draw(kit, node);
}

void Ui::caption_cell(std::string_view value, float height, uint32_t rgb_value) {
  // Taken before drawing, because the draw moves the cursor. The value column then starts 105 px
  // from where the caption began, however long the caption is.
  const float start = ImGui::GetCursorPosX();
  // As high as what stands beside it, so the caption sits on its middle.
  Node cell = row(0);
  cell.height(height > 0 ? height : ImGui::GetFrameHeight());
  cell.add(view::text(kit, value, 12, 400, rgb_value ? rgb_value : colours.secondary()));
  draw(kit, cell);
  ImGui::SameLine(start + kCaptionWidth);
}

void Ui::note(std::string_view value, bool secondary) {
  Node node = view::text(kit, value, kTextSize, 400, secondary ? colours.secondary() : 0);
  node.wrapped(18);
  draw(kit, node, ImGui::GetContentRegionAvail().x);
}

float Ui::pill_width(std::string_view label) const {
  // Adds 24 px around the label, so a label 40 px wide counts as 64. choice_row and the footer
  // place their elements by this estimate, so it has to follow the padding of the kit's buttons.
  return text_width(fonts, label) + 24.0f;
}

void Ui::pill(std::string_view command, std::string_view label, std::string_view icon) {
  Node node = pill_button(kit, command, label);
  if (!icon.empty()) {
    node.children.insert(node.children.begin(), view::icon(kit, icon, 14, colours.secondary()));
  }
  draw(kit, node);
}

void Ui::primary(std::string_view command, std::string_view label) {
  Node node = primary_button(kit, command, label);
  draw(kit, node);
}

void Ui::chip(std::string_view command, std::string_view label, bool selected) {
  Node node = view::chip(kit, command, label, selected);
  if (!selected) node.fill(colours.sunken());
  draw(kit, node);
}

void Ui::icon_button(std::string_view command, std::string_view icon) {
  Node node = view::icon_button(kit, command, icon);
  draw(kit, node);
}

void Ui::check(std::string_view command, std::string_view label, bool checked) {
  Node node = button(kit, command);
  node.gap(8).padding(2, 2);
  node.center_main_ = false;
  const uint32_t border = colours.border();
  // The colour and state are captured by value, so the drawing callback does not refer to this
  // function's locals.
  node.add(custom(16, 16, [checked, border](ImDrawList& list, ImVec2 min, ImVec2 max) {
    if (checked) {
      list.AddRectFilled(min, max, rgb(kSystemBlue), 4.0f);
      // A check mark drawn as two strokes.
      const ImVec2 a{min.x + 3.5f, min.y + 8.0f};
      const ImVec2 b{min.x + 6.5f, min.y + 11.5f};
      const ImVec2 c{min.x + 12.5f, min.y + 4.5f};
      list.AddLine(a, b, rgb(0xFFFFFF), 2.0f);
      list.AddLine(b, c, rgb(0xFFFFFF), 2.0f);
    } else {
      list.AddRect(min, max, rgb(border), 4.0f, 0, 1.5f);
    }
  }));
  node.add(view::text(kit, label, kTextSize));
  draw(kit, node);
}

void Ui::menu_item(std::string_view command, std::string_view icon, std::string_view label,
                   bool selected) {
  Node node = button(kit, command);
  node.gap(10).padding(8, 0).height(28);
  node.center_main_ = false;
  node.add(view::icon(kit, icon, 16, colours.secondary()));
  node.add(view::text(kit, label, kTextSize));
  highlight(node, selected, colours);
  draw(kit, node, std::max(ImGui::GetContentRegionAvail().x, 120.0f));
}

void Ui::choice_row(std::string_view caption, const std::vector<Choice>& choices,
                    std::size_t selected, uint32_t caption_rgb) {
  // Read before caption_cell moves the cursor. Wrapped lines return to this x, which keeps them
  // under the first chip and not under the caption.
  const float start = ImGui::GetCursorPosX() + kCaptionWidth;
  const float right = ImGui::GetWindowContentRegionMax().x;
  caption_cell(caption, 26, caption_rgb);
  float x = start;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const float width = pill_width(choices[i].label);
    if (i > 0) {
      // The first chip never wraps, since it shares the line with the caption. With start 121,
      // right 400 and chips 80 px wide, x runs 121, 205, 289 and 373; the fourth would end at 453,
      // so it moves to a new line at 121.
      if (x + width > right) {
        // Drawing a chip has already moved the cursor to the next line, so leaving out SameLine
        // and setting x is enough to wrap.
        ImGui::SetCursorPosX(start);
        x = start;
      } else {
        ImGui::SameLine(0, 4);
      }
    }
    chip(choices[i].command, choices[i].label, i == selected);
    x += width + 4;
  }
}

void Ui::input(std::string_view name, float width) {
  const Input field = studio.sheet_input(name);
  if (!field) {
    // caption_cell has already asked for the same line, so an empty item of an input's height uses
    // that up. Without it the next element would land beside this caption.
    ImGui::Dummy({0, ImGui::GetFrameHeight()});
    return;
  }
  // The focus request is used once. If the flag were not cleared, the field would take the
  // keyboard back on every frame. SetKeyboardFocusHere acts on the next widget, so it must come
  // before the input.
  if (field->focus) {
    ImGui::SetKeyboardFocusHere();
    field->focus = false;
  }
  ImGui::SetNextItemWidth(width);
  // Every field uses the label "##input", so the name is pushed to give each its own ImGui id.
  // Each push needs its matching PopID.
  ImGui::PushID(name.data(), name.data() + name.size());
  ImGui::InputText("##input", &field->text);
  ImGui::PopID();
  frame.place("input:" + std::string(name));
}

void Ui::input_row(std::string_view name, std::string_view caption) {
  caption_cell(caption.empty() ? name : caption);
  input(name);
}

void Ui::input_rows() {
  for (const auto& [name, field] : studio.sheet_state.inputs) input_row(name);
}

void Ui::text_area(const Input& field, std::string_view id, float height) {
  if (!field) return;
  if (field->focus) {
    ImGui::SetKeyboardFocusHere();
    field->focus = false;
  }
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGui::InputTextMultiline("##text", &field->text, {-1.0f, height});
  ImGui::PopID();
  frame.place(std::string(id));
}

void Ui::align_right(float width) {
  // Moves only to the right: when the elements are wider than the space left, the cursor stays
  // where it is and they run over the right edge.
  ImGui::SetCursorPosX(
      std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
}

void Ui::footer() {
  gap(4);
  ImGui::Separator();
  gap(4);
}

void Ui::footer(const std::vector<FooterButton>& buttons) {
  footer();
  float width = 0;
  // The 8 px gap is added once there is a width before it and equals the default of same_line.
  // Pills of 60 and 70 px give 60, then 60 + 8 + 70 = 138. Change both gaps together, or the row
  // no longer ends at the right edge.
  for (const auto& button : buttons) width += pill_width(button.label) + (width > 0 ? 8 : 0);
  align_right(width);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (i > 0) same_line();
    if (buttons[i].primary) {
      primary(buttons[i].command, buttons[i].label);
    } else {
      pill(buttons[i].command, buttons[i].label);
    }
  }
}

void Ui::menu(const std::vector<MenuEntry>& entries) {
  for (const auto& entry : entries) menu_item(entry.command, entry.icon, entry.label);
}

}  // namespace quorvel_gui::view::sheet
