#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <imgui.h>

#include "quorvel/core/records.hpp"

// The window's colours: 25 words, one copy for the dark theme and one for the light one. Words
// 16 to 18 are 0xRRGGBBAA, the others 0xRRGGBB used opaque; word 24 is the dark flag. Screens
// name colours by role through the accessors.
namespace quorvel_gui::view {

struct Palette {
  std::array<uint32_t, 25> words;

  uint32_t text() const { return words[0]; }
  uint32_t secondary() const { return words[1]; }
  uint32_t tertiary() const { return words[2]; }
  uint32_t accent() const { return words[3]; }
  uint32_t success() const { return words[4]; }
  uint32_t danger() const { return words[5]; }
  uint32_t warning() const { return words[6]; }
  uint32_t background() const { return words[7]; }
  uint32_t surface() const { return words[8]; }
  uint32_t sunken() const { return words[9]; }
  uint32_t raised() const { return words[10]; }
  uint32_t highlight() const { return words[11]; }
  uint32_t border() const { return words[12]; }
  uint32_t subtle_border() const { return words[13]; }
  uint32_t alternate() const { return words[14]; }
  uint32_t control() const { return words[15]; }
  uint32_t hover_overlay() const { return words[16]; }    // RGBA
  uint32_t pressed_overlay() const { return words[17]; }  // RGBA
  uint32_t shadow() const { return words[18]; }           // RGBA
  uint32_t speaker(std::size_t slot) const { return words[19 + slot % 5]; }
  bool dark() const { return words[24] != 0; }
  // A colour that differs by theme outside the palette's words.
  uint32_t pick(uint32_t dark_rgb, uint32_t light_rgb) const {
    return dark() ? dark_rgb : light_rgb;
  }
};

const Palette& dark_palette();
const Palette& light_palette();
const Palette& palette(bool dark);

// ImGui colours from 0xRRGGBB (opaque) and 0xRRGGBBAA.
inline ImU32 rgb(uint32_t value) {
  return IM_COL32((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, 0xFF);
}
inline ImU32 rgba(uint32_t value) {
  return IM_COL32(value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// The colour of the line's character in the script list and the reader.
uint32_t speaker_color(const quorvel_core::Line& line, const Palette& palette);
// A character's own colour where its metadata sets one, else `speaker_color`.
uint32_t character_color(const quorvel_core::Project& project, const quorvel_core::Line& line,
                         const Palette& palette);
// Warning when the script changed since the take, else by status: needs_rerecord warning,
// approved success, recorded accent, anything else tertiary.
uint32_t line_status_color(const quorvel_core::Line& line, const Palette& palette);

// Gives ImGui's own widgets (windows, scroll bars, inputs, popups) the palette's colours.
void apply_palette(const Palette& palette);

}  // namespace quorvel_gui::view
