#pragma once

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/fonts.hpp"
#include "quorvel/gui/views/frame.hpp"

namespace quorvel_gui::view {

// The open sheet: a card with its title, a close button ("close") and the sheet's fields and
// buttons, over a dimmed window that keeps clicks from what lies behind. It is an ordinary
// window, not a modal popup, so the windows drawn after it (the status banner) stay above it.
// Draws nothing when no sheet is open.
void render_sheet(const Studio& studio, const Fonts& fonts, Frame& frame);

// The title a sheet's card shows: the line sheets read "New Passage" and "Edit Passage" in the
// audiobook studio.
std::string sheet_heading(const Studio& studio);

}  // namespace quorvel_gui::view
