#pragma once

#include <vector>

#include "quorvel/gui/model/main_window.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/fonts.hpp"
#include "quorvel/gui/views/frame.hpp"
#include "quorvel/gui/views/kit.hpp"

namespace quorvel_gui::view {

inline constexpr float kTopBarHeight = 60;

// The window's colours beside the palette's words: bars and panels, borders, muted text.
inline uint32_t bar_colour(const Kit& kit) {
  return kit.palette.pick(0x2B2B2E, 0xF7F7F9);
}
inline uint32_t border_colour(const Kit& kit) {
  return kit.palette.pick(0x3C3C40, 0xDEDFE3);
}
inline uint32_t muted(const Kit& kit) {
  return kit.palette.pick(0xA2A4AB, 0x71737B);
}

// The main window: the top bar, the navigator and the stage, the transcript pane, the tour, the
// open sheet and the status banner. What the user chose comes back as command ids in `frame`;
// the Studio changes only in its caches (the track rows' peaks) and what the waveform's pointer
// hands it.
void render_main_window(Studio& studio, const Fonts& fonts, Frame& frame);

// The in-window top bar of the toolbar's items: the sidebar and the project ("File"), the
// transport, the clock and the line position, search, the reading view, import, export,
// settings and, last, the More menu's opener (a child without a command: the window makes it a
// button of its own). A disabled item draws dimmed and runs nothing.
Node top_bar(const Kit& kit, const Studio& studio, float width);
// Whether the More menu is available (not while recording, a sheet is open or an edit pends).
bool more_menu_enabled(const Studio& studio);

// The status banner of `render_status`, 14 px above the bottom and 20 px from the left of the
// window, at most 790 px wide; nothing when there is none.
void draw_banner(const Kit& kit, const Studio& studio);

// The pop-up menus asked for this frame: the top bar's "more" button, a right click on a row.
struct MenuRequests {
  bool more = false;
  bool line = false;
};

// The More menu and the selected line's menu as ImGui popups, opened at the pointer when asked
// for. Choosing an entry runs its command and closes the menu.
void draw_popover_menus(const Kit& kit, const Studio& studio, const MenuRequests& requests);

// A menu's entries as a popup's rows: titles, separators, the check mark; disabled entries
// draw dimmed and run nothing.
Node menu_rows(const Kit& kit, const std::vector<MenuEntry>& entries);

}  // namespace quorvel_gui::view
