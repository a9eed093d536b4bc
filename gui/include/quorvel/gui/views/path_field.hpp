#pragma once

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/fonts.hpp"
#include "quorvel/gui/views/frame.hpp"

namespace quorvel_gui::view {

// The path field shown in place of a file chooser when no chooser program could be shown: the
// chooser's title, the path being typed (edited in place), and its two buttons. Draws nothing
// unless a chooser waits for a typed path.
void render_path_field(const Studio& studio, const Fonts& fonts, Frame& frame);

}  // namespace quorvel_gui::view
