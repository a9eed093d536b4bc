#include "sheet_ui.hpp"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include <imgui_stdlib.h>

namespace quorvel_gui::view::sheet {

namespace {

constexpr float kCaptionWidth = 105.0f;
constexpr float kTextSize = 13.0f;
constexpr ImU32 kPrimaryFill = IM_COL32(0x00, 0x7A, 0xFF, 0xFF);
constexpr ImU32 kWhite = IM_COL32(0xFF, 0xFF, 0xFF, 0xFF);

ImVec2 measure(ImFont* font, std::string_view value) {
  if (!font) return ImGui::CalcTextSize(value.data(), value.data() + value.size());
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, value.data(), value.data() + value.size());
}

ImVec2 plus(ImVec2 a, ImVec2 b) {
  return {a.x + b.x, a.y + b.y};
}

// Hover and press shade a control the same way everywhere.
void overlay(ImDrawList& list, ImVec2 min, ImVec2 max, float radius) {
  if (ImGui::IsItemActive()) {
    list.AddRectFilled(min, max, IM_COL32(0, 0, 0, 60), radius);
  } else if (ImGui::IsItemHovered()) {
    list.AddRectFilled(min, max, IM_COL32(255, 255, 255, 24), radius);
  }
}

}  // namespace

std::string_view icon_glyph(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> kGlyphs[] = {
      {"x", "✕"},          {"chevron-down", "▾"}, {"chevron-right", "▸"}, {"circle-check", "●"},
      {"circle", "○"},     {"play", "▶"},         {"square", "■"},        {"trash", "✗"},
      {"copy", "⎘"},       {"keyboard", "⌨"},     {"folder-plus", "+"},   {"folder-open", "↗"},
      {"folder", "↗"},     {"file-input", "↓"},   {"file-output", "↑"},   {"share", "⇪"},
      {"settings-2", "≡"}, {"square-pen", "✎"},   {"git-branch", "⑂"},    {"layers", "≣"},
      {"flag", "⚑"},       {"rotate-ccw", "↺"},   {"radio", "◉"},         {"external", "↗"},
  };
  for (const auto& [key, glyph] : kGlyphs) {
    if (key == name) return glyph;
  }
  return "•";
}

std::string duration_text(uint64_t ms) {
  char text[48];
  std::snprintf(
      text, sizeof text, "%02llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 60000),
      static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000));
  return text;
}

