/*
 * Turns a key press into the name of a command and leaves running it to the caller. key_command is
 * the way in and narrows by state: held keys, quit, the row editor, the voice browser, Escape, an
 * open sheet, typing, and only then the Ctrl, Alt and plain tables. Those tables can therefore
 * assume that no sheet or row editor is open and that nobody is typing. quit_application is the
 * one function here that acts: it ends a running recording before the program may close.
 */
#include "quorvel/gui/model/keys.hpp"

#include <string_view>

#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/voices.hpp"

// The key map: the first rule that matches decides, and a key that no rule maps does nothing.
namespace quorvel_gui {

namespace {

using Key = std::optional<std::string>;
using modes::Workspace;

Key none() {
  return std::nullopt;
}

// Enter on an open sheet; `cmd` with Control or Super held.
Key sheet_enter(const Studio& studio, bool cmd) {
  const std::string& sheet = studio.sheet;
  if (sheet == "ElevenLabs") return "eleven:save";
  if (sheet == "Microphone") {
    // Until `microphone` is 2, a bare Enter does nothing on this sheet and only Ctrl+Enter submits
    // it.
    if (studio.microphone == 2) return "done";
    return cmd ? Key("submit") : none();
  }
  if (sheet == kWelcomeSheet) {
    return studio.prefs.mode == Workspace::Podcast ? "setup-episode" : "practice";
  }
  if (sheet == "Correct Word") return "submit";
  // These sheets ignore Enter even with Ctrl held, so the test must come before the fallback,
  // which would submit them.
  if (sheet == "Review Pickup" || sheet == "Generate Missing Lines" || sheet == "Generate Speech") {
    return none();
  }
  return cmd ? Key("submit") : none();
}

Key cmd_key(const Studio& studio, const KeyPress& key) {
  const std::string& name = key.name;
  const Mods& mods = key.mods;
  if (name == "backspace") return "previous-trash";
  if (name == "enter") return studio.prefs.prompter ? none() : Key("new-row");
  if (name == "+" || name == "=") return "larger";
  if (name == ",") return "Session";
  if (name == "-") return "smaller";
  if (name == "a") return "select-all";
  if (name == "b") return "split";
  if (name == "c") return "copy";
  if (name == "e") return mods.shift ? "Export" : "single";
  if (name == "f") return "search";
  if (name == "g") {
    // Alt is tested before Shift, so holding both still gives Generate and not a search.
    if (mods.alt) return "Generate";
    return mods.shift ? "search-prev" : "search-next";
  }
  if (name == "i") return "Import Script";
  if (name == "n") return "New Project";
  if (name == "o") return "open";
  if (name == "v") return "paste";
  if (name == "x") return "cut";
  if (name == "z") return mods.shift ? "redo" : "undo";
  return none();
}

// The n-th take of the selected line, counting only those not in the trash.
Key nth_take(const Studio& studio, char digit) {
  const quorvel_core::Line* line = studio.selected_line();
  if (!line) return none();
  // `digit` must be 1 to 9, as plain_key checks; a 0 would wrap at the first decrement. With takes
  // A, B (trashed) and C and the key 2, A leaves 1, B is skipped and C brings the count to 0.
  std::size_t left = static_cast<std::size_t>(digit - '0');
  for (const auto& take : line->takes) {
    if (take.trashed) continue;
    if (--left == 0) return "select:" + take.id;
  }
  return none();
}

Key plain_key(const Studio& studio, const KeyPress& key) {
  const std::string& name = key.name;
  const bool shift = key.mods.shift;
  const bool audiobook = studio.prefs.mode == Workspace::Audiobook;
  const bool prompter = studio.prefs.prompter;
  const bool capturing = studio.recording.has_value() || studio.pod_capture.has_value();
  const bool wave_selection = studio.wave.open && studio.wave.selection.has_value();

  if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') return nth_take(studio, name[0]);
  if (name == "space") return "space";
  if (name == "[" || name == "]") {
    if (!audiobook) return none();
    return name == "[" ? "reader-slower" : "reader-faster";
  }
  if (name == "a") return "approve";
  if (name == "e") return "Edit Line";
  if (name == "f") return "mode-tracks";
  if (name == "j" || name == "down") return "next";
  if (name == "k" || name == "up") return "prev";
  if (name == "home" || name == "end") return name;
  if (name == "n") return "missing";
  if (name == "p") return shift ? "review" : "play";
  if (name == "r") return shift ? "retry" : "pickup";
  if (name == "s") return audiobook && prompter ? Key("reader:toggle") : none();
  if (name == "t") return "flag";
  if (name == "v") return "variant";
  if (name == "x") return "trash";
  if (name == "pageup" || name == "pagedown") {
    if (!audiobook) return none();
    return name == "pageup" ? "reader:up" : "reader:down";
  }
  if (name == "enter") {
    // In a podcast capture or a pickup, Enter sends the record command; in an ordinary recording
    // it moves on to the next line.
    if (capturing) {
      const bool pickup = studio.recording && studio.recording->pickup;
      return studio.pod_capture || pickup ? "record" : "next";
    }
    return prompter ? none() : Key("edit-row");
  }
  // Delete archives only with both the prompter and the wave editor closed. With the editor open
  // and nothing selected it does nothing, whereas Backspace then trashes the take.
  if (name == "delete") {
    if (capturing) return "abort";
    if (!prompter && !studio.wave.open) return "archive";
    return wave_selection ? Key("delete") : none();
  }
  if (name == "backspace") {
    if (capturing) return "abort";
    return wave_selection ? "delete" : "trash";
  }
  return none();
}

}  // namespace

Key key_command(const Studio& studio, const KeyPress& key, bool typing) {
  const std::string& name = key.name;
  const bool cmd = key.mods.cmd();
  const bool sheet = !studio.sheet.empty();
  const bool capturing = studio.recording.has_value() || studio.pod_capture.has_value();

  // A held key steps through the lines, and only while nothing records.
  if (key.repeat) {
    // Passing this test does not pick the command: a held j still goes through the rules below, so
    // it does nothing in the row editor.
    const bool steps = name == "j" || name == "k" || name == "up" || name == "down";
    if (capturing || !steps) return none();
  }
  if (cmd && name == "q") return "quit";
  // Only one-character names stop here. "enter" is longer, so Ctrl+Enter still reaches the row
  // editor and the sheets.
  if (cmd && name.size() == 1 && (sheet || studio.row_editor_open)) return none();
  if (studio.row_editor_open) {
    if (name == "escape") return "cancel-row";
    if (name == "enter") return "save-row";
    return none();
  }
  // Asked before the Escape and sheet rules, so a key the voice browser claims never gets to them.
  if (auto browsing = voice_browser_key(studio, name)) return browsing;
  if (name == "escape") return "escape";
  if (sheet) return name == "enter" ? sheet_enter(studio, cmd) : none();
  if (typing) {
    if (name != "enter") return none();
    return studio.query.empty() ? "close" : "search-finish";
  }

  // Ctrl goes before Alt; the other way round, Ctrl+Alt+G would end in the Alt branch and be
  // dropped.
  if (cmd) return cmd_key(studio, key);
  if (key.mods.alt) {
    if (name == "down") return "move:down";
    if (name == "up") return "move:up";
    return none();
  }
  return plain_key(studio, key);
}

// True means the program may close. When the recording cannot be stopped, the error is reported
// and false keeps the program open.
bool quit_application(Studio& studio) {
  if (!studio.recording) return true;
  if (auto stopped = stop_recording(studio, studio.test_recording); !stopped) {
    studio.report_and_reload(stopped.error());
    return false;
  }
  return true;
}

}  // namespace quorvel_gui
