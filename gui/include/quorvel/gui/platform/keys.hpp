#pragma once

#include <optional>

#include "quorvel/gui/model/keys.hpp"

struct SDL_KeyboardEvent;

namespace quorvel_gui::platform {

// The key press of one SDL key-down event, or nothing for a key the key map has no name for
// (a modifier alone, a key of another script).
std::optional<KeyPress> key_press(const SDL_KeyboardEvent& event);

}  // namespace quorvel_gui::platform