void Ui::text(std::string_view value, float size, int weight, bool secondary) {
  ImFont* font = fonts.get(size, weight);
  if (font) ImGui::PushFont(font);
  if (secondary) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
  ImGui::TextUnformatted(value.data(), value.data() + value.size());
  if (secondary) ImGui::PopStyleColor();
  if (font) ImGui::PopFont();
  frame.drew(std::string(value), {}, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

void Ui::caption_cell(std::string_view value) {
  const float start = ImGui::GetCursorPosX();
  ImGui::AlignTextToFramePadding();
  caption(value);
  ImGui::SameLine(start + kCaptionWidth);
}

void Ui::note(std::string_view value, bool secondary) {
  ImFont* font = fonts.get(kTextSize);
  if (font) ImGui::PushFont(font);
  if (secondary) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(value.data(), value.data() + value.size());
  ImGui::PopTextWrapPos();
  if (secondary) ImGui::PopStyleColor();
  if (font) ImGui::PopFont();
  frame.drew(std::string(value), {}, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

float Ui::pill_width(std::string_view label) const {
  return measure(fonts.get(kTextSize), label).x + 24.0f;
}

bool Ui::styled_button(std::string_view command, std::string_view label, ImU32 fill, ImU32 ink,
                       float height, bool bold, ImVec2 size) {
  ImFont* font = fonts.get(kTextSize, bold ? 600 : 400);
  const ImVec2 text_size = measure(font, label);
  const ImVec2 box{size.x > 0 ? size.x : text_size.x + 24.0f, size.y > 0 ? size.y : height};
  ImGui::PushID(command.data(), command.data() + command.size());
  const bool clicked = ImGui::InvisibleButton("##button", box);
  ImGui::PopID();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ImDrawList& list = *ImGui::GetWindowDrawList();
  if (fill) list.AddRectFilled(min, max, fill, 6.0f);
  overlay(list, min, max, 6.0f);
  const ImVec2 at{min.x + (box.x - text_size.x) / 2, min.y + (box.y - text_size.y) / 2};
  list.AddText(font, font ? font->FontSize : kTextSize, at, ink, label.data(),
               label.data() + label.size());
  frame.place(std::string(command));
  frame.drew(std::string(label), std::string(command), at, plus(at, text_size));
  if (clicked) frame.emit(std::string(command));
  return clicked;
}

bool Ui::pill(std::string_view command, std::string_view label, std::string_view icon) {
  if (icon.empty()) {
    return styled_button(command, label, ImGui::GetColorU32(ImGuiCol_Button),
                         ImGui::GetColorU32(ImGuiCol_Text), 30.0f, false);
  }
  const std::string shown = std::string(icon_glyph(icon)) + "  " + std::string(label);
  const bool clicked = styled_button(command, shown, ImGui::GetColorU32(ImGuiCol_Button),
                                     ImGui::GetColorU32(ImGuiCol_Text), 30.0f, false);
  // Tests and tooltips read the label alone.
  frame.drew(std::string(label), std::string(command), ImGui::GetItemRectMin(),
             ImGui::GetItemRectMax());
  return clicked;
}

bool Ui::primary(std::string_view command, std::string_view label) {
  return styled_button(command, label, kPrimaryFill, kWhite, 30.0f, true);
}

bool Ui::chip(std::string_view command, std::string_view label, bool selected) {
  const ImU32 fill = ImGui::GetColorU32(selected ? ImGuiCol_ButtonActive : ImGuiCol_FrameBg);
  return styled_button(command, label, fill, ImGui::GetColorU32(ImGuiCol_Text), 26.0f, selected);
}

bool Ui::icon_button(std::string_view command, std::string_view icon) {
  return styled_button(command, icon_glyph(icon), 0, ImGui::GetColorU32(ImGuiCol_Text), 29.0f,
                       false, {29.0f, 29.0f});
}

bool Ui::check(std::string_view command, std::string_view label, bool checked) {
  ImFont* font = fonts.get(kTextSize);
  const ImVec2 text_size = measure(font, label);
  constexpr float kBox = 16.0f;
  const ImVec2 size{kBox + 8.0f + text_size.x, std::max(kBox, text_size.y) + 4.0f};
  ImGui::PushID(command.data(), command.data() + command.size());
  const bool clicked = ImGui::InvisibleButton("##check", size);
  ImGui::PopID();
  const ImVec2 min = ImGui::GetItemRectMin();
  ImDrawList& list = *ImGui::GetWindowDrawList();
  const ImVec2 box_min{min.x, min.y + (size.y - kBox) / 2};
  const ImVec2 box_max = plus(box_min, {kBox, kBox});
  if (checked) {
    list.AddRectFilled(box_min, box_max, kPrimaryFill, 4.0f);
    list.AddText(font, font ? font->FontSize : kTextSize, {box_min.x + 3, box_min.y}, kWhite, "✓");
  } else {
    list.AddRect(box_min, box_max, ImGui::GetColorU32(ImGuiCol_Border), 4.0f, 0, 1.5f);
  }
  overlay(list, box_min, box_max, 4.0f);
  const ImVec2 at{min.x + kBox + 8.0f, min.y + (size.y - text_size.y) / 2};
  list.AddText(font, font ? font->FontSize : kTextSize, at, ImGui::GetColorU32(ImGuiCol_Text),
               label.data(), label.data() + label.size());
  frame.place(std::string(command));
  frame.drew(std::string(label), std::string(command), at, plus(at, text_size));
  if (clicked) frame.emit(std::string(command));
  return clicked;
}

bool Ui::menu_item(std::string_view command, std::string_view icon, std::string_view label,
                   bool selected) {
  ImFont* font = fonts.get(kTextSize);
  const float width = std::max(ImGui::GetContentRegionAvail().x, 120.0f);
  const ImVec2 size{width, 28.0f};
  ImGui::PushID(command.data(), command.data() + command.size());
  const bool clicked = ImGui::InvisibleButton("##item", size);
  ImGui::PopID();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ImDrawList& list = *ImGui::GetWindowDrawList();
  if (selected) list.AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_Header), 6.0f);
  overlay(list, min, max, 6.0f);
  const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
  const float size_px = font ? font->FontSize : kTextSize;
  const float y = min.y + (size.y - size_px) / 2;
  const auto glyph = icon_glyph(icon);
  list.AddText(font, size_px, {min.x + 8, y}, ink, glyph.data(), glyph.data() + glyph.size());
  const ImVec2 at{min.x + 32, y};
  list.AddText(font, size_px, at, ink, label.data(), label.data() + label.size());
  frame.place(std::string(command));
  frame.drew(std::string(label), std::string(command), at, plus(at, measure(font, label)));
  if (clicked) frame.emit(std::string(command));
  return clicked;
}

void Ui::choice_row(std::string_view caption, const std::vector<Choice>& choices,
                    std::size_t selected) {
  const float start = ImGui::GetCursorPosX() + kCaptionWidth;
  const float right = ImGui::GetWindowContentRegionMax().x;
  caption_cell(caption);
  float x = start;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const float width = pill_width(choices[i].label);
    if (i > 0) {
      if (x + width > right) {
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
    ImGui::Dummy({0, ImGui::GetFrameHeight()});
    return;
  }
  if (field->focus) {
    ImGui::SetKeyboardFocusHere();
    field->focus = false;
  }
  ImGui::SetNextItemWidth(width);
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
