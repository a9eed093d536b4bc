/*
 * Draws the main menu bar from a list of menus and returns the action chosen in this frame, or
 * nothing. Submenus are handled by recursion, with the choice carried back through one shared
 * optional.
 */
#include "quorvel/gui/views/menu_bar.hpp"

#include <string>

namespace quorvel_gui::view {

namespace {

void draw_items(const std::vector<MenuItem>& items, Frame& frame,
                std::optional<std::string_view>& chosen) {
  for (const auto& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::Separator:
        ImGui::Separator();
        break;
      case MenuItem::Kind::Submenu: {
        const bool open = ImGui::BeginMenu(item.title.c_str());
        frame.place("menu:" + item.title);
        if (open) {
          draw_items(item.items, frame, chosen);
          ImGui::EndMenu();
        }
        break;
      }
      case MenuItem::Kind::Action: {
        const MenuAction* action = find_menu_action(item.action);
        // An action that is not found gets no shortcut text, and the item is then drawn without
        // one.
        const std::string shortcut = action ? shortcut_text(action->binding) : std::string();
        // The action serves as the ImGui ID, so items with equal titles stay distinct.
        ImGui::PushID(item.action.data(), item.action.data() + item.action.size());
        const bool clicked =
            ImGui::MenuItem(item.title.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(),
                            item.checked, !item.disabled);
        ImGui::PopID();
        frame.place(std::string(item.action));
        if (clicked && !item.disabled) chosen = item.action;
        break;
      }
    }
  }
}

}  // namespace

std::optional<std::string_view> render_menu_bar(const std::vector<Menu>& menus, Frame& frame) {
  std::optional<std::string_view> chosen;
  if (!ImGui::BeginMainMenuBar()) return chosen;
  for (const auto& menu : menus) {
    // EndMenu may be called just when BeginMenu returned true, hence the stored flag.
    const bool open = ImGui::BeginMenu(menu.title.c_str(), !menu.disabled);
    frame.place("menu:" + menu.title);
    if (open) {
      draw_items(menu.items, frame, chosen);
      ImGui::EndMenu();
    }
  }
  ImGui::EndMainMenuBar();
  return chosen;
}

}  // namespace quorvel_gui::view
