#include "quorvel/gui/views/main_window.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "headless.hpp"
#include "studio_fixture.hpp"
#include "support/project_fixture.hpp"
#include "track_list.hpp"

namespace quorvel_gui::testing {
namespace {

using quorvel_core::test_support::Demo;
using quorvel_core::test_support::TempFolder;
using quorvel_core::test_support::write_file;

// A screen test: a Studio on a small project with fake machine services, drawn headless.
struct MainWindowTest : ::testing::Test {
  FakeMachine machine;
  TempFolder support;
  Demo demo;
  Headless ui;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    demo.save();
    write_file(support.path() / "appearance", "light");
    auto store = quorvel_core::Store::open(demo.root());
    ASSERT_TRUE(store) << store.error().joined();
    // The welcome is done, so no sheet covers the window.
    quorvel_core::test_support::write_file(support.path() / "guided-v1", "1");
    studio = create_studio(machine.services(), std::move(*store), support.path());
    ASSERT_TRUE(studio->sheet.empty());
  }
  Headless::View view() {
    return [this](view::Frame& frame) { view::render_main_window(*studio, ui.fonts(), frame); };
  }
};

TEST_F(MainWindowTest, TheSavedAppearanceChoosesThePalette) {
  EXPECT_EQ(studio->appearance, Appearance::Light);
  ui.frame(view());
  const ImVec4 light = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(light), IM_COL32(0xFF, 0xFF, 0xFF, 0xFF));
  studio->appearance = Appearance::Dark;
  ui.frame(view());
  const ImVec4 dark = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(dark), IM_COL32(0x23, 0x23, 0x26, 0xFF));
}

}  // namespace
}  // namespace quorvel_gui::testing

