#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "quorvel/gui/model/menus.hpp"
#include "quorvel/gui/views/frame.hpp"

namespace quorvel_gui::view {

// Draws the menus as the window's main menu bar, each action item with the keystroke bound to
// its action, and gives the action of the item chosen this frame. Menu titles are placed as
// "menu:{title}", items as their action.
std::optional<std::string_view> render_menu_bar(const std::vector<Menu>& menus, Frame& frame);

}  // namespace quorvel_gui::view
