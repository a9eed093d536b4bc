/*
 * Checks the editor that opens inside the track list, once to add a line below the selected one
 * and once to edit a line where it stands. Each test selects a visible line, opens the editor on
 * the studio, draws the list and clicks a button. A click returns the command's name and changes
 * nothing yet; `run_command` then saves or cancels and closes the editor.
 */
#include "quorvel/gui/views/row_editor.hpp"

#include <gtest/gtest.h>

#include "headless.hpp"
#include "quorvel/gui/model/row_editor.hpp"
#include "studio_fixture.hpp"
#include "track_list.hpp"

namespace quorvel_gui::testing {
namespace {

struct RowEditorViewTest : StudioFixture {
  Headless ui;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    script.save();
    studio = open();
  }
  Headless::View tracks_view() { return track_list_view(ui, *studio); }
};

TEST_F(RowEditorViewTest, TheEditorRowTakesThePlaceOfItsRow) {
  studio->select_visible_line(0);
  // With true the editor is for a new line after the selected one, and its button reads "Add
  // Line"; with false, as in the next test, it edits the selected line and reads "Save".
  ASSERT_TRUE(open_row_editor(*studio, true));
  auto frame = ui.frame(tracks_view());
  const view::Element* dialogue = frame.find("row-editor:dialogue");
  const view::Element* speaker = frame.find("row-editor:speaker");
  const view::Element* notes = frame.find("row-editor:notes");
  ASSERT_TRUE(dialogue && speaker && notes);
  // Rows are counted from the top of the screen, so row 1 spans `height` to `2 * height`, and the
  // dialogue field has to lie inside that span.
  const float height = view::track_row_height(15);
  // Row 1 of the list, under the selected line; the notes under the dialogue, the speaker left.
  EXPECT_GE(dialogue->min.y, height);
  EXPECT_LT(dialogue->max.y, 2 * height);
  EXPECT_GT(notes->min.y, dialogue->min.y);
  EXPECT_LT(speaker->max.x, dialogue->min.x);
  EXPECT_EQ(frame.texts_in("save-row"), std::vector<std::string>{"Add Line"});
  EXPECT_EQ(frame.texts_in("cancel-row"), std::vector<std::string>{"Cancel"});
  // The rows after it still show their lines, one position down.
  EXPECT_NE(frame.find("track:2:select-row"), nullptr);

  // The text goes straight into the form's input, so the test needs no keyboard focus or typed
  // characters before saving.
  studio->row_form->dialogue->text = "Written in the row.";
  const auto commands = ui.click(tracks_view(), "save-row");
  ASSERT_EQ(commands, std::vector<std::string>{"save-row"});
  studio->run_command(commands.front());
  EXPECT_FALSE(studio->row_editor_open);
  EXPECT_EQ(studio->selected_line()->text, "Written in the row.");
  EXPECT_EQ(studio->store.project.lines[1].id, "line_0006");
}

TEST_F(RowEditorViewTest, AnEditedLineSavesOrCancels) {
  studio->select_visible_line(2);
  ASSERT_TRUE(open_row_editor(*studio, false));
  auto frame = ui.frame(tracks_view());
  EXPECT_EQ(frame.texts_in("save-row"), std::vector<std::string>{"Save"});
  // The editor stands in for row 2, so that row has no select button until the edit is cancelled.
  EXPECT_EQ(frame.find("track:2:select-row"), nullptr);
  const auto commands = ui.click(tracks_view(), "cancel-row");
  ASSERT_EQ(commands, std::vector<std::string>{"cancel-row"});
  studio->run_command(commands.front());
  EXPECT_FALSE(studio->row_editor_open);
  EXPECT_NE(ui.frame(tracks_view()).find("track:2:select-row"), nullptr);
}

}  // namespace
}  // namespace quorvel_gui::testing
