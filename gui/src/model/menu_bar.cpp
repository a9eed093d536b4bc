/*
 * Builds the menu bar as plain data from a small snapshot of the studio and rebuilds it when that
 * snapshot changes. menu_inputs takes the snapshot, build_app_menus turns it into seven menus, and
 * refresh_menu_bar keeps both in studio.menu_bar so that the next call can compare. Items name
 * their command by a string, and no command runs here. Whatever a title, check mark or disabled
 * state depends on must be part of MenuInputs, or the stored menus go stale.
 */
#include "quorvel/gui/model/menus.hpp"
#include "quorvel/gui/model/studio.hpp"

// The menus of the menu bar as data. Hide, Hide Others, Show All and the Services menu have no
// meaning on a Linux desktop and are not offered.
namespace quorvel_gui {

namespace {

using modes::Workspace;
using Kind = MenuItem::Kind;

// The helpers for edit, checked and enabled items start from this enabled, unchecked, role-free
// item and change one field.
MenuItem item(std::string title, std::string_view action) {
  return MenuItem{Kind::Action, std::move(title), action, EditRole::None, false, false, {}};
}
MenuItem edit_item(std::string title, std::string_view action, EditRole role) {
  MenuItem made = item(std::move(title), action);
  made.role = role;
  return made;
}
MenuItem checked(std::string title, std::string_view action, bool on) {
  MenuItem made = item(std::move(title), action);
  made.checked = on;
  return made;
}
MenuItem enabled(std::string title, std::string_view action, bool on) {
  MenuItem made = item(std::move(title), action);
  // The item stores the opposite of `on`: a false condition keeps the entry in the menu but
  // disabled.
  made.disabled = !on;
  return made;
}
MenuItem separator() {
  return MenuItem{Kind::Separator, {}, {}, EditRole::None, false, false, {}};
}

// Import and the selected export change only their titles between workspaces. The action names
// stay "ImportScript" and "ExportTake", so a handler can't tell from the name which title was
// shown.
Menu file_menu(bool podcast) {
  Menu menu{"File", {}, false};
  auto& items = menu.items;
  items = {item("New Project…", "NewProject"), item("Open Project…", "OpenProject"),
           item("Open Example Project", "Example"), separator(),
           item(podcast ? "Import Stereo…" : "Import Script…", "ImportScript")};
  // Left out for a podcast rather than disabled, so the File menu has nine entries there and ten
  // elsewhere, separators included. Positions after this point are not fixed.
  if (!podcast) items.push_back(item("Export Script…", "ExportScript"));
  items.push_back(item(podcast ? "Export Selected Host" : "Export Selected Take", "ExportTake"));
  items.push_back(item("Export Audio…", "ExportAudio"));
  items.push_back(separator());
  items.push_back(item("Show Project in Files", "ShowProject"));
  return menu;
}

Menu edit_menu(bool podcast) {
  return Menu{
      "Edit",
      {edit_item("Undo", "Undo", EditRole::Undo), edit_item("Redo", "Redo", EditRole::Redo),
       separator(), edit_item("Cut", "Cut", EditRole::Cut),
       edit_item("Copy", "Copy", EditRole::Copy), edit_item("Paste", "Paste", EditRole::Paste),
       edit_item("Select All", "SelectAll", EditRole::SelectAll), separator(),
       item("Split at Playhead", "Split"), enabled("Trim to Selection", "KeepSelection", !podcast),
       item("Silence Selection", "Mute"), item("Revert to Original Take", "RevertTake"),
       separator(), item("Find…", "Find"), item("Find Next", "FindNext"),
       item("Find Previous", "FindPrevious")},
      false};
}

Menu view_menu(const MenuInputs& inputs) {
  const Workspace studio = inputs.studio;
  // The submenu has no action of its own, only its three children. Each compares the same value,
  // so at most one is checked.
  MenuItem appearance{
      Kind::Submenu,
      "Appearance",
      {},
      EditRole::None,
      false,
      false,
      {checked("Follow System", "SystemTheme", inputs.appearance == Appearance::System),
       checked("Light", "LightTheme", inputs.appearance == Appearance::Light),
       checked("Dark", "DarkTheme", inputs.appearance == Appearance::Dark)}};
  Menu menu{"View",
            {checked("Dialogue", "DialogueMode", studio == Workspace::Dialogue),
             checked("Audiobook", "BookMode", studio == Workspace::Audiobook),
             checked("Podcast", "PodcastMode", studio == Workspace::Podcast), separator(),
             std::move(appearance)},
            false};
  auto& items = menu.items;
  // "ToggleSidebar" serves both branches under different titles; the reading view and text size
  // entries are absent for a podcast.
  if (studio == Workspace::Podcast) {
    items.push_back(item("Episodes…", "ToggleSidebar"));
  } else {
    items.push_back(item("Toggle Sidebar", "ToggleSidebar"));
    items.push_back(item("Switch Reading View", "ReadingView"));
    items.push_back(item("Increase Text Size", "Larger"));
    items.push_back(item("Decrease Text Size", "Smaller"));
  }
  items.push_back(separator());
  items.push_back(item("Toggle Full Screen", "FullScreen"));
  return menu;
}

Menu studio_menu(const MenuInputs& inputs) {
  if (inputs.studio == Workspace::Podcast) {
    // Without an episode, creating one, choosing host inputs and recording stay enabled; the
    // entries that work on an existing episode are disabled.
    const bool episode = inputs.episode;
    return Menu{"Episode",
                {item("New Episode…", "AddRow"), enabled("Edit Episode…", "LineDetails", episode),
                 enabled("Agenda and Notes…", "Notes", episode), separator(),
                 item("Host Inputs…", "HostInputs"), item("Record Both Hosts", "Record"),
                 enabled("Play Both Hosts", "Play", episode),
                 enabled("Transcribe Both Hosts", "TranscribeHosts", episode),
                 enabled("Audio Check…", "AudioCheck", episode)},
                false};
  }
  // Every workspace other than Podcast and Audiobook gets the "Line" wording. The wording changes
  // titles only, and the actions are the same for both.
  const bool book = inputs.studio == Workspace::Audiobook;
  return Menu{
      book ? "Passage" : "Line",
      {item(book ? "Add Passage…" : "Add Line", "AddRow"),
       item(book ? "Edit Passage…" : "Line Details…", "LineDetails"), item("Move Up", "MoveUp"),
       item("Move Down", "MoveDown"), item("Archive or Restore", "Archive"), separator(),
       item("Record or Stop", "Record"), item("Play or Stop", "Play"),
       item("Play Through", "PlayThrough"), item("Transcribe on this computer", "SpeakToText"),
       item("Generate Speech…", "Generate"),
       item(book ? "Generate Missing Passages…" : "Generate Missing Lines…", "GenerateMissing"),
       item("Audio Check…", "AudioCheck")},
      false};
}

}  // namespace

std::vector<Menu> build_app_menus(const MenuInputs& inputs) {
  const bool podcast = inputs.studio == Workspace::Podcast;
  return {
      Menu{"Quorvel",
           {item("Check for Updates…", "CheckForUpdates"), separator(),
            item("Settings…", "SettingsPanel"), item("Audio Setup…", "AudioSetup"), separator(),
            item("Quit Quorvel", "Quit")},
           false},
      file_menu(podcast),
      edit_menu(podcast),
      view_menu(inputs),
      studio_menu(inputs),
      Menu{"Window", {item("Minimize", "Minimize"), item("Zoom", "ZoomWindow")}, false},
      Menu{"Help",
           {item("Welcome to Quorvel", "Welcome"), item("Keyboard Shortcuts", "Shortcuts"),
            item("Connect Agent…", "ConnectAgent")},
           false},
  };
}

MenuInputs menu_inputs(const Studio& studio) {
  MenuInputs inputs;
  inputs.studio = studio.prefs.mode;
  // Stays false outside the podcast workspace, so a change of the remembered episode causes no
  // rebuild there. An id that no longer resolves counts as no episode.
  inputs.episode = inputs.studio == Workspace::Podcast &&
                   studio.store.project.episode(studio.prefs.episode).has_value();
  inputs.appearance = studio.appearance;
  return inputs;
}

// Returns true when the menus were replaced. Switching from Light to Dark changes
// inputs.appearance and rebuilds them; a second call with nothing changed returns false and leaves
// them untouched.
bool refresh_menu_bar(Studio& studio) {
  const MenuInputs inputs = menu_inputs(studio);
  if (studio.menu_bar.built_for == inputs) return false;
  studio.menu_bar.built_for = inputs;
  studio.menu_bar.menus = build_app_menus(inputs);
  return true;
}

}  // namespace quorvel_gui
