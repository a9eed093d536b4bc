/*
 * Checks how SDL events become named key presses and which events are kept from ImGui. The router
 * answers true for an event it has taken. It carries state from one call to the next, because a
 * text event is judged by the key press before it, so the order of the calls matters.
 */
#include "quorvel/gui/platform/keys.hpp"

#include <SDL.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel_gui::platform {
namespace {

SDL_Event key_down(SDL_Keycode code, Uint16 mod = KMOD_NONE, bool repeat = false) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = code;
  event.key.keysym.mod = mod;
  event.key.repeat = repeat ? 1 : 0;
  return event;
}

SDL_Event text(const char* typed) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // The event holds a fixed array, so longer text would be cut to fit and still end in a null.
  SDL_strlcpy(event.text.text, typed, sizeof event.text.text);
  return event;
}

TEST(KeyPress, NamesTheKeyAndItsModifiers) {
  struct Case {
    SDL_Keycode code;
    Uint16 mod;
    const char* name;
  };
  // Return and the keypad's Enter share one name, so a shortcut need not tell them apart.
  for (const auto& [code, mod, name] : std::vector<Case>{{SDLK_j, KMOD_NONE, "j"},
                                                         {SDLK_SPACE, KMOD_NONE, "space"},
                                                         {SDLK_RETURN, KMOD_NONE, "enter"},
                                                         {SDLK_KP_ENTER, KMOD_NONE, "enter"},
                                                         {SDLK_DOWN, KMOD_LALT, "down"},
                                                         {SDLK_EQUALS, KMOD_LCTRL, "="},
                                                         {SDLK_MINUS, KMOD_RCTRL, "-"},
                                                         {SDLK_3, KMOD_NONE, "3"},
                                                         {SDLK_PAGEDOWN, KMOD_NONE, "pagedown"},
                                                         {SDLK_F11, KMOD_NONE, "f11"}}) {
    const auto key = key_press(key_down(code, mod).key);
    ASSERT_TRUE(key) << name;
    EXPECT_EQ(key->name, name);
    // KMOD_CTRL covers the bits of both sides: KMOD_RCTRL on the minus key must read as control
    // just as KMOD_LCTRL does on the equals key.
    EXPECT_EQ(key->mods.control, (mod & KMOD_CTRL) != 0) << name;
    EXPECT_EQ(key->mods.alt, (mod & KMOD_ALT) != 0) << name;
    EXPECT_FALSE(key->repeat);
  }
  const auto held = key_press(key_down(SDLK_e, KMOD_LSHIFT | KMOD_LGUI, true).key);
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->mods.shift && held->mods.command && held->repeat);
  // Control is not held here, so `cmd()` must also accept the GUI key.
  EXPECT_TRUE(held->mods.cmd());
  // A modifier alone is no key of the map.
  EXPECT_FALSE(key_press(key_down(SDLK_LCTRL, KMOD_LCTRL).key));
}

TEST(KeyRouter, EachPressIsHandedOverOnceAndATakenPressTypesNothing) {
  std::vector<std::string> handed;
  KeyRouter router;
  // The handler's answer decides whether the press is taken: here only "j", and only while no text
  // input holds the keyboard.
  router.set_handler([&](const KeyPress& key, bool typing) {
    handed.push_back(key.name + (typing ? " typing" : ""));
    return !typing && key.name == "j";
  });
  // Fifty presses inside one frame: each one arrives, and their text never reaches ImGui.
  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(router.take(key_down(SDLK_j), false));
    EXPECT_TRUE(router.take(text("j"), false));
  }
  // A hundred events went in, but the handler hears only of the fifty key presses, not of their
  // text.
  EXPECT_EQ(handed.size(), 50u);
  // A text input that holds the keyboard gets the key and its character.
  EXPECT_FALSE(router.take(key_down(SDLK_j), true));
  EXPECT_FALSE(router.take(text("j"), true));
  EXPECT_EQ(handed.back(), "j typing");
  // A key the handler leaves alone, and text from a key that was not taken, reach ImGui.
  EXPECT_FALSE(router.take(key_down(SDLK_k), false));
  EXPECT_FALSE(router.take(text("k"), false));
  // After this taken "j" comes a Shift press that is not taken, so the "K" that follows passes
  // through instead of being swallowed on account of the "j".
  EXPECT_TRUE(router.take(key_down(SDLK_j), false));
  EXPECT_FALSE(router.take(key_down(SDLK_LSHIFT, KMOD_LSHIFT), false));
  EXPECT_FALSE(router.take(text("K"), false));
  SDL_Event up{};
  up.type = SDL_KEYUP;
  EXPECT_FALSE(router.take(up, false));
}

}  // namespace
}  // namespace quorvel_gui::platform
