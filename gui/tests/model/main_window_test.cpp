/*
 * Checks what the main window shows: toolbar items, the More and line menus, title, subtitle and
 * clock. For the toolbar, data goes from the Studio into a snapshot and from there into a list of
 * items, so a test takes a new snapshot after each change. Clicks go another way:
 * translate_toolbar_command turns an item's id into a command that depends on what is running. The
 * fixture tests write Studio fields directly and then ask again.
 */
#include "quorvel/gui/model/main_window.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using modes::Workspace;
using testing::StudioFixture;

// A separator is recognised by its empty command, not by its title, so an entry that lost its
// command would show up here as "-".
std::vector<std::string> titles(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.command.empty() ? "-" : entry.title);
  return out;
}

// Returns a reference into the given list, so the list must outlive its use.
const ToolbarItem& item(const std::vector<ToolbarItem>& items, std::string_view id) {
  for (const auto& it : items) {
    if (it.id == id) return it;
  }
  // ADD_FAILURE records the failure but does not leave the function, and a reference still has to
  // be returned. The first item stands in, which needs a list that is not empty.
  ADD_FAILURE() << "no item " << id;
  return items.front();
}

TEST(ToolbarTime, LabelsMinutesSecondsAndMilliseconds) {
  EXPECT_EQ(time_label(0), "   00:00.000 ");
  // 62 minutes are 3720000 ms, which leaves 3004 ms, shown as 03.004. The spaces around the digits
  // are part of the label.
  EXPECT_EQ(time_label(3723004), "   62:03.004 ");  // minutes are not capped
  // The last millisecond before the minute turns over: nothing is rounded up to 01:00.
  EXPECT_EQ(time_label(59999), "   00:59.999 ");
}

TEST(MoreMenu, EntriesFollowTheStudioAndTheEpisode) {
  struct Case {
    Workspace workspace;
    bool episode;
    std::size_t count;
    const char* checked;
  };
  // A podcast without an episode has three entries fewer, 19 against 22. The checked title doubles
  // as the name of the case in failure messages.
  for (const Case& c : {Case{Workspace::Podcast, false, 19, "Podcast"},
                        Case{Workspace::Podcast, true, 22, "Podcast"},
                        Case{Workspace::Dialogue, false, 22, "Dialogue"},
                        Case{Workspace::Audiobook, true, 22, "Audiobook"}}) {
    const auto entries = more_menu(c.workspace, c.episode);
    EXPECT_EQ(entries.size(), c.count) << c.checked << c.episode;
    for (const auto& entry : entries) {
      // Compares both ways: the current workspace must be ticked and all other entries must not
      // be.
      EXPECT_EQ(entry.checked, entry.title == c.checked) << entry.title;
      // This overload gets no Studio and so knows of no sheet or recording. The overload that
      // takes a Studio is the one that disables entries, as tested further down.
      EXPECT_TRUE(entry.enabled);
    }
  }
  // Positions 7 and 8 hold the same two entries in dialogue, where they are worded with Lines
  // instead of Passages.
  const auto book = titles(more_menu(Workspace::Audiobook, false));
  EXPECT_EQ(book[7], "Generate Missing Passages…");
  EXPECT_EQ(book[8], "Review Passages…");
  const auto dialogue = titles(more_menu(Workspace::Dialogue, false));
  const std::vector<std::string> expected{"Dialogue",
                                          "Audiobook",
                                          "Podcast",
                                          "-",
                                          "Switch Reading View",
                                          "Play Through",
                                          "Generate Speech…",
                                          "Generate Missing Lines…",
                                          "Review Lines…",
                                          "Audio Check…",
                                          "-",
                                          "Connect Agent…",
                                          "Settings…",
                                          "Audio Setup…",
                                          "-",
                                          "New Project…",
                                          "Open Project…",
                                          "Export Script…",
                                          "Show Project in Files",
                                          "-",
                                          "Guided Session…",
                                          "Keyboard Shortcuts"};
  EXPECT_EQ(dialogue, expected);
  const auto podcast = more_menu(Workspace::Podcast, true);
  EXPECT_EQ(podcast[7].command, "Edit Episode");
  EXPECT_EQ(podcast[9].command, "pod-transcribe");
}

// The first argument says whether the line has a take, the second whether it is archived.
// Archiving shortens the menu to 8 entries and swaps "Archive Line" for "Restore Line"; a take
// lengthens it from 12 to 18.
TEST(LineMenu, EntriesFollowTheTakeAndTheArchive) {
  EXPECT_EQ(titles(line_menu(false, true)),
            (std::vector<std::string>{"Edit Dialogue and Notes", "Line Details…", "Copy Line ID",
                                      "Create Alternate", "-", "Move Line Up", "Move Line Down",
                                      "Restore Line"}));
  const auto fresh = titles(line_menu(false, false));
  EXPECT_EQ(fresh.size(), 12u);
  EXPECT_EQ(fresh[7], "Import Audio…");
  EXPECT_EQ(fresh[8], "-");
  EXPECT_EQ(fresh.back(), "Archive Line");
  const auto taken = line_menu(true, false);
  // Has to stop the test on a mismatch, because the next lines index into the list.
  ASSERT_EQ(taken.size(), 18u);
  EXPECT_EQ(taken[9].title, "Transcribe with On-device speech");
  EXPECT_EQ(taken[13].command, "trash");
  // Building it twice gives the same entries.
  EXPECT_EQ(titles(line_menu(true, false)), titles(taken));
}

struct MainWindowModel : StudioFixture {};

