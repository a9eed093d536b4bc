/*
 * Turns named commands from the voice sheets into changes of the shared voice state, and hands
 * longer work to the preview, browser and batch functions. The chosen voice lives both in
 * voices.voice and in the sheet's text inputs: choose_voice writes the two together, and
 * sheet_voice merges them again with the typed id taking precedence. The busy flag admits one
 * request at a time, while the request number tells which answer is still wanted, so raising it
 * discards a late result.
 */
#include <algorithm>
#include <charconv>
#include <string>

#include "quorvel/core/hash.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/unicode.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/voices.hpp"
#include "voice_requests.hpp"

// The router of the voice screens, the voice sheet's inputs and the project cast.
namespace quorvel_gui {

namespace {

using quorvel_core::fail;
using voice::Voice;

constexpr const char* kOpenMissingFirst = "Open Generate Missing Lines first";

// A marker rather than a voice that can speak: plan_batch replaces it with the voice saved for
// each speaker.
Voice cast_voice() {
  return Voice{"cast", "", "", ""};
}

Status choose_provider(Studio& studio, std::string_view provider) {
  auto& voices = studio.voices;
  // Only the switch is checked here; whether the service is ready is asked when a voice is
  // requested, planned or saved.
  if (provider == "elevenlabs" && !studio.elevenlabs.effective_on()) {
    return fail("Turn on ElevenLabs in Settings first.");
  }
  if (provider == "cast" && voices.batch) {
    // Picking the cast also leaves the editing of a single speaker.
    voices.batch->speaker.reset();
    choose_voice(studio, cast_voice());
    return {};
  }
  choose_voice(studio, Voice::for_provider(provider));
  return {};
}

Status choose_listed_voice(Studio& studio, std::string_view argument) {
  auto& voices = studio.voices;
  if (!voices.browser) return fail("Browse voices first");
  auto index = voice::parse_whole_number(argument);
  if (!index) return fail(std::move(index.error()));
  if (*index >= voices.browser->voices.size()) return fail("Choose a voice");
  // Copied because close_voice_browser destroys the list before the function ends.
  const auto entry = voices.browser->voices[*index];
  if (auto input = studio.sheet_input("Voice")) input->text = entry.id;
  // Input and stored id have to agree, or sheet_voice would take the id as newly typed and drop
  // the name.
  voices.voice.id = entry.id;
  voices.voice.name = entry.name;
  close_voice_browser(studio);
  voices.typing_voice_id = false;
  return {};
}

Status edit_cast_voice(Studio& studio, std::string_view speaker) {
  auto& voices = studio.voices;
  if (!voices.batch) return fail(kOpenMissingFirst);
  const auto speakers = voice::cast_speakers(studio);
  // Speakers without missing lines are refused, even if they have a saved voice.
  const bool listed = std::any_of(speakers.begin(), speakers.end(),
                                  [&](const auto& entry) { return entry.first == speaker; });
  if (!listed) return fail("Choose a speaker with missing lines");
  // A speaker with no saved voice starts from the default system voice.
  choose_voice(studio,
               Voice::saved(studio.store.project, speaker).value_or(Voice::for_provider("apple")));
  voices.batch->speaker = std::string(speaker);
  return {};
}

// Saves over what is on disk only when the disk still holds what the window last read, so a
// change made by another program is never overwritten.
Status save_cast_voice(Studio& studio) {
  auto& voices = studio.voices;
  if (!voices.batch) return fail(kOpenMissingFirst);
  if (!voices.batch->speaker) return fail("Choose a speaker first");
  const Voice chosen = sheet_voice(studio);
  if (chosen.provider == "elevenlabs") {
    if (auto ready = studio.elevenlabs.ready(); !ready) return ready;
  }
  auto opened = quorvel_core::Store::open(studio.store.root);
  if (!opened) return fail(std::move(opened.error()));
  if (quorvel_core::hash(opened->bytes) != quorvel_core::hash(studio.store.bytes)) {
    return fail("The script changed. Reopen the cast to review it.");
  }
  // The change goes into the freshly opened copy, so the project in the window is untouched if
  // assigning or committing fails.
  if (auto assigned = Voice::assign(chosen, opened->project, *voices.batch->speaker); !assigned) {
    return assigned;
  }
  if (auto saved = opened->commit(); !saved) return saved;
  studio.store = std::move(*opened);
  // The visible list holds positions in the store's lines, so it is rebuilt after the store has
  // been replaced.
  studio.refresh_lines(false);
  voices.batch->speaker.reset();
  choose_voice(studio, cast_voice());
  return {};
}

}  // namespace

namespace voice {

// The whole text must be digits: "12" gives 12, while "12a", "-1", " 3" and an empty string are
// refused, as is a number too large for size_t.
Result<std::size_t> parse_whole_number(std::string_view text) {
  std::size_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) {
    return fail("Not a whole number: " + std::string(text));
  }
  return value;
}

// The entry check for work that needs a voice. It does not set the busy flag; the caller does that
// once the voice is returned.
Result<Voice> request_voice(const Studio& studio) {
  if (studio.voices.busy) return fail(kVoiceBusy);
  Voice chosen = sheet_voice(studio);
  if (chosen.provider == "elevenlabs") {
    if (auto ready = studio.elevenlabs.ready(); !ready) return fail(std::move(ready.error()));
  }
  return chosen;
}

// On a true result the request is over and the busy flag is cleared. On false the flag is left
// alone, because it may belong to a newer request.
bool accept_answer(Studio& studio, uint64_t request) {
  if (request != studio.voices.request) return false;
  // An answer that arrives after the user has gone to another sheet is dropped.
  if (studio.sheet != kGenerateSpeechSheet && studio.sheet != kGenerateMissingSheet) return false;
  studio.voices.busy = false;
  return true;
}

// An empty optional means the provider needs no key; an error means a key was needed but could not
// be resolved.
Result<std::optional<std::string>> provider_key(KeyStore& keys, bool elevenlabs) {
  if (!elevenlabs) return std::optional<std::string>();
  auto resolved = elevenlabs::resolve_key(keys);
  if (!resolved) return fail(std::move(resolved.error()));
  return std::optional<std::string>(std::string(quorvel_core::unicode::trim(resolved->text())));
}

// Falls back from name to id to "System voice", so a local voice with only the id "v1" reads "v1 ·
// Local". Providers other than the two named here are labelled System.
std::string voice_label(const Voice& chosen) {
  const std::string name = !chosen.name.empty() ? chosen.name
                           : !chosen.id.empty() ? chosen.id
                                                : "System voice";
  const char* provider = chosen.provider == "elevenlabs" ? "ElevenLabs"
                         : chosen.provider == "local"    ? "Local"
                                                         : "System";
  return name + " · " + provider;
}

std::vector<std::pair<std::string, std::string>> provider_tabs(const Studio& studio) {
  std::vector<std::pair<std::string, std::string>> tabs;
  const auto& batch = studio.voices.batch;
  // The cast tab disappears while one speaker's voice is being edited, and is absent from the
  // single-line sheet.
  if (studio.sheet == kGenerateMissingSheet && batch && !batch->speaker) {
    tabs.emplace_back("cast", "Project Cast");
  }
  tabs.emplace_back("apple", "System Voices");
  tabs.emplace_back("elevenlabs", "ElevenLabs");
  tabs.emplace_back("local", "Local Model");
  return tabs;
}

std::string provider_help(const Studio& studio) {
  const std::string& provider = studio.voices.voice.provider;
  if (provider == "cast") return {};
  if (provider == "elevenlabs") {
    return studio.sheet == kGenerateMissingSheet
               ? "You can review the lines and character count before generating."
               : "Generating a preview sends this text to ElevenLabs and uses credits.";
  }
  if (provider == "local") {
    return "Uses an OpenAI-compatible speech server running on this computer. Choose a voice "
           "supported by that model.";
  }
  return "Uses a voice installed on this computer. Leave Voice blank to use the system default.";
}

}  // namespace voice

