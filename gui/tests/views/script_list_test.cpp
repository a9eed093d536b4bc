/*
 * Checks the script list in two ways: through the whole main window, for texts, sizes, clicks and
 * scrolling, and through the row builder alone, for the exact nodes a range gives. Rows are
 * addressed by their zero-based position in the studio's visible list, while status buttons carry
 * the line's id. Tests that change the query or the lines have to call `refresh_lines` before
 * drawing, because the list is drawn from the visible positions and not from the project directly.
 */
#include "quorvel/gui/views/script_list.hpp"

#include <gtest/gtest.h>

#include "headless.hpp"
#include "quorvel/gui/views/main_window.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using quorvel_core::test_support::make_line;

struct ScriptListTest : StudioFixture {
  Headless ui;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    // ImGui labels hide what follows "##", and printf-style text calls would read "%s" as a
    // format, so this line shows whether the list draws script text literally. It is changed
    // before saving so that the studio loads it.
    script.project.lines[1].text = "Say ## twice,\nthen 100%s.";
    script.save();
    studio = open();
  }
  Headless::View window() {
    return [this](view::Frame& frame) { view::render_main_window(*studio, ui.fonts(), frame); };
  }
  // Builds the rows without the window around them and hands the nodes out through `made`, which
  // has to outlive the frame. The assignment replaces what an earlier call left there.
  Headless::View rows(std::size_t first, std::size_t last, std::vector<view::Node>* made) {
    return [this, first, last, made](view::Frame& frame) {
      const view::Kit kit{ui.fonts(), view::dark_palette(), frame};
      *made = view::script_rows(kit, *studio, first, last);
    };
  }
};

TEST_F(ScriptListTest, ClickingARowGoesToItsVisiblePosition) {
  EXPECT_EQ(ui.click(window(), "go:1"), std::vector<std::string>{"go:1"});
  // The status mark of a row is a button of its own: only it runs.
  EXPECT_EQ(ui.click(window(), "choose:L3"), std::vector<std::string>{"choose:L3"});
  // Running the command selects the line; the row then shows as selected.
  studio->run_command("go:1");
  // Position 1 is the second visible line, hence L2.
  EXPECT_EQ(studio->prefs.line, "L2");
  EXPECT_EQ(ui.frame(window()).find("choose:A1"), nullptr);  // archived: not in the list
}

TEST_F(ScriptListTest, RowsShowNumberSpeakerAndTheWholeTextOnOneLine) {
  const auto frame = ui.frame(window());
  // The number shown is the position plus one: `go:0` reads "1".
  EXPECT_EQ(frame.texts_in("go:0"), (std::vector<std::string>{"1", "Ava", "Hello world, hello."}));
  // "##" and "%s" are drawn as written; the line break is a space.
  EXPECT_EQ(frame.texts_in("go:1"),
            (std::vector<std::string>{"2", "Ben", "Say ## twice, then 100%s."}));
  EXPECT_TRUE(frame.shows("4 lines"));
  const auto* row = frame.find("go:0");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->max.x - row->min.x, view::kScriptRowWidth);
  EXPECT_EQ(row->max.y - row->min.y, view::kScriptRowHeight);
}

TEST_F(ScriptListTest, TheRangeEndsWithTheVisibleList) {
  std::vector<view::Node> made;
  // Four lines are visible, so a range from 2 to 10 is cut to positions 2 and 3, and one starting
  // at 7 gives no rows.
  ui.frame(rows(2, 10, &made));
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].command, "go:2");
  EXPECT_EQ(made[1].command, "go:3");
  EXPECT_EQ(made[1].children.back().command, "choose:L4");
  ui.frame(rows(7, 9, &made));
  EXPECT_TRUE(made.empty());
  // An index that names no line ends the range instead of failing.
  studio->visible = {0, 99, 2};
  ui.frame(rows(0, 3, &made));
  // Position 2 names a real line but is not built either: the range stops at the bad index 99 and
  // does not skip over it.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].command, "go:0");
}

TEST_F(ScriptListTest, TheSelectedRowAndChosenLinesAreMarked) {
  std::vector<view::Node> made;
  studio->select_visible_line(2);
  // Chosen lines are kept by id and the selection is set by position, so here row 0 is chosen and
  // row 2 is selected.
  studio->chosen = {"L1"};
  ui.frame(rows(0, 4, &made));
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[2].background_, 0x245799FFu);
  EXPECT_EQ(made[0].background_, 0u);
  // The status button is the last child of a row, and its first child holds the icon's name as
  // text.
  const auto status = [](const view::Node& row) { return row.children.back().children[0].text; };
  EXPECT_EQ(status(made[0]), "square-check");
  EXPECT_EQ(status(made[1]), "circle");
  EXPECT_EQ(status(made[2]), "audio-lines");
  EXPECT_EQ(made[2].children.back().children[0].color, 0xFFFFFFu);  // white on the selection
  EXPECT_EQ(made[1].children[1].children[1].color, 0xC0C0C6u);
}

TEST_F(ScriptListTest, AnEmptyViewSaysSo) {
  studio->query = "zebra";
  // The query takes effect when the list is rebuilt; setting it alone would leave the old rows
  // visible.
  studio->refresh_lines();
  const auto frame = ui.frame(window());
  EXPECT_TRUE(frame.shows("No lines in this view"));
  EXPECT_TRUE(frame.shows("0 lines"));
}

TEST_F(ScriptListTest, OnlyTheRowsOnScreenAreBuilt) {
  auto& lines = studio->store.project.lines;
  lines.clear();
  for (int i = 0; i < 10000; ++i) lines.push_back(make_line("L" + std::to_string(i)));
  studio->refresh_lines();
  ASSERT_EQ(studio->visible.size(), 10000u);
  const auto frame = ui.frame(window());
  std::size_t rows = 0;
  // Adds one for each element whose id starts with "go:". The loose bounds allow for changes in
  // the window's layout, yet fail at once if all 10000 rows are built.
  for (const auto& element : frame.elements()) rows += element.id.starts_with("go:");
  EXPECT_GT(rows, 5u);
  EXPECT_LT(rows, 20u);
  // The row the model asks for comes into view.
  studio->select_visible_line(9000);
  // This frame lets the list scroll to the selected row; the next one is checked.
  ui.frame(window());
  const auto later = ui.frame(window());
  EXPECT_NE(later.find("go:9000"), nullptr);
  EXPECT_EQ(later.find("go:0"), nullptr);
}

}  // namespace
}  // namespace quorvel_gui::testing