namespace quorvel_gui::testing {
namespace {

// The window on the five-line script, no sheet open.
struct WindowTest : StudioFixture {
  Headless ui;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    script.save();
    studio = open();
    ASSERT_TRUE(studio->sheet.empty());
    studio->select_visible_line(0);
  }
  Headless::View view() {
    return [this](view::Frame& frame) { view::render_main_window(*studio, ui.fonts(), frame); };
  }
};

TEST_F(WindowTest, TheTopBarRunsItsItems) {
  EXPECT_EQ(ui.click(view(), "record"), (std::vector<std::string>{"record"}));
  EXPECT_EQ(ui.click(view(), "play"), (std::vector<std::string>{"play"}));
  EXPECT_EQ(ui.click(view(), "File"), (std::vector<std::string>{"File"}));
  const view::Frame frame = ui.frame(view());
  EXPECT_EQ(frame.texts_in("sidebar:position"), (std::vector<std::string>{"1 / 4"}));
  EXPECT_TRUE(frame.shows("   00:04.000 "));
  EXPECT_TRUE(frame.shows("Script"));
  EXPECT_TRUE(frame.shows("2 of 4 recorded"));
  // The first row has nothing before it, so there is no "prev" to click.
  EXPECT_EQ(frame.find("prev"), nullptr);
  EXPECT_NE(frame.find("next"), nullptr);

  // While recording, "prev" discards and the transport pauses.
  studio->recording = Recording{"L1"};
  const view::Frame recording = ui.frame(view());
  EXPECT_NE(recording.find("abort"), nullptr);
  EXPECT_NE(recording.find("pause"), nullptr);
  EXPECT_TRUE(recording.shows("Recording"));
  EXPECT_NE(recording.find("record:live"), nullptr);
  studio->recording.reset();

  // A sheet leaves no item to click.
  studio->sheet = "Shortcuts";
  const view::Frame blocked = ui.frame(view());
  for (const char* id : {"record", "play", "next", "search", "Export", "File", "sidebar", "more"}) {
    EXPECT_EQ(blocked.find(id), nullptr) << id;
  }
}

TEST_F(WindowTest, TheMenusListTheirEntriesWithTheirStates) {
  // The top bar's last button opens the More menu and runs nothing itself.
  EXPECT_TRUE(ui.click(view(), "more").empty());
  view::Frame frame = ui.frame(view());
  const auto more = more_menu(*studio);
  ASSERT_EQ(more.size(), 22u);
  for (const auto& entry : more) {
    if (entry.command.empty()) continue;
    EXPECT_TRUE(frame.shows(entry.title)) << entry.title;
    EXPECT_EQ(frame.find(entry.command) != nullptr, entry.enabled) << entry.command;
  }
  EXPECT_EQ(ui.click(view(), "workspace:audiobook"),
            (std::vector<std::string>{"workspace:audiobook"}));
  EXPECT_FALSE(ui.frame(view()).shows("Keyboard Shortcuts"));  // the choice closed it

  // A right click on a track row asks for its line's menu, which selects the line first.
  const view::Element* row = frame.find("track:2:select-row");
  ASSERT_NE(row, nullptr);
  const ImVec2 point{row->min.x + 150, row->max.y - 6};
  ui.frame(view(), point, false, 1);
  const auto asked = ui.frame(view(), point, true, 1).commands();
  ASSERT_EQ(asked, (std::vector<std::string>{"track:2:Line"}));
  ui.frame(view(), point, false, 1);
  studio->run_command(asked.front());
  EXPECT_EQ(studio->prefs.line, "L3");
  EXPECT_EQ(studio->sheet, "Line");
  frame = ui.frame(view());
  for (const char* title : {"Edit Line", "Manage Takes", "Approve", "Move Take to Trash"}) {
    EXPECT_TRUE(frame.shows(title)) << title;
  }
  EXPECT_EQ(ui.click(view(), "approve"), (std::vector<std::string>{"approve"}));

  // While recording the More menu cannot open.
  studio->recording = Recording{"L1"};
  EXPECT_EQ(ui.frame(view()).find("more"), nullptr);
  for (const auto& entry : more_menu(*studio)) EXPECT_FALSE(entry.enabled);
}

TEST_F(WindowTest, TheBannerShowsTheStatusAndItsButtons) {
  studio->show_status("Exported 2 files");
  view::Frame frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Exported 2 files"));
  ASSERT_NE(frame.find("show-exports"), nullptr);
  const view::Element* close = frame.find("dismiss-message");
  ASSERT_NE(close, nullptr);
  EXPECT_NEAR(close->max.x - close->min.x, 22, 0.5);
  EXPECT_EQ(ui.click(view(), "dismiss-message"), (std::vector<std::string>{"dismiss-message"}));

  studio->show_status("Line archived");
  frame = ui.frame(view());
  EXPECT_EQ(frame.find("show-exports"), nullptr);
  // Over an open sheet the banner still shows.
  studio->sheet = "Shortcuts";
  EXPECT_TRUE(ui.frame(view()).shows("Line archived"));
}

TEST_F(WindowTest, AnEmptyProjectAsksForItsScript) {
  studio->query = "nothing-matches-this";
  studio->refresh_lines(true);
  ASSERT_TRUE(studio->visible.empty());
  const view::Frame frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Start your script"));
  EXPECT_TRUE(frame.shows("Drop a CSV, Markdown or JSON file here, or write your first line."));
  for (const char* id : {"Import Script:empty", "Connect Agent", "new-row"}) {
    EXPECT_NE(frame.find(id), nullptr) << id;
  }
  EXPECT_EQ(frame.texts_in("sidebar:position"), (std::vector<std::string>{"0 / 0"}));
}

TEST_F(WindowTest, TheNavigatorShowsUnlessHidden) {
  studio->prefs.navigator_hidden = false;
  view::Frame frame = ui.frame(view());
  EXPECT_NE(frame.find("Filters"), nullptr);
  EXPECT_NE(frame.find("stage"), nullptr);
  studio->prefs.navigator_hidden = true;
  frame = ui.frame(view());
  EXPECT_EQ(frame.find("Filters"), nullptr);
  EXPECT_NE(frame.find("track:0:select-row"), nullptr);  // the track view lists the lines
}

TEST_F(WindowTest, TheTrackViewShowsTrackRowsThatSelectTheirLines) {
  view::Frame frame = ui.frame(view());
  // The selected row holds the take editor; the others their overview or an empty lane.
  EXPECT_NE(frame.find("Takes"), nullptr);
  EXPECT_NE(frame.find("track:2:open-wave"), nullptr);
  EXPECT_EQ(frame.find("go:0"), nullptr);
  click_track_row(ui, view(), *studio, "track:2:select-row");
  EXPECT_EQ(studio->prefs.line, "L3");

  // Under a new-line editor at row 1 the later rows move down one, and so do their commands.
  studio->tracks.editor = {true, 1, true};
  click_track_row(ui, view(), *studio, "track:2:select-row");
  EXPECT_EQ(studio->prefs.line, "L2");
  click_track_row(ui, view(), *studio, "track:3:select-row");
  EXPECT_EQ(studio->prefs.line, "L3");
  EXPECT_EQ(ui.frame(view()).texts_in("track:3:choose"), std::vector<std::string>{"3"});
}

}  // namespace
}  // namespace quorvel_gui::testing
