#pragma once

#include <array>

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/fonts.hpp"
#include "quorvel/gui/views/frame.hpp"
#include "quorvel/gui/views/kit.hpp"

// The settings sheets: the tab strip above "Session" and "ElevenLabs", the "General" panel with
// the studio switch, the options and the links to the other setting sheets, and the body of
// Audio Setup (devices, channel, sound check, format line).
namespace quorvel_gui::view {

namespace settings {

// The strip of the "General" and "ElevenLabs" tabs; the one of the open sheet is highlighted.
void sidebar(const Kit& kit, Node& parent, const Studio& studio);
// Three equal buttons "workspace:…" in the order given; the current studio's is highlighted.
void studio_switch(const Kit& kit, Node& parent, const std::array<modes::Workspace, 3>& order,
                   const Studio& studio);

}  // namespace settings

// The tab strip alone, drawn above the "ElevenLabs" sheet.
void render_settings_tabs(const Studio& studio, const Fonts& fonts, Frame& frame);
// The "Session" sheet: the tab strip and the "General" panel.
void render_settings(const Studio& studio, const Fonts& fonts, Frame& frame);
// Audio Setup's devices, channel and sound check, and the format line with "Refresh Devices".
void render_audio_setup(const Studio& studio, const Fonts& fonts, Frame& frame);

}  // namespace quorvel_gui::view
