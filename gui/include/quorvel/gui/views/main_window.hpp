#pragma once

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/fonts.hpp"
#include "quorvel/gui/views/frame.hpp"

namespace quorvel_gui::view {

// The main window's frame: the project, its visible lines and the open sheet's title. Reads the
// Studio only; what the user chose comes back as command ids in `frame`.
void render_main_window(const Studio& studio, const Fonts& fonts, Frame& frame);

}  // namespace quorvel_gui::view
