#pragma once

#include "quorvel/gui/model/session.hpp"
#include "quorvel/gui/views/fonts.hpp"
#include "quorvel/gui/views/frame.hpp"

namespace quorvel_gui::view {

// The floating panel of the running export, 20 px from the left and 16 px from the bottom of
// the window, with its "Cancel" button until saving begins.
void render_export_progress(const ExportRun& run, const Fonts& fonts, Frame& frame);

}  // namespace quorvel_gui::view
