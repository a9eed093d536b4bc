/*
 * Keeps one colour table for dark mode and one for light, and picks between them by a flag. Other
 * helpers choose a colour for a script line from its speaker, its character or its state, always
 * out of the palette the caller passes in. apply_palette copies a table into Dear ImGui's global
 * style, so widgets drawn by ImGui itself match the nodes the views draw.
 */
#include "quorvel/gui/views/palette.hpp"

#include "quorvel/gui/model/display.hpp"

namespace quorvel_gui::view {

namespace {

ImVec4 vec(ImU32 colour) {
  return ImGui::ColorConvertU32ToFloat4(colour);
}

}  // namespace

// The table is a function-local static: it is built on the first call, and the returned reference
// stays valid until the program ends. Values are given by position, so a colour added or moved
// here must take the same place in the light table.
const Palette& dark_palette() {
  static const Palette palette{{0xF4F4F6, 0xC0C1C6,   0xA2A4AB,   0x68AFFF,   0x62DCAA,
                                0xFF514B, 0xFFBE66,   0x232326,   0x2B2B2E,   0x1D1D20,
                                0x323235, 0x273E5A,   0x3C3C40,   0x2B2C31,   0x1C1D20,
                                0x45454A, 0xFFFFFF12, 0xFFFFFF24, 0x05060A73, 0x70C8FF,
                                0xC3A2FF, 0xFFB47A,   0x72DACA,   0xFF99BE,   1}};
  return palette;
}

const Palette& light_palette() {
  static const Palette palette{{0x1D1D20, 0x585961,   0x71737B,   0x0068D8,   0x137C56,
                                0xF33835, 0xAF5900,   0xFFFFFF,   0xF7F7F9,   0xEFF0F3,
                                0xFFFFFF, 0xE6F1FF,   0xDEDFE3,   0xE4E6EC,   0xF6F7FA,
                                0xE9EAEE, 0x0000000D, 0x0000001B, 0x13182538, 0x0064BF,
                                0x7340BA, 0x9C500C,   0x006C68,   0xAF345D,   0}};
  return palette;
}

const Palette& palette(bool dark) {
  return dark ? dark_palette() : light_palette();
}

uint32_t speaker_color(const quorvel_core::Line& line, const Palette& palette) {
  return palette.speaker(speaker_slot(line));
}

// A colour found by character_rgb wins over the speaker colour. value_or evaluates its argument
// either way, so the speaker colour is worked out even when it is not used.
uint32_t character_color(const quorvel_core::Project& project, const quorvel_core::Line& line,
                         const Palette& palette) {
  return character_rgb(project, line).value_or(speaker_color(line, palette));
}

// The order of the tests sets the priority: a line with status "approved" whose changed() is true
// gets the warning colour, not the success one. A status not named here falls through to tertiary.
uint32_t line_status_color(const quorvel_core::Line& line, const Palette& palette) {
  if (line.changed() || line.status == "needs_rerecord") return palette.warning();
  if (line.status == "approved") return palette.success();
  if (line.status == "recorded") return palette.accent();
  return palette.tertiary();
}

// Needs a current ImGui context. The colours are copied, so a switch of palette shows in ImGui's
// own widgets only after another call; style slots not assigned here keep the values they had.
void apply_palette(const Palette& palette) {
  ImGuiStyle& style = ImGui::GetStyle();
  ImVec4* colours = style.Colors;
  colours[ImGuiCol_Text] = vec(rgb(palette.text()));
  colours[ImGuiCol_TextDisabled] = vec(rgb(palette.tertiary()));
  colours[ImGuiCol_WindowBg] = vec(rgb(palette.background()));
  // Alpha 0 leaves child windows unpainted, so whatever the parent drew beneath them shows
  // through.
  colours[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  colours[ImGuiCol_PopupBg] = vec(rgb(palette.raised()));
  colours[ImGuiCol_Border] = vec(rgb(palette.border()));
  colours[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  colours[ImGuiCol_FrameBg] = vec(rgb(palette.sunken()));
  colours[ImGuiCol_FrameBgHovered] = vec(rgb(palette.control()));
  colours[ImGuiCol_FrameBgActive] = vec(rgb(palette.control()));
  colours[ImGuiCol_MenuBarBg] = vec(rgb(palette.surface()));
  colours[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  colours[ImGuiCol_ScrollbarGrab] = vec(rgb(palette.control()));
  colours[ImGuiCol_ScrollbarGrabHovered] = vec(rgb(palette.tertiary()));
  colours[ImGuiCol_ScrollbarGrabActive] = vec(rgb(palette.secondary()));
  colours[ImGuiCol_Button] = vec(rgb(palette.control()));
  colours[ImGuiCol_ButtonHovered] = vec(rgb(palette.border()));
  colours[ImGuiCol_ButtonActive] = vec(rgb(palette.subtle_border()));
  colours[ImGuiCol_Header] = vec(rgb(palette.highlight()));
  colours[ImGuiCol_HeaderHovered] = vec(rgb(palette.control()));
  colours[ImGuiCol_HeaderActive] = vec(rgb(palette.highlight()));
  colours[ImGuiCol_Separator] = vec(rgb(palette.border()));
  colours[ImGuiCol_CheckMark] = vec(rgb(palette.accent()));
  colours[ImGuiCol_TextSelectedBg] = vec(rgb(palette.highlight()));
  style.WindowBorderSize = 0;
  style.FrameRounding = 6;
  style.PopupRounding = 6;
  style.ScrollbarRounding = 6;
}

}  // namespace quorvel_gui::view
