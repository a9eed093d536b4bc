/*
 * Handles the actions of the ElevenLabs sheet and runs the keyring and network work away from the
 * main thread. elevenlabs_command checks the sheet and the current job, then changes the state
 * directly or calls start_job. Each job remembers the state's generation, and apply_answer uses
 * its result only if reset_panel has not raised that number since. Because save_switch also resets
 * the panel, messages and input fields have to be set after it, and jobs started after it.
 */
#include <string>
#include <utility>

#include "quorvel/audio/speech.hpp"
#include "quorvel/gui/model/elevenlabs.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// The "eleven" commands of the ElevenLabs sheet and the keyring jobs they start.
namespace quorvel_gui {

using quorvel_core::fail;
using quorvel_core::Result;
using namespace elevenlabs;

namespace {

constexpr const char* kKeyringLocked =
    "Couldn’t access the ElevenLabs key in the keyring. Check that your login keyring is "
    "unlocked.";

// The message, and under it the innermost cause, which says what the keyring or the service
// answered (no key ever reaches an error).
void set_error(ElevenLabsState& state, const quorvel_core::Error& error) {
  state.status = Outcome{error.text(), true,
                         error.chain.size() > 1 ? error.chain.back() : std::string()};
}

void key_saved(Studio& studio) {
  auto& state = studio.elevenlabs;
  state.key_stored = kStored;
  state.key_input.reset();
  // The first saved key also turns the service on, but a switch the user has set to off stays off.
  // If writing the switch fails, the key is still stored, so the message covers both facts.
  if (state.switch_state == kNeverSaved && !save_switch(state, studio.app_support, true)) {
    state.status = Outcome{
        "Your key is in the keyring. The switch couldn’t be saved. Turn on ElevenLabs when you "
        "reopen the app.",
        true};
    return;
  }
  state.status = Outcome{"API key saved on this computer.", false};
}

void apply_answer(Studio& studio, uint8_t kind, uint64_t generation, Result<bool> answer) {
  auto& state = studio.elevenlabs;
  // An answer from before a reset must not touch the panel, not even its job marker, which may
  // belong to a newer job.
  if (generation != state.generation) return;
  state.job = kIdle;
  if (!answer) return set_error(state, answer.error());
  switch (kind) {
    case kSave:
      return key_saved(studio);
    case kVerify:
      state.status = Outcome{"Connected. ElevenLabs voice access confirmed.", false};
      return;
    default:
      // Lookup and removal share this branch: the answer says whether the keyring now holds a key.
      state.key_stored = *answer ? kStored : kNoKey;
      // The input field is no longer needed once a key is available from either source.
      if (state.key_stored == kStored || state.env_key) state.key_input.reset();
      if (kind == kRemove) state.status = Outcome{"API key removed from the keyring.", false};
      return;
  }
}

// Runs `job` on a worker; its answer is applied on the main thread unless a reset came first.
template <class Job>
void start_job(Studio& studio, uint8_t kind, Job job) {
  // The job needs shared ownership of the studio; if none can be obtained, nothing starts and the
  // state is unchanged.
  auto owner = studio.weak_from_this().lock();
  if (!owner) return;
  auto& state = studio.elevenlabs;
  state.job = kind;
  state.status.reset();
  // Taken at the start: a job begun at generation 4 is ignored if a cancel has raised it to 5
  // before the answer arrives.
  const uint64_t generation = state.generation;
  run_job<Studio, bool>(studio.services.executor, owner, std::move(job),
                        [kind, generation](Studio& alive, Result<bool> answer) {
                          apply_answer(alive, kind, generation, std::move(answer));
                        });
}

void show_key_input(ElevenLabsState& state, bool focus) {
  state.key_input = std::make_shared<KeyField>();
  state.key_input->focus = focus;
}

// Back to the sheet the user came from; a voice sheet opened for setup then uses ElevenLabs.
quorvel_core::Status leave(Studio& studio, bool to_settings) {
  auto& state = studio.elevenlabs;
  reset_panel(state);
  // No return sheet means the user came from Session. Going back opens it again, while closing
  // clears the sheet.
  if (!state.return_to) {
    if (to_settings) return studio.open_sheet("Session");
    studio.sheet.clear();
    return {};
  }
  if (auto opened = studio.open_sheet(*state.return_to); !opened) return opened;
  // The provider is switched only after setup and only if the service is on with a key at hand;
  // otherwise the voice sheet keeps its choice.
  if (state.opened_for_setup && state.effective_on() &&
      (state.key_stored == kStored || state.env_key)) {
    if (auto chosen = voice_command(studio, "provider", "elevenlabs"); !chosen) {
      set_error(state, chosen.error());
    }
  }
  return {};
}

}  // namespace

// Only a yes or no leaves the worker; the key itself is wiped there as soon as its presence is
// known.
void load_elevenlabs_key_status(Studio& studio) {
  start_job(studio, kLookup, [&keys = studio.services.keys]() -> Result<bool> {
    auto stored = keys.read();
    if (!stored) return fail(std::move(stored.error()).context(kKeyringLocked));
    const bool found = stored->has_value();
    if (found) wipe_text(**stored);
    return found;
  });
}

// Actions that do not fit the current state are ignored and still return success. Errors the user
// should see in the panel go through set_error instead of the return value.
Status elevenlabs_command(Studio& studio, std::string_view action) {
  auto& state = studio.elevenlabs;
  // A running save or removal blocks even closing, because a reset would discard its answer and
  // leave key_stored out of date.
  if (state.job == kSave || state.job == kRemove) return {};
  KeyStore& keys = studio.services.keys;

  if (action == "open" || action == "setup") {
    if (studio.sheet != "Session" && !voice_sheet_idle(studio)) return {};
    reset_panel(state);
    state.opened_for_setup = action == "setup";
    // The current sheet is noted before open_sheet replaces it, so leave can return there.
    state.return_to =
        studio.sheet == "Session" ? std::nullopt : std::optional<std::string>(studio.sheet);
    if (auto opened = studio.open_sheet("ElevenLabs"); !opened) return opened;
    // The field appears before the lookup ends; apply_answer takes it away again if a key is
    // found.
    if (state.effective_on() && !state.env_key) show_key_input(state, false);
    load_elevenlabs_key_status(studio);
    return {};
  }

  if (studio.sheet != "ElevenLabs") return {};
  // Leaving comes before the lookup check, so a slow keyring does not hold the user in the sheet.
  if (action == "general" || action == "close") return leave(studio, action == "general");
  if (state.job == kLookup) return {};

  if (action == "get-key") return studio.services.launcher.open(kKeysPage);
  if (action == "toggle") {
    if (auto saved = save_switch(state, studio.app_support, !state.effective_on()); !saved) {
      set_error(state, saved.error());
    } else if (state.effective_on() && !state.env_key && state.key_stored != kStored) {
      show_key_input(state, true);
    }
    return {};
  }
  if (action == "edit") {
    reset_panel(state);
    show_key_input(state, true);
    return {};
  }
  if (action == "cancel") {
    reset_panel(state);
    return {};
  }
  if (action == "forget") {
    reset_panel(state);
    state.confirm_remove = true;
    return {};
  }
  if (action == "remove") {
    // Removal takes two steps: "forget" sets the flag and "remove" acts on it. A reset in between
    // cancels the request.
    if (!state.confirm_remove) return {};
    // The switch goes off first, so the service stays off even if the keyring refuses the removal.
    // This also resets the panel, which must happen before start_job records the generation.
    if (auto saved = save_switch(state, studio.app_support, false); !saved) {
      set_error(state, saved.error());
      return {};
    }
    start_job(studio, kRemove, [&keys]() -> Result<bool> {
      if (auto removed = keys.remove(); !removed) {
        return fail(std::move(removed.error()).context(kKeyringLocked));
      }
      // False tells apply_answer that no key is left.
      return false;
    });
    return {};
  }
  if (action == "save") {
    if (!state.effective_on() || !state.key_input) return {};
    auto key = quorvel_audio::voice::validate_elevenlabs_key(state.key_input->text());
    if (!key) {
      set_error(state, key.error());
      return {};
    }
    Secret trimmed(*key);
    wipe_text(*key);
    // The job has its own copy of the key, so it does not depend on the input field. The key store
    // is captured by reference and must outlive the job.
    start_job(studio, kSave, [&keys, trimmed]() -> Result<bool> {
      if (auto saved = keys.save(trimmed.text()); !saved) {
        return fail(std::move(saved.error())
                        .context("Couldn’t save this key. Check that your login keyring is "
                                 "unlocked."));
      }
      return true;
    });
    return {};
  }
  if (action == "check") {
    // The check waits until the input field is closed and no other job is running.
    if (!state.effective_on() || state.key_input || state.job != kIdle) return {};
    start_job(studio, kVerify, [&keys]() -> Result<bool> {
      // Goes through the normal key choice, so it tests the environment key if the keyring is
      // empty.
      auto key = resolve_key(keys);
      if (!key) return fail(std::move(key.error()));
      if (auto checked = quorvel_audio::voice::check_elevenlabs_voices(key->text()); !checked) {
        return fail(std::move(checked.error()));
      }
      return true;
    });
    return {};
  }
  return unknown_command("eleven");
}

}  // namespace quorvel_gui
