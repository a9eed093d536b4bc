#pragma once

#include <optional>
#include <string>

// Key presses as the window hands them to the model, and the map of plain keys that the Studio
// handles itself when no key binding took them.
namespace quorvel_gui {

struct Studio;

struct Mods {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool command = false;  // the Super key

  // Control and Super both count as the command modifier.
  bool cmd() const { return control || command; }
  bool any() const { return control || alt || shift || command; }
  bool operator==(const Mods&) const = default;
};

// One key going down: the key's name in lower case (a single character such as "j" or "=", or a
// named key: "space", "enter", "escape", "up", "down", "left", "right", "home", "end", "pageup",
// "pagedown", "delete", "backspace", "tab", "f1" to "f12"), the modifiers held, and whether it
// is the keyboard's auto-repeat of a held key.
struct KeyPress {
  std::string name;
  Mods mods;
  bool repeat = false;
};

// The command id of a key press in the Studio's present state, or nothing. `typing`: a text
// input, not the Studio itself, holds the keyboard. "quit" is the application's quit, which
// `quit_application` carries out.
std::optional<std::string> key_command(const Studio& studio, const KeyPress& key, bool typing);

// Before quitting: stops the running capture (a test recording is thrown away, any other saved).
// False when saving failed: the error is then in the banner and the application keeps running.
bool quit_application(Studio& studio);

}  // namespace quorvel_gui
