#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/keys.hpp"
#include "quorvel/gui/model/prefs.hpp"

// The menu actions, the key bindings that send them, and the menu bar built from them as data
// for the window to draw.
namespace quorvel_gui {

struct Studio;

// What an action asks of the application or the window rather than of the Studio.
enum class AppCall { None, Quit, CheckForUpdates, Minimize, Zoom, FullScreen };

// When an action may act.
enum class Guard {
  Studio,    // no sheet open and the inline row editor closed; otherwise dropped silently
  Settings,  // as Studio; failing that, the ElevenLabs settings while a voice sheet is idle
  Window,    // always: a call on the window
  App,       // always: a call on the application
};

struct MenuAction {
  std::string_view action;   // the short name the menus use, such as "NewProject"
  std::string_view name;     // "quorvel_menu::NewProject"
  std::string_view command;  // the command id it runs; empty for window and application calls
  // The keystroke bound to it ("ctrl-shift-e"), empty when none; `studio_only` bindings hold
  // only while the keyboard is not in a text input.
  std::string_view binding;
  Guard guard = Guard::Studio;
  bool studio_only = false;
  AppCall call = AppCall::None;
};

// Every action, root listeners first in their order, then the application-level ones.
std::span<const MenuAction> menu_actions();
// The action of this short name, or null.
const MenuAction* find_menu_action(std::string_view action);

// A parsed keystroke of the bindings' notation: modifier names "ctrl", "alt", "shift" and "cmd"
// (the Super key) joined by "-" before the key, as in "ctrl-shift-e" or "ctrl--".
struct Keystroke {
  Mods mods;
  std::string key;
};
Keystroke parse_keystroke(std::string_view text);
// The keystroke as a menu shows it: "Ctrl+Shift+E", "Ctrl+=", "F11".
std::string shortcut_text(std::string_view binding);

enum class EditRole { None, Undo, Redo, Cut, Copy, Paste, SelectAll };

struct MenuItem {
  enum class Kind { Separator, Submenu, Action };
  Kind kind = Kind::Action;
  std::string title;
  std::string_view action;  // of an action item
  EditRole role = EditRole::None;
  bool checked = false;
  bool disabled = false;
  std::vector<MenuItem> items;  // of a submenu
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
  bool disabled = false;
};

// What the menus depend on.
struct MenuInputs {
  bool episode = false;  // the podcast studio's current episode exists
  modes::Workspace studio = modes::Workspace::Dialogue;
  Appearance appearance = Appearance::System;

  bool operator==(const MenuInputs&) const = default;
};

// The menus in menu-bar order.
std::vector<Menu> build_app_menus(const MenuInputs& inputs);

// The installed menu bar and the inputs it was built for.
struct MenuBar {
  std::optional<MenuInputs> built_for;
  std::vector<Menu> menus;
};

MenuInputs menu_inputs(const Studio& studio);
// Rebuilds the menu bar when its inputs changed since it was built; true when it did.
bool refresh_menu_bar(Studio& studio);

// Runs an action chosen from a menu or by its binding through its guard; gives the call the
// window has to make.
AppCall run_menu_action(Studio& studio, std::string_view action);

struct KeyOutcome {
  bool handled = false;  // the press went no further: not to a text input, not to ImGui
  AppCall call = AppCall::None;
};

// A key press of the main window: the key bindings first, then the key map. A bound keystroke
// is taken even when its action's guard drops it, so it fires once or not at all. `typing`: a
// text input holds the keyboard.
KeyOutcome press_key(Studio& studio, const KeyPress& key, bool typing);

}  // namespace quorvel_gui
