#pragma once

#include <imgui.h>

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/kit.hpp"
#include "quorvel/gui/views/main_window.hpp"

// The audiobook reader's stage: a header bar, one passage as a page to read from (scrolled on
// the reader's scroll handle), the take bar, the level strip and the waveform of the take.
namespace quorvel_gui::view {

inline constexpr float kReaderHeaderHeight = 45;
inline constexpr float kTakeBarHeight = 30;
inline constexpr float kReaderPageWidth = 700;

// The header: the chapter, the scroll toggle, the recording hints and the page tools.
Node reader_header(const Kit& kit, const Studio& studio);
// The page's content column for the selected passage (the first item autoscroll measures).
Node reader_page(const Kit& kit, const Studio& studio, const quorvel_core::Line& line);
// The take bar of the active take: the take menu's opener, chips, figures and the edit tools.
Node take_bar(const Kit& kit, const quorvel_core::Take& take);

// The whole reader into the rectangle at `min` of `size`; the take button asks for the take menu
// in `requests`. A wheel or a drag on the page during a live take emits "reader:manual".
void draw_reader(const Kit& kit, Studio& studio, ImVec2 min, ImVec2 size, MenuRequests& requests);

}  // namespace quorvel_gui::view