// Use this to switch voices: it also closes an open browser, which raises the request number and
// so discards a listing still under way.
void choose_voice(Studio& studio, const Voice& chosen) {
  auto& voices = studio.voices;
  voices.notice.clear();
  close_voice_browser(studio);
  voices.typing_voice_id = false;
  auto& inputs = studio.sheet_state.inputs;
  inputs["Voice"] = new_input(chosen.id);
  inputs["Model"] = new_input(chosen.model);
  voices.voice = chosen;
}

Voice sheet_voice(const Studio& studio) {
  Voice read = studio.voices.voice;
  read.id = studio.input_value("Voice");
  // The stored name belongs to the stored id, so a different typed id must not carry it along.
  if (read.id != studio.voices.voice.id) read.name.clear();
  // For other providers the stored model is kept and the input is not read.
  if (read.provider == "local") read.model = studio.input_value("Model");
  return read;
}

// For the project cast the answer depends on the speakers who still have missing lines: one saved
// ElevenLabs voice among them is enough.
bool sheet_needs_elevenlabs(const Studio& studio) {
  const Voice& chosen = studio.voices.voice;
  if (chosen.provider == "elevenlabs") return true;
  if (chosen.provider != "cast") return false;
  for (const auto& [speaker, count] : voice::cast_speakers(studio)) {
    const auto saved = Voice::saved(studio.store.project, speaker);
    if (saved && saved->provider == "elevenlabs") return true;
  }
  return false;
}

// Swaps the sheet's main action for the ElevenLabs settings while the service is needed but not
// ready.
std::pair<std::string, std::string> voice_sheet_action(const Studio& studio,
                                                       std::string_view command,
                                                       std::string_view label) {
  if (sheet_needs_elevenlabs(studio) && !studio.elevenlabs.ready()) {
    return {"eleven:open", "ElevenLabs Settings…"};
  }
  return {std::string(command), std::string(label)};
}

