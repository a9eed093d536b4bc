#pragma once

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/fonts.hpp"
#include "quorvel/gui/views/frame.hpp"
#include "quorvel/gui/views/kit.hpp"

// The two sheets drawn as the whole window instead of a card: "Welcome" and "Microphone".
namespace quorvel_gui::view {

// Whether the open sheet is one of them; the main window then shows nothing else.
bool whole_window_sheet(const Studio& studio);

// The logo, the studio switch, the chosen studio's tips and the ways on.
Node welcome_screen(const Kit& kit, const Studio& studio);
// The microphone's state, what it means and the ways on.
Node microphone_screen(const Kit& kit, const Studio& studio);

// The open whole-window sheet over the main window: its content centred on the window's
// background, the top 60 px left free for dragging the window. Nothing for any other sheet.
void render_whole_window_sheet(const Studio& studio, const Fonts& fonts, Frame& frame);

}  // namespace quorvel_gui::view
