#pragma once

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/fonts.hpp"
#include "quorvel/gui/views/frame.hpp"

namespace quorvel_gui::view {

// The "Connect Agent" sheet's content: the Codex connection with its access chips, the manual
// setup for other clients, and the skill.
void render_connect_agent(const Studio& studio, const Fonts& fonts, Frame& frame);

// The project folder as the sheet shows it: "~/{}" inside the home folder, else in full.
std::string agent_folder_text(const std::filesystem::path& root, const char* home);

}  // namespace quorvel_gui::view
