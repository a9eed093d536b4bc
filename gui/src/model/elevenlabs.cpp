/*
 * Keeps the ElevenLabs key text and the on/off setting, and decides which key is used. Secret and
 * KeyField overwrite their old contents before taking new text. settings_new builds the state from
 * the environment and the saved preference, and save_switch writes a change to disk before the
 * state follows. resolve_key asks the keyring first and turns to the environment only if nothing
 * is stored there.
 */
#include "quorvel/gui/model/elevenlabs.hpp"

#include <string.h>

#include <algorithm>
#include <cstdlib>

#include "quorvel/audio/speech.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/unicode.hpp"
#include "quorvel/gui/model/seams.hpp"

namespace quorvel_gui::elevenlabs {

using quorvel_core::fail;

Secret& Secret::operator=(const Secret& other) {
  // assign wipes the destination first, so copying a Secret onto itself would erase the text
  // before it is read.
  if (this != &other) assign(other.text_);
  return *this;
}

void Secret::assign(std::string_view text) {
  wipe();
  text_.assign(text);
}

void Secret::wipe() {
  wipe_text(text_);
}

std::string_view KeyField::text() const {
  // The last byte is reserved as a terminator, so text ends at the first NUL or one short of the
  // buffer.
  return std::string_view(buffer_.data(), ::strnlen(buffer_.data(), buffer_.size() - 1));
}

void KeyField::assign(std::string_view text) {
  wipe();
  // Longer text is cut to leave that byte. copy writes no terminator; the zeros from wipe supply
  // it.
  text.copy(buffer_.data(), std::min(text.size(), buffer_.size() - 1));
}

void KeyField::wipe() {
  // Unlike a plain memset, explicit_bzero is not dropped by the compiler when the buffer is not
  // read again.
  explicit_bzero(buffer_.data(), buffer_.size());
}

void wipe_text(std::string& text) {
  // The whole buffer, not only the characters in use: a shorter text may have replaced a key.
  text.resize(text.capacity());
  explicit_bzero(text.data(), text.size());
  text.clear();
}

bool ElevenLabsState::effective_on() const {
  // Until a choice is saved, a key in the environment is enough to turn the service on. A saved
  // choice overrides that.
  return switch_state == kNeverSaved ? env_key : switch_state == kOn;
}

quorvel_core::Status ElevenLabsState::ready() const {
  if (!effective_on()) return fail("Turn on ElevenLabs in Settings or choose another voice.");
  if (!env_key && key_stored == kNoKey) return fail("Add your ElevenLabs API key in Settings.");
  return {};
}

ElevenLabsState settings_new(const std::filesystem::path& app_support) {
  ElevenLabsState state;
  const char* env = std::getenv("ELEVENLABS_API_KEY");
  // A variable that is set but empty counts as no key.
  state.env_key = env && *env;
  auto preference = quorvel_audio::voice::elevenlabs_preference(app_support);
  // A preference that cannot be read means off; one that was never saved leaves the state's
  // initial value.
  if (!preference) {
    state.switch_state = kOff;
  } else if (*preference) {
    state.switch_state = **preference ? kOn : kOff;
  }
  return state;
}

void reset_panel(ElevenLabsState& state) {
  // Jobs already running are not stopped. The new number makes their answers stale, so they are
  // dropped on arrival.
  ++state.generation;
  state.key_input.reset();
  state.confirm_remove = false;
  state.status.reset();
  state.job = kIdle;
}

quorvel_core::Status save_switch(ElevenLabsState& state, const std::filesystem::path& app_support,
                                 bool on) {
  // On a failed write the switch and the open panel stay as they were.
  if (auto written = quorvel_core::atomic(app_support / "elevenlabs", on ? "on" : "off");
      !written) {
    return fail(std::move(written.error())
                    .context("Couldn’t save the ElevenLabs setting on this computer."));
  }
  state.switch_state = on ? kOn : kOff;
  reset_panel(state);
  return {};
}

namespace {

quorvel_core::Result<Secret> validated(std::string_view text) {
  auto key = quorvel_audio::voice::validate_elevenlabs_key(text);
  if (!key) return fail(std::move(key.error()));
  Secret secret(*key);
  wipe_text(*key);
  return secret;
}

bool valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto point = quorvel_core::unicode::decode(bytes, at);
    // A zero length must end the loop, since the position would never advance.
    if (!point.valid || point.length == 0) return false;
    at += point.length;
  }
  return true;
}

}  // namespace

quorvel_core::Result<Secret> resolve_key(KeyStore& keys) {
  if (auto access = quorvel_audio::voice::check_elevenlabs_access(); !access) {
    return fail(std::move(access.error()));
  }
  auto stored = keys.read();
  if (!stored) {
    return fail(std::move(stored.error())
                    .context("Couldn’t access the ElevenLabs key in the keyring. Check that your "
                             "login keyring is unlocked."));
  }
  if (*stored) {
    Secret found(**stored);
    // The Secret already holds its own copy, so the plain string from the keyring can be cleared.
    wipe_text(**stored);
    // A stored key is final: a broken one never falls back to the environment.
    if (!valid_utf8(found.text())) return fail("Replace the unreadable ElevenLabs key in Settings");
    return validated(found.text());
  }
  const char* env = std::getenv("ELEVENLABS_API_KEY");
  if (!env || !valid_utf8(env)) return fail("Add your ElevenLabs API key in Settings.");
  return validated(env);
}

}  // namespace quorvel_gui::elevenlabs