TEST_F(MainWindowModel, TheBarFollowsSelectionSheetsAndRecording) {
  script.save();
  auto studio = open();
  ASSERT_TRUE(studio->sheet.empty());
  // Takes a position among the visible lines, not a line id; row 0 is L1.
  studio->select_visible_line(0);
  auto items = toolbar_items(toolbar_snapshot(*studio));
  EXPECT_FALSE(item(items, "prev").enabled);  // the first row
  EXPECT_TRUE(item(items, "next").enabled);
  EXPECT_TRUE(item(items, "record").enabled);
  EXPECT_TRUE(item(items, "transport").enabled);  // L1 has a take
  EXPECT_EQ(item(items, "prev").label, "Previous Line");

  studio->select_visible_line(1);  // L2 has no take
  items = toolbar_items(toolbar_snapshot(*studio));
  EXPECT_TRUE(item(items, "prev").enabled);
  EXPECT_FALSE(item(items, "transport").enabled);

  // A sheet disables every item and drops clicks.
  studio->sheet = "Shortcuts";
  for (const auto& it : toolbar_items(toolbar_snapshot(*studio))) EXPECT_FALSE(it.enabled) << it.id;
  // The command is dropped although "record" is an enabled item once no sheet is open, so the
  // guard also holds for a click that arrives late.
  EXPECT_EQ(translate_toolbar_command(*studio, "record"), std::nullopt);
  for (const auto& entry : more_menu(*studio)) EXPECT_FALSE(entry.enabled);
  studio->sheet.clear();

  // While recording, items keep their ids but change their meaning: "prev" is labelled "Discard
  // Recording" and translates to "abort".
  studio->recording = Recording{"L2"};
  items = toolbar_items(toolbar_snapshot(*studio));
  EXPECT_EQ(item(items, "prev").label, "Discard Recording");
  EXPECT_EQ(item(items, "record").label, "Stop and Save");
  EXPECT_FALSE(item(items, "search").enabled);
  EXPECT_FALSE(item(items, "Export").enabled);
  EXPECT_EQ(translate_toolbar_command(*studio, "prev"), "abort");
  EXPECT_EQ(translate_toolbar_command(*studio, "transport"), "pause");
  for (const auto& entry : more_menu(*studio)) EXPECT_FALSE(entry.enabled);
  // Removed before playback is set, so that the answers below come from playback alone.
  studio->recording.reset();

  studio->playback = Playback{};
  // During playback "prev" gives "play" and "transport" gives "pause". With nothing running,
  // "transport" is the one that gives "play".
  EXPECT_EQ(translate_toolbar_command(*studio, "prev"), "play");
  EXPECT_EQ(translate_toolbar_command(*studio, "transport"), "pause");
  studio->playback.reset();
  EXPECT_EQ(translate_toolbar_command(*studio, "transport"), "play");
  EXPECT_EQ(translate_toolbar_command(*studio, "record"), "record");
}

TEST_F(MainWindowModel, TitleAndSubtitle) {
  script.save();
  auto studio = open();
  EXPECT_EQ(window_title(*studio), "Script");
  EXPECT_EQ(window_subtitle(*studio), "2 of 4 recorded");
  studio->show_status("Line archived");  // a message never replaces the subtitle
  EXPECT_EQ(window_subtitle(*studio), "2 of 4 recorded");
  // Unlike a status message, a hint does take the subtitle's place, though an open sheet brings
  // the count back.
  studio->show_hint("Project updated");
  EXPECT_EQ(window_subtitle(*studio), "Project updated");
  studio->sheet = "Shortcuts";
  EXPECT_EQ(window_subtitle(*studio), "2 of 4 recorded");
  // The Welcome sheet takes over the whole window: application name as title, no subtitle, and a
  // hidden toolbar.
  studio->sheet = "Welcome";
  EXPECT_EQ(window_title(*studio), "Quorvel");
  EXPECT_EQ(window_subtitle(*studio), "");
  EXPECT_TRUE(toolbar_snapshot(*studio).hidden);
  studio->sheet.clear();
  // The hint from above must go, or it would stand in place of the audiobook subtitle.
  studio->clear_status();
  studio->prefs.mode = Workspace::Audiobook;
  EXPECT_EQ(window_subtitle(*studio), "Audiobook · 2 of 4");

  // No visible lines: nothing before or after, and nothing recorded of nothing.
  studio->prefs.mode = Workspace::Dialogue;
  studio->query = "nothing-matches-this";
  // Setting the query does not filter by itself; this call works out the visible lines again.
  studio->refresh_lines(true);
  ASSERT_TRUE(studio->visible.empty());
  // Hands the now empty list on to the tracks, so that they match the visible lines.
  studio->tracks.sync(studio->store, studio->visible, false);
  // Both numbers count visible lines, so a search that matches nothing gives 0 of 0 and not 0 of
  // 4.
  EXPECT_EQ(window_subtitle(*studio), "0 of 0 recorded");
  const auto items = toolbar_items(toolbar_snapshot(*studio));
  EXPECT_FALSE(item(items, "prev").enabled);
  EXPECT_FALSE(item(items, "next").enabled);
}

TEST_F(MainWindowModel, TheClockShowsTheSelectedTakeOrThePlayhead) {
  script.save();
  auto studio = open();
  studio->select_visible_line(0);
  // Written after the line is selected, so that selecting it cannot replace these values.
  studio->take_view.total_samples = 4 * 48000;
  studio->take_view.playhead = 0;
  // With the playhead at the start the clock shows the whole take: 192000 samples at 48000 per
  // second are 4000 ms. Once it has moved, the position is shown instead, so 24000 samples give
  // 500 ms.
  EXPECT_EQ(toolbar_time_ms(*studio), 4000u);
  studio->take_view.playhead = 24000;
  EXPECT_EQ(toolbar_time_ms(*studio), 500u);
  studio->select_visible_line(1);  // no take
  EXPECT_EQ(toolbar_time_ms(*studio), 0u);
}

}  // namespace
}  // namespace quorvel_gui
