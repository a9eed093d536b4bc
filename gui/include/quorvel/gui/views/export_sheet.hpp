#pragma once

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/fonts.hpp"
#include "quorvel/gui/views/frame.hpp"

namespace quorvel_gui::view {

// The "Export" sheet's summary: the format line, the folder with "Choose…", the planned files
// with their pager, the manifests, "Audio Settings" and the replace warning. The sheet frame
// draws the title, the option groups and the primary button around it.
void render_export_sheet(const Studio& studio, const Fonts& fonts, Frame& frame);

// The floating panel of the running export, 20 px from the left and 16 px from the bottom of
// the window, with its "Cancel" button until saving begins.
void render_export_progress(const ExportRun& run, const Fonts& fonts, Frame& frame);

}  // namespace quorvel_gui::view
