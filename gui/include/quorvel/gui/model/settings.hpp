#pragma once

#include <optional>
#include <string_view>

#include "quorvel/core/error.hpp"
#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/prefs.hpp"

// The settings panel's model: the studio switch and the appearance choice. The panel itself
// only emits "workspace:{}" and "appearance:{}"; these carry them out.
namespace quorvel_gui {

struct Studio;

namespace settings {

// The studio whose command id ("workspace:dialogue", ...) names `name`; none for any other text.
std::optional<modes::Workspace> studio_named(std::string_view name);

// The command id of a studio.
const char* studio_command(modes::Workspace workspace);

// Goes to `workspace`: playback stops, the podcast studio keeps the script line it was entered
// from, the reading view and navigator follow the studio, the search is cleared and any sheet
// but "Welcome" closes. Choosing the current studio does the same except for the lines.
void switch_workspace(Studio& studio, modes::Workspace workspace);

// Saves "system", "light" or "dark" to the "appearance" file and uses it; a failed write
// changes nothing.
quorvel_core::Status save_appearance(Studio& studio, std::string_view text);

}  // namespace settings

// Whether the window draws in its dark theme: the chosen appearance, or for System the desktop's
// colour-scheme preference as last read.
bool dark_theme(const Studio& studio);

}  // namespace quorvel_gui
