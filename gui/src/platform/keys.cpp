/*
 * Turns SDL key events into named key presses and offers them to a handler before the rest of the
 * interface sees them. KeyRouter::take answers true when an event is used up, and the window then
 * keeps it from ImGui. A claimed press also swallows the text SDL sends after it, so a shortcut
 * does not type its letter.
 */
#include "quorvel/gui/platform/keys.hpp"

#include <SDL.h>

#include <string>

namespace quorvel_gui::platform {

namespace {

std::optional<std::string> key_name(SDL_Keycode code) {
  switch (code) {
    case SDLK_SPACE:
      return "space";
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return "enter";
    case SDLK_ESCAPE:
      return "escape";
    case SDLK_UP:
      return "up";
    case SDLK_DOWN:
      return "down";
    case SDLK_LEFT:
      return "left";
    case SDLK_RIGHT:
      return "right";
    case SDLK_HOME:
      return "home";
    case SDLK_END:
      return "end";
    case SDLK_PAGEUP:
      return "pageup";
    case SDLK_PAGEDOWN:
      return "pagedown";
    case SDLK_DELETE:
      return "delete";
    case SDLK_BACKSPACE:
      return "backspace";
    case SDLK_TAB:
      return "tab";
    case SDLK_KP_PLUS:
      return "+";
    case SDLK_KP_MINUS:
      return "-";
    default:
      break;
  }
  // The codes F1 to F12 are consecutive: F5 lies 4 above F1 and gives "f5".
  if (code >= SDLK_F1 && code <= SDLK_F12) return "f" + std::to_string(code - SDLK_F1 + 1);
  // Printable keys are their character on the user's layout.
  if (code > ' ' && code < 0x7f) {
    char c = static_cast<char>(code);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::string(1, c);
  }
  return std::nullopt;
}

}  // namespace

std::optional<KeyPress> key_press(const SDL_KeyboardEvent& event) {
  auto name = key_name(event.keysym.sym);
  // Keys without a name, such as Shift pressed alone, yield no press and go on to ImGui.
  if (!name) return std::nullopt;
  // The KMOD masks cover the left and the right key alike.
  const Uint16 mod = event.keysym.mod;
  KeyPress key;
  key.name = std::move(*name);
  key.mods.control = (mod & KMOD_CTRL) != 0;
  key.mods.alt = (mod & KMOD_ALT) != 0;
  key.mods.shift = (mod & KMOD_SHIFT) != 0;
  key.mods.command = (mod & KMOD_GUI) != 0;
  key.repeat = event.repeat != 0;
  return key;
}

bool KeyRouter::take(const SDL_Event& event, bool typing) {
  if (event.type == SDL_TEXTINPUT && drop_text_) {
    drop_text_ = false;
    return true;
  }
  if (event.type != SDL_KEYDOWN) return false;
  // A claimed key that makes no text, such as F5, leaves the flag set; without this reset the next
  // typed character would be lost.
  drop_text_ = false;
  const auto key = key_press(event.key);
  if (!key || !handler_ || !handler_(*key, typing)) return false;
  drop_text_ = true;
  return true;
}

}  // namespace quorvel_gui::platform
