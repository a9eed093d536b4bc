#pragma once

#include <functional>
#include <optional>

#include "quorvel/gui/model/keys.hpp"

struct SDL_KeyboardEvent;
union SDL_Event;

namespace quorvel_gui::platform {

// The key press of one SDL key-down event, or nothing for a key the key map has no name for
// (a modifier alone, a key of another script).
std::optional<KeyPress> key_press(const SDL_KeyboardEvent& event);

// Hands each key-down event to the handler as it arrives: ImGui reads key state once a frame,
// so a press and release inside one frame would be lost to it. A press the handler takes goes
// no further, and neither does the text it types.
class KeyRouter {
 public:
  // Given a key press and whether a text input holds the keyboard; true when it took the press.
  using Handler = std::function<bool(const KeyPress& key, bool typing)>;
  void set_handler(Handler handler) { handler_ = std::move(handler); }
  // True when `event` must not reach ImGui.
  bool take(const SDL_Event& event, bool typing);

 private:
  Handler handler_;
  bool drop_text_ = false;
};

}  // namespace quorvel_gui::platform