Status voice_command(Studio& studio, std::string_view name, std::string_view argument) {
  auto& voices = studio.voices;
  // One voice request at a time: everything waits for the running one.
  if (voices.busy) return {};

  if (name == "Generate") return open_generate_speech(studio);
  if (name == "Generate Missing Lines") return open_generate_missing(studio);
  if (name == "provider") return choose_provider(studio, argument);
  if (name == "voice-id") {
    close_voice_browser(studio);
    voices.notice.clear();
    // close_voice_browser raises the number only if a browser was open, so it is raised here as
    // well.
    ++voices.request;
    voices.typing_voice_id = true;
    if (auto input = studio.sheet_input("Voice")) input->focus = true;
    return {};
  }
  if (name == "voice-model") {
    voices.voice.model = std::string(argument);
    if (auto input = studio.sheet_input("Model")) input->text = voices.voice.model;
    return {};
  }
  if (name == "list-voices") return open_voice_browser(studio);
  if (name == "choose-voice") return choose_listed_voice(studio, argument);
  // The search text is read from the browser's own input; the argument is not used.
  if (name == "voice-search") {
    if (voices.browser) voice::filter_voices(*voices.browser, voices.voice.id);
    return {};
  }
  if (name == "browser-key") {
    if (voices.browser && (argument == "up" || argument == "down")) {
      move_browser_highlight(studio, argument == "down");
    }
    return {};
  }
  if (name == "cast-edit") return edit_cast_voice(studio, argument);
  if (name == "cast-save") return save_cast_voice(studio);
  if (name == "cast-back") {
    if (!voices.batch) return fail(kOpenMissingFirst);
    voices.batch->speaker.reset();
    choose_voice(studio, cast_voice());
    return {};
  }
  if (name == "generate-preview") return generate_preview(studio);
  if (name == "listen-preview") return listen_preview(studio, argument);
  if (name == "voice-adjust") {
    studio.stop_playback();
    voices.preview_playback.reset();
    if (argument == "trim") {
      voices.trim_edges = !voices.trim_edges;
    } else {
      // Whatever argument is not "trim" toggles the level setting.
      voices.match_level = !voices.match_level;
    }
    prepare_preview(studio);
    return {};
  }
  if (name == "use-preview") return use_preview(studio);
  if (name == "voice-back") {
    studio.stop_playback();
    voices.preview_playback.reset();
    // preview_file is left set, so discard_voice_preview can still remove the file later.
    voices.preview.reset();
    voices.fitted.reset();
    voices.preview_peaks.clear();
    voices.notice.clear();
    return {};
  }
  if (name.starts_with("batch-")) return batch_command(studio, name, argument);
  return fail("Unknown voice action");
}

// Idle means the sheet is still at its input stage: nothing running, no plan under review and no
// preview made.
bool voice_sheet_idle(const Studio& studio) {
  const auto& voices = studio.voices;
  if (voices.busy) return false;
  if (studio.sheet == kGenerateMissingSheet) return voices.batch && voices.batch->items.empty();
  if (studio.sheet == kGenerateSpeechSheet) return !voices.preview;
  return false;
}

// Returns whether a browser was open. A listing job may still be running, but its answer is
// refused because the request number has moved on; that is why the busy flag can be cleared at
// once.
bool close_voice_browser(Studio& studio) {
  auto& voices = studio.voices;
  if (!voices.browser) return false;
  voices.browser.reset();
  voices.notice.clear();
  voices.busy = false;
  ++voices.request;
  return true;
}

// Only asks for the stop: batch_step and line_done read the flag, so the line in progress is
// finished first. Returns false for other work, such as a voice listing with no planned lines.
bool cancel_voice_request(Studio& studio) {
  auto& voices = studio.voices;
  if (!voices.busy || !voices.batch || voices.batch->items.empty()) return false;
  voices.batch->stop = true;
  return true;
}

void discard_voice_preview(Studio& studio) {
  auto& voices = studio.voices;
  // Raised first, so that a running batch or a pending answer no longer applies to the state
  // cleared below.
  ++voices.request;
  // Only a file this run wrote is removed, and only inside the project: a path read from
  // elsewhere never names what gets deleted.
  if (voices.preview_file && voices.preview_file_ours) {
    if (auto path = quorvel_core::local(studio.store.root, *voices.preview_file)) {
      std::error_code ignored;
      // The error code overload does not throw when the file cannot be removed, so the reset below
      // still completes.
      std::filesystem::remove(*path, ignored);
    }
  }
  voices.preview_file.reset();
  voices.preview_file_ours = false;
  voices.preview.reset();
  voices.fitted.reset();
  voices.preview_peaks.clear();
  voices.preview_level.reset();
  voices.preview_playback.reset();
  voices.target.reset();
  voices.batch.reset();
  voices.notice.clear();
  voices.busy = false;
  voices.browser.reset();
  voices.typing_voice_id = false;
  voices.words_input.reset();
  studio.sheet_state.inputs.clear();
}

}  // namespace quorvel_gui
