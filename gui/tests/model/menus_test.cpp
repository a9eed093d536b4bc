/*
 * Checks the menu bar from its contents to its effects. build_app_menus makes the menus from an
 * episode flag, a workspace and an appearance, and refresh_menu_bar stores them in the Studio when
 * one of those inputs has changed. An item carries an action name; find_menu_action looks it up in
 * a table that also holds the key binding. run_menu_action then either changes the Studio or
 * returns a call for the application to carry out.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/gui/model/menus.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using modes::Workspace;

// Each item as "title", "-" for a separator, "[x] title" when checked, "(title)" when disabled,
// "title >" for a submenu.
std::vector<std::string> shown(const std::vector<MenuItem>& items) {
  // Flattens one level only: a submenu appears as a single text, and its own items need a second
  // call.
  std::vector<std::string> texts;
  for (const auto& item : items) {
    if (item.kind == MenuItem::Kind::Separator) {
      texts.push_back("-");
    } else if (item.kind == MenuItem::Kind::Submenu) {
      texts.push_back(item.title + " >");
    } else {
      // The tick is added before the brackets, so an item both checked and disabled would read
      // "([x] title)".
      std::string text = item.checked ? "[x] " + item.title : item.title;
      texts.push_back(item.disabled ? "(" + text + ")" : text);
    }
  }
  return texts;
}

std::vector<std::string> titles(const std::vector<Menu>& menus) {
  std::vector<std::string> texts;
  for (const auto& menu : menus) texts.push_back(menu.title);
  return texts;
}

using Strings = std::vector<std::string>;

TEST(MenuBar, EachStudioHasItsMenus) {
  // The first value says whether there is an episode. Menus and items are addressed by position
  // below, and separators count, so adding an item shifts the indexes after it.
  const auto dialogue = build_app_menus({false, Workspace::Dialogue, Appearance::System});
  EXPECT_EQ(titles(dialogue),
            (Strings{"Quorvel", "File", "Edit", "View", "Line", "Window", "Help"}));
  EXPECT_EQ(shown(dialogue[0].items),
            (Strings{"Check for Updates…", "-", "Settings…", "Audio Setup…", "-", "Quit Quorvel"}));
  EXPECT_EQ(shown(dialogue[1].items),
            (Strings{"New Project…", "Open Project…", "Open Example Project", "-", "Import Script…",
                     "Export Script…", "Export Selected Take", "Export Audio…", "-",
                     "Show Project in Files"}));
  EXPECT_EQ(shown(dialogue[2].items),
            (Strings{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All", "-",
                     "Split at Playhead", "Trim to Selection", "Silence Selection",
                     "Revert to Original Take", "-", "Find…", "Find Next", "Find Previous"}));
  EXPECT_EQ(shown(dialogue[3].items),
            (Strings{"[x] Dialogue", "Audiobook", "Podcast", "-", "Appearance >", "Toggle Sidebar",
                     "Switch Reading View", "Increase Text Size", "Decrease Text Size", "-",
                     "Toggle Full Screen"}));
  // Item 4 of the View menu is the Appearance submenu, whose tick follows the third input.
  EXPECT_EQ(shown(dialogue[3].items[4].items), (Strings{"[x] Follow System", "Light", "Dark"}));
  EXPECT_EQ(
      shown(dialogue[4].items),
      (Strings{"Add Line", "Line Details…", "Move Up", "Move Down", "Archive or Restore", "-",
               "Record or Stop", "Play or Stop", "Play Through", "Transcribe on this computer",
               "Generate Speech…", "Generate Missing Lines…", "Audio Check…"}));
  EXPECT_EQ(shown(dialogue[5].items), (Strings{"Minimize", "Zoom"}));
  EXPECT_EQ(shown(dialogue[6].items),
            (Strings{"Welcome to Quorvel", "Keyboard Shortcuts", "Connect Agent…"}));
  // Edit items also carry a role. Select All is at 6 because the separator after Redo takes
  // position 2.
  EXPECT_EQ(dialogue[2].items[0].role, EditRole::Undo);
  EXPECT_EQ(dialogue[2].items[6].role, EditRole::SelectAll);

  const auto book = build_app_menus({false, Workspace::Audiobook, Appearance::Dark});
  // The audiobook keeps the positions of the Line menu and changes wording, so checking a few
  // items against the dialogue list is enough.
  EXPECT_EQ(book[4].title, "Passage");
  EXPECT_EQ(shown(book[4].items)[0], "Add Passage…");
  EXPECT_EQ(shown(book[4].items)[1], "Edit Passage…");
  EXPECT_EQ(shown(book[4].items)[11], "Generate Missing Passages…");
  EXPECT_EQ(shown(book[3].items)[1], "[x] Audiobook");
  EXPECT_EQ(shown(book[3].items[4].items), (Strings{"Follow System", "Light", "[x] Dark"}));

  // Without an episode, the items that need one stay in the menu but are disabled. New Episode,
  // Host Inputs and Record Both Hosts remain usable.
  const auto no_episode = build_app_menus({false, Workspace::Podcast, Appearance::Light});
  EXPECT_EQ(titles(no_episode)[4], "Episode");
  EXPECT_EQ(shown(no_episode[1].items),
            (Strings{"New Project…", "Open Project…", "Open Example Project", "-", "Import Stereo…",
                     "Export Selected Host", "Export Audio…", "-", "Show Project in Files"}));
  EXPECT_EQ(shown(no_episode[2].items)[9], "(Trim to Selection)");
  EXPECT_EQ(shown(no_episode[3].items),
            (Strings{"Dialogue", "Audiobook", "[x] Podcast", "-", "Appearance >", "Episodes…", "-",
                     "Toggle Full Screen"}));
  EXPECT_EQ(shown(no_episode[4].items),
            (Strings{"New Episode…", "(Edit Episode…)", "(Agenda and Notes…)", "-", "Host Inputs…",
                     "Record Both Hosts", "(Play Both Hosts)", "(Transcribe Both Hosts)",
                     "(Audio Check…)"}));
  // The same titles in the same order, now without brackets: having an episode enables items and
  // adds none to this menu.
  const auto episode = build_app_menus({true, Workspace::Podcast, Appearance::Light});
  EXPECT_EQ(
      shown(episode[4].items),
      (Strings{"New Episode…", "Edit Episode…", "Agenda and Notes…", "-", "Host Inputs…",
               "Record Both Hosts", "Play Both Hosts", "Transcribe Both Hosts", "Audio Check…"}));
}

// Every item carries a known action, and each bound action sits in a menu showing its keys.
TEST(MenuBar, ItemsCarryActionsAndShowTheirKeys) {
  std::set<std::string_view> in_menus;
  // A lambda cannot refer to itself by name while it is being defined, so it is passed to itself
  // as the first argument. The return type must be written out, because the recursive call comes
  // before it could be deduced.
  const auto collect = [&](const auto& self, const std::vector<MenuItem>& items) -> void {
    for (const auto& item : items) {
      // Goes into the submenu first; the next line then skips the submenu entry itself along with
      // separators, as neither is looked up.
      if (item.kind == MenuItem::Kind::Submenu) self(self, item.items);
      if (item.kind != MenuItem::Kind::Action) continue;
      EXPECT_NE(find_menu_action(item.action), nullptr) << item.title;
      in_menus.insert(item.action);
    }
  };
  // The dialogue bar is enough here, since all bound actions must be found in it.
  for (const auto& menu : build_app_menus({false, Workspace::Dialogue, Appearance::System})) {
    collect(collect, menu.items);
  }
  std::size_t bound = 0;
  for (const auto& action : menu_actions()) {
    // The part after "::" must equal the action, so a name ending in "::Find" has to carry the
    // action "Find".
    EXPECT_EQ(action.name.substr(action.name.find("::") + 2), action.action);
    // Actions without keys need not be in the dialogue bar; podcast actions, for instance, belong
    // to another one.
    if (action.binding.empty()) continue;
    ++bound;
    EXPECT_TRUE(in_menus.count(action.action)) << action.name;
  }
  // Exact counts keep the loop from passing on an empty table, and they must be updated when an
  // action or a binding is added. The 17 bound actions are the ones listed with keys below.
  EXPECT_EQ(bound, 17u);
  EXPECT_EQ(menu_actions().size(), 56u);

  // The last three rows have no binding and must show an empty text. Undo is one of them, although
  // the key map answers Ctrl+Z.
  const std::vector<std::pair<const char*, const char*>> keys{
      {"NewProject", "Ctrl+N"},
      {"OpenProject", "Ctrl+O"},
      {"ImportScript", "Ctrl+I"},
      {"ExportTake", "Ctrl+E"},
      {"ExportAudio", "Ctrl+Shift+E"},
      {"Find", "Ctrl+F"},
      {"FindNext", "Ctrl+G"},
      {"FindPrevious", "Ctrl+Shift+G"},
      {"SettingsPanel", "Ctrl+,"},
      {"Split", "Ctrl+B"},
      {"Generate", "Ctrl+Alt+G"},
      {"ToggleSidebar", "Ctrl+Shift+S"},
      {"Larger", "Ctrl+="},
      {"Smaller", "Ctrl+-"},
      {"Minimize", "Ctrl+M"},
      {"FullScreen", "F11"},
      {"Quit", "Ctrl+Q"},
      {"ZoomWindow", ""},
      {"Undo", ""},
      {"CheckForUpdates", ""},
  };
  for (const auto& [action, text] : keys) {
    const MenuAction* row = find_menu_action(action);
    // Stops the test before the pointer is used on the next line.
    ASSERT_NE(row, nullptr) << action;
    EXPECT_EQ(shortcut_text(row->binding), text) << action;
  }
}

using Menus = StudioFixture;

TEST_F(Menus, TheBarIsRebuiltOnlyWhenItsInputsChange) {
  // Two episodes are needed to show later that moving from one to the other leaves the bar alone.
  // They get the ids ep_001 and ep_002.
  script.project.create_episode("Pilot", {"Ann", "Bo"}, "", "").value();
  script.project.create_episode("Second", {"Ann", "Bo"}, "", "").value();
  script.save();
  auto studio = open();
  // The first call has no earlier bar to compare with and builds one; the second finds equal
  // inputs and reports no change.
  EXPECT_TRUE(refresh_menu_bar(*studio));
  EXPECT_FALSE(refresh_menu_bar(*studio));
  // The selected line, an open sheet and the lines do not count.
  studio->prefs.line = "L2";
  studio->sheet = "Export";
  studio->store.project.lines.pop_back();
  EXPECT_FALSE(refresh_menu_bar(*studio));

  studio->prefs.mode = Workspace::Podcast;
  // An id that matches no episode counts as having none, so Edit Episode at position 1 must be
  // disabled.
  studio->prefs.episode = "ep_404";
  EXPECT_TRUE(refresh_menu_bar(*studio));
  EXPECT_EQ(studio->menu_bar.menus[4].title, "Episode");
  EXPECT_TRUE(studio->menu_bar.menus[4].items[1].disabled);
  studio->prefs.episode = "ep_001";
  EXPECT_TRUE(refresh_menu_bar(*studio));
  EXPECT_FALSE(studio->menu_bar.menus[4].items[1].disabled);
  // What counts is whether the chosen episode exists, not which one it is, so going from ep_001 to
  // ep_002 rebuilds nothing.
  studio->prefs.episode = "ep_002";
  EXPECT_FALSE(refresh_menu_bar(*studio));

  studio->appearance = Appearance::Dark;
  EXPECT_TRUE(refresh_menu_bar(*studio));
  // The path is the View menu, its Appearance submenu, then Dark.
  EXPECT_TRUE(studio->menu_bar.menus[3].items[4].items[2].checked);
}

TEST_F(Menus, ActionsActOnlyWithoutASheetOrRowEditor) {
  script.save();
  auto studio = open();
  // The action shows its effect in the Studio and therefore returns None. The sheet it opens is
  // what blocks the actions that follow.
  EXPECT_EQ(run_menu_action(*studio, "NewProject"), AppCall::None);
  EXPECT_EQ(studio->sheet, "New Project");
  // Dropped silently while a sheet is open; the window calls still act.
  EXPECT_EQ(run_menu_action(*studio, "Find"), AppCall::None);
  EXPECT_FALSE(studio->window.focus_search);
  EXPECT_EQ(run_menu_action(*studio, "SettingsPanel"), AppCall::None);
  EXPECT_EQ(studio->sheet, "New Project");
  // A dropped action leaves no message behind.
  EXPECT_TRUE(studio->status.empty());
  // These five get through while the sheet is still open, because they return a call and need
  // nothing from the Studio's current view.
  for (const auto& [action, call] :
       std::vector<std::pair<const char*, AppCall>>{{"Minimize", AppCall::Minimize},
                                                    {"ZoomWindow", AppCall::Zoom},
                                                    {"FullScreen", AppCall::FullScreen},
                                                    {"CheckForUpdates", AppCall::CheckForUpdates},
                                                    {"Quit", AppCall::Quit}}) {
    EXPECT_EQ(run_menu_action(*studio, action), call) << action;
  }
  // Cleared first, so that the row editor alone is what blocks Find.
  studio->sheet.clear();
  studio->row_editor_open = true;
  EXPECT_EQ(run_menu_action(*studio, "Find"), AppCall::None);
  EXPECT_FALSE(studio->window.focus_search);
  studio->row_editor_open = false;
  // The same action now works, which shows that the earlier refusals came from the sheet and the
  // row editor.
  EXPECT_EQ(run_menu_action(*studio, "Find"), AppCall::None);
  EXPECT_TRUE(studio->window.focus_search);
  EXPECT_EQ(run_menu_action(*studio, "SettingsPanel"), AppCall::None);
  EXPECT_EQ(studio->sheet, "Session");
  // An unknown name gives None, just as a successful or dropped Studio action does, so a caller
  // cannot tell these apart by the result.
  EXPECT_EQ(run_menu_action(*studio, "NoSuchAction"), AppCall::None);
}

}  // namespace
}  // namespace quorvel_gui::testing
