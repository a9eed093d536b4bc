#pragma once

#include <cstdint>
#include <string_view>

#include "quorvel/gui/views/kit.hpp"

// The colours and small pieces the settings panel and Audio Setup share.
namespace quorvel_gui::view::settings {

struct Colours {
  uint32_t panel, divider, selection, accent, text, secondary, tertiary, green, red, orange;
};

inline Colours colours(const Palette& palette) {
  return {palette.pick(0x2B2B2E, 0xF7F7F9), palette.pick(0x3C3C40, 0xDEDFE3),
          palette.pick(0x323235, 0xFFFFFF), palette.pick(0x68AFFF, 0x0068D8),
          palette.pick(0xF4F4F6, 0x1D1D20), palette.pick(0xC0C1C6, 0x585961),
          palette.pick(0xA2A4AB, 0x71737B), palette.pick(0x62DCAA, 0x137C56),
          palette.pick(0xFF514B, 0xF33835), palette.pick(0xFFBE66, 0xAF5900)};
}

inline constexpr uint32_t kAmber = 0xFFB841;

// A 1 px rule across its column.
inline Node rule(uint32_t rgb_value) {
  Node line = row(0);
  line.height(1).fill(rgb_value);
  return line;
}

// The rounded panel that holds rows of options or links.
inline Node panel_box(const Colours& colours) {
  Node box = column(0);
  box.padding(12, 0).rounded(8).fill(colours.panel);
  return box;
}

}  // namespace quorvel_gui::view::settings
