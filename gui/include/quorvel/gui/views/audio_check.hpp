#pragma once

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/fonts.hpp"
#include "quorvel/gui/views/frame.hpp"

namespace quorvel_gui::view {

// The "Audio Check" sheet's content: the tabs with their counts, the progress while the job
// runs, a page of rows that open their line, the pager and the transcribe button.
void render_audio_check(const Studio& studio, const Fonts& fonts, Frame& frame);

}  // namespace quorvel_gui::view
