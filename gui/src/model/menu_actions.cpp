/*
 * Ties menu actions to studio commands, window or program calls and keystrokes, all in one
 * constant table. press_key tries the bound keystrokes first and falls back to key_command for the
 * rest. Menu choices and bound keys both end in run_menu_action, which applies the guard of the
 * row. Calls such as Minimize or Quit are not carried out here but returned as an AppCall for the
 * caller to perform.
 */
#include <algorithm>
#include <array>
#include <cctype>

#include "quorvel/gui/model/menus.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// The menu actions and the keystrokes bound to them. Full Screen takes F11, the key Linux
// desktops use for it, since Ctrl+F is Find.
namespace quorvel_gui {

namespace {

using G = Guard;

// One name fills two fields of a row: QV_ACTION(Find) becomes "Find", "quorvel_menu::Find".
#define QV_ACTION(short_name) #short_name, "quorvel_menu::" #short_name

// The size must match the number of rows. One row too many does not compile, but a size that is
// too large would quietly add blank rows at the end. Rows guarded by Window or App carry an
// AppCall, and run_menu_action does not run a studio command for them.
constexpr std::array<MenuAction, 56> kActions{{
    {QV_ACTION(SystemTheme), "appearance:system", "", G::Studio},
    {QV_ACTION(LightTheme), "appearance:light", "", G::Studio},
    {QV_ACTION(DarkTheme), "appearance:dark", "", G::Studio},
    {QV_ACTION(Example), "open-example", "", G::Studio},
    {QV_ACTION(OpenProject), "open", "ctrl-o", G::Studio},
    {QV_ACTION(NewProject), "New Project", "ctrl-n", G::Studio},
    {QV_ACTION(ImportScript), "Import Script", "ctrl-i", G::Studio},
    {QV_ACTION(ExportScript), "Export Script", "", G::Studio},
    {QV_ACTION(ExportAudio), "Export", "ctrl-shift-e", G::Studio},
    {QV_ACTION(ExportTake), "single", "ctrl-e", G::Studio},
    {QV_ACTION(ShowProject), "folder", "", G::Studio},
    {QV_ACTION(AudioSetup), "Audio Setup", "", G::Studio},
    {QV_ACTION(Welcome), "Welcome", "", G::Studio},
    {QV_ACTION(Shortcuts), "Shortcuts", "", G::Studio},
    {QV_ACTION(Find), "search", "ctrl-f", G::Studio},
    {QV_ACTION(FindNext), "search-next", "ctrl-g", G::Studio},
    {QV_ACTION(FindPrevious), "search-prev", "ctrl-shift-g", G::Studio},
    {QV_ACTION(ToggleSidebar), "sidebar", "ctrl-shift-s", G::Studio, true},
    {QV_ACTION(ReadingView), "mode-tracks", "", G::Studio},
    {QV_ACTION(Larger), "larger", "ctrl-=", G::Studio, true},
    {QV_ACTION(Smaller), "smaller", "ctrl--", G::Studio, true},
    {QV_ACTION(DialogueMode), "workspace:dialogue", "", G::Studio},
    {QV_ACTION(BookMode), "workspace:audiobook", "", G::Studio},
    {QV_ACTION(PodcastMode), "workspace:podcast", "", G::Studio},
    {QV_ACTION(HostInputs), "Host Inputs", "", G::Studio},
    {QV_ACTION(Notes), "Episode Notes", "", G::Studio},
    {QV_ACTION(TranscribeHosts), "pod-transcribe", "", G::Studio},
    {QV_ACTION(AddRow), "new-row", "", G::Studio},
    {QV_ACTION(LineDetails), "Edit Line", "", G::Studio},
    {QV_ACTION(MoveUp), "move:up", "", G::Studio},
    {QV_ACTION(MoveDown), "move:down", "", G::Studio},
    {QV_ACTION(Archive), "archive", "", G::Studio},
    {QV_ACTION(Record), "record", "", G::Studio},
    {QV_ACTION(Play), "play", "", G::Studio},
    {QV_ACTION(PlayThrough), "conversation", "", G::Studio},
    {QV_ACTION(SpeakToText), "transcribe", "", G::Studio},
    {QV_ACTION(Generate), "Generate", "ctrl-alt-g", G::Studio, true},
    {QV_ACTION(GenerateMissing), "Generate Missing Lines", "", G::Studio},
    {QV_ACTION(AudioCheck), "Audio Check", "", G::Studio},
    {QV_ACTION(ConnectAgent), "Connect Agent", "", G::Studio},
    {QV_ACTION(Split), "split", "ctrl-b", G::Studio, true},
    {QV_ACTION(Mute), "mute", "", G::Studio},
    {QV_ACTION(KeepSelection), "trim", "", G::Studio},
    {QV_ACTION(RevertTake), "revert", "", G::Studio},
    // The text input's own edit actions: a text field that holds the keyboard edits its text
    // with these keys itself, so the menu items reach the project.
    {"Undo", "text_input::Undo", "undo", "", G::Studio},
    {"Redo", "text_input::Redo", "redo", "", G::Studio},
    {"Cut", "text_input::Cut", "cut", "", G::Studio},
    {"Copy", "text_input::Copy", "copy", "", G::Studio},
    {"Paste", "text_input::Paste", "paste", "", G::Studio},
    {"SelectAll", "text_input::SelectAll", "select-all", "", G::Studio},
    {QV_ACTION(SettingsPanel), "Session", "ctrl-,", G::Settings},
    {QV_ACTION(Minimize), "", "ctrl-m", G::Window, false, AppCall::Minimize},
    {QV_ACTION(ZoomWindow), "", "", G::Window, false, AppCall::Zoom},
    {QV_ACTION(FullScreen), "", "f11", G::Window, false, AppCall::FullScreen},
    {QV_ACTION(Quit), "", "ctrl-q", G::App, false, AppCall::Quit},
    {QV_ACTION(CheckForUpdates), "", "", G::App, false, AppCall::CheckForUpdates},
}};

#undef QV_ACTION

// The bound keystrokes, parsed once.
struct Binding {
  Keystroke keystroke;
  // Points into kActions, which lasts as long as the program, so the pointer never dangles.
  const MenuAction* action;
};

// The static is filled on the first call and reused after that. Rows without a keystroke get no
// entry, so press_key does not have to skip them.
const std::vector<Binding>& bindings() {
  static const std::vector<Binding> parsed = [] {
    std::vector<Binding> all;
    for (const auto& action : kActions) {
      if (!action.binding.empty()) all.push_back({parse_keystroke(action.binding), &action});
    }
    return all;
  }();
  return parsed;
}

// Ctrl and Super count as the same modifier, so Super+O also matches "ctrl-o". Alt and Shift must
// be equal on both sides; otherwise Ctrl+Shift+E would also match the binding for Ctrl+E.
bool matches(const Keystroke& keystroke, const KeyPress& key) {
  const Mods& want = keystroke.mods;
  const Mods& have = key.mods;
  return keystroke.key == key.name && want.cmd() == have.cmd() && want.alt == have.alt &&
         want.shift == have.shift;
}

// Gives the key as a menu shows it: "o" becomes "O", "f11" becomes "F11" and "space" becomes
// "Space".
std::string key_text(std::string_view key) {
  if (key.size() == 1) return std::string(1, static_cast<char>(std::toupper(key[0])));
  if (key.size() > 1 && key[0] == 'f' && std::isdigit(static_cast<unsigned char>(key[1]))) {
    return "F" + std::string(key.substr(1));
  }
  std::string text(key);
  text[0] = static_cast<char>(std::toupper(text[0]));
  return text;
}

}  // namespace

std::span<const MenuAction> menu_actions() {
  return kActions;
}

// Returns null for an unknown action. Otherwise the pointer refers to the constant table and stays
// valid.
const MenuAction* find_menu_action(std::string_view action) {
  const auto found = std::find_if(kActions.begin(), kActions.end(),
                                  [&](const MenuAction& row) { return row.action == action; });
  return found == kActions.end() ? nullptr : &*found;
}

// Splits a binding into modifiers and key. "ctrl-alt-g" splits at its second dash into "ctrl-alt"
// and "g"; a text without a usable dash is all key.
Keystroke parse_keystroke(std::string_view text) {
  Keystroke keystroke;
  // The key follows the last "-" that is not the text's last character, so "ctrl--" is "-".
  const auto split = text.size() < 2 ? std::string_view::npos : text.rfind('-', text.size() - 2);
  keystroke.key = std::string(split == std::string_view::npos ? text : text.substr(split + 1));
  std::string_view mods = split == std::string_view::npos ? "" : text.substr(0, split);
  // Takes one modifier per pass: "ctrl-alt" sets control, then alt, and ends when no dash is left.
  // A word that is none of the four sets nothing and raises no error, so a misspelt modifier in
  // the table goes unnoticed.
  while (!mods.empty()) {
    const auto dash = mods.find('-');
    const std::string_view mod = mods.substr(0, dash);
    keystroke.mods.control |= mod == "ctrl";
    keystroke.mods.alt |= mod == "alt";
    keystroke.mods.shift |= mod == "shift";
    keystroke.mods.command |= mod == "cmd";
    mods = dash == std::string_view::npos ? "" : mods.substr(dash + 1);
  }
  return keystroke;
}

// Modifiers come out in a fixed order, whatever their order in the binding. "ctrl-shift-e" reads
// "Ctrl+Shift+E" and "ctrl--" reads "Ctrl+-".
std::string shortcut_text(std::string_view binding) {
  if (binding.empty()) return {};
  const Keystroke keystroke = parse_keystroke(binding);
  std::string text;
  if (keystroke.mods.control) text += "Ctrl+";
  if (keystroke.mods.command) text += "Super+";
  if (keystroke.mods.alt) text += "Alt+";
  if (keystroke.mods.shift) text += "Shift+";
  return text + key_text(keystroke.key);
}

AppCall run_menu_action(Studio& studio, std::string_view action) {
  const MenuAction* row = find_menu_action(action);
  if (!row) return AppCall::None;
  // Window and program actions skip the sheet and row editor test, so they work while either is
  // open.
  if (row->guard == Guard::Window || row->guard == Guard::App) {
    // Quitting ends the recording first; if that fails, None is returned and the program stays
    // open.
    if (row->call == AppCall::Quit && !quit_application(studio)) return AppCall::None;
    return row->call;
  }
  // With a sheet or the row editor open, a Studio action is dropped without a message. Only the
  // Settings guard has a way through, and it opens the voice sheet instead of running its own
  // command.
  if (studio.sheet.empty() && !studio.row_editor_open) {
    studio.run_command(row->command);
  } else if (row->guard == Guard::Settings && voice_sheet_idle(studio)) {
    studio.run_command("eleven:open");
  }
  return AppCall::None;
}

// The first value of the result says whether the key was used. An unused key returns the default
// outcome.
KeyOutcome press_key(Studio& studio, const KeyPress& key, bool typing) {
  for (const auto& binding : bindings()) {
    if (!matches(binding.keystroke, key)) continue;
    // Leaves the loop rather than trying more bindings, so key_command decides with `typing` set.
    // Ctrl+B in a text field therefore does not split the take.
    if (binding.action->studio_only && typing) break;
    // A held bound key acts once, on its first press.
    if (key.repeat) return {true, AppCall::None};
    // Reported as used even when the guard dropped the action, so Ctrl+O over a sheet does not go
    // on to key_command.
    return {true, run_menu_action(studio, binding.action->action)};
  }
  const auto command = key_command(studio, key, typing);
  if (!command) return {};
  // "ctrl-q" is bound above and needs an exact match. Ctrl+Shift+Q misses it, but key_command
  // ignores Shift there and returns "quit", so the recording has to be ended here too.
  if (*command == "quit") return {true, quit_application(studio) ? AppCall::Quit : AppCall::None};
  studio.run_command(*command);
  return {true, AppCall::None};
}

}  // namespace quorvel_gui
