/*
 * Checks adding, editing and moving script lines through studio commands and the functions under
 * them. An editor test opens a form filled from a line or a draft, types into its inputs and then
 * saves; the outcome is compared with the project read back from disk, and where it matters with
 * the selection and the undo journal. Several tests run a table of cases through the same steps.
 * Refused operations must leave the bytes on disk as they were.
 */
#include "quorvel/gui/model/row_editor.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/gui/model/screens.hpp"
#include "saved_project.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using testing::line_of;
using testing::saved_project;
using testing::select;

using quorvel_core::Line;
using quorvel_core::Project;
using testing::StudioFixture;

std::vector<std::string> ids(const Project& project) {
  std::vector<std::string> out;
  for (const auto& line : project.lines) out.push_back(line.id);
  return out;
}

// A null input fails the test but returns only from this helper, so the caller goes on. The text
// is replaced as a whole, not added to.
void type(const Input& input, std::string text) {
  ASSERT_TRUE(input);
  input->text = std::move(text);
}

TEST(NextFreeLineId, SkipsIdsInAnyCase) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;
    std::size_t counter;
    std::string id;
    std::size_t after;
  };
  // These ids begin with "l" and a digit, not "line_", so none of them is in the way. The case
  // shows that 12001 keeps its five digits, since padding to four only sets a minimum.
  std::vector<std::string> many;
  for (int i = 1; i <= 12000; ++i) many.push_back("l" + std::to_string(i));
  const std::vector<Case> cases{
      {"an empty script", {}, 1, "line_0001", 2},
      {"a taken id in other case", {"line_0001", "LINE_0003"}, 3, "line_0004", 5},
      {"four digits are the least", many, 12001, "line_12001", 12002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project = Project::create("P");
    for (const auto& id : c.existing)
      project.lines.push_back(quorvel_core::test_support::make_line(id));
    // The counter is passed by reference and ends one past the number used. From 3, LINE_0003 is
    // taken whatever its case, so line_0004 is given and the counter becomes 5.
    std::size_t counter = c.counter;
    EXPECT_EQ(tracks::next_free_line_id(counter, project), c.id);
    EXPECT_EQ(counter, c.after);
  }
}

struct RowEditorTest : StudioFixture {};

TEST_F(RowEditorTest, OpensOnTheSelectedLineOrANewOneUnderIt) {
  script.project.lines[2].extra["line_notes"] = 7;  // not a string: opens empty
  script.save();
  auto studio = open();
  select(*studio, "L3");
  studio->wave.open = true;

  ASSERT_TRUE(studio->handle_command("edit-row"));
  ASSERT_TRUE(studio->row_form);
  EXPECT_TRUE(studio->row_editor_open);
  EXPECT_FALSE(studio->wave.open);
  EXPECT_EQ(studio->row_form->speaker->text, "Ava");
  EXPECT_EQ(studio->row_form->dialogue->text, "Hello again.");
  EXPECT_EQ(studio->row_form->notes->text, "");
  EXPECT_TRUE(studio->row_form->dialogue->focus);
  // Rows count from 0, so L3 is row 2, and the new line further down gets row 3, right under it.
  EXPECT_EQ(studio->tracks.editor.row, 2u);
  EXPECT_FALSE(studio->tracks.editor.new_line);
  ASSERT_TRUE(studio->handle_command("cancel-row"));
  EXPECT_FALSE(studio->row_editor_open || studio->row_form || studio->tracks.editor.open);

  ASSERT_TRUE(studio->handle_command("new-row"));
  EXPECT_EQ(studio->tracks.editor.row, 3u);
  EXPECT_TRUE(studio->tracks.editor.new_line);
  // A reference into the open form, so it is valid only while the form exists. The draft has L3's
  // chapter and character but none of its text or takes.
  const Line& draft = studio->row_form->snapshot;
  EXPECT_EQ(draft.id, "line_0006");
  EXPECT_EQ(draft.chapter, "Two");
  EXPECT_EQ(draft.character, "Ava");
  EXPECT_EQ(draft.status, "unrecorded");
  EXPECT_TRUE(draft.text.empty() && draft.takes.empty() && !draft.active_take_id);
  EXPECT_EQ(studio->row_form->speaker->text, "Ava");
}

TEST_F(RowEditorTest, SavesTheFormIntoTheLine) {
  script.save();
  auto studio = open();
  select(*studio, "L2");
  // The number in the command is a row counted from 0, so 1 is L2, the line already selected.
  ASSERT_TRUE(studio->handle_command("track:1:edit-row"));
  // A speaker of spaces alone is saved as no character, while the notes keep their outer spaces.
  type(studio->row_form->speaker, "   ");
  type(studio->row_form->dialogue, "Good evening.");
  type(studio->row_form->notes, " softly ");
  ASSERT_TRUE(studio->handle_command("save-row"));
  EXPECT_FALSE(studio->row_editor_open);
  const Project after = saved_project(*studio);
  const Line& l2 = line_of(after, "L2");
  EXPECT_EQ(l2.text, "Good evening.");
  EXPECT_FALSE(l2.character);
  EXPECT_EQ(l2.extra.at("line_notes"), " softly ");
  EXPECT_EQ(studio->prefs.line, "L2");
  // Unlike a move, a saved edit adds no undo entry.
  EXPECT_TRUE(studio->undo_journal.empty());
}

TEST_F(RowEditorTest, ANewLineGoesUnderTheSelectionOrAtTheEnd) {
  script.save();
  struct Case {
    const char* name;
    std::function<void(Studio&)> setup;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases{
      {"under the selected line",
       [](Studio& s) { select(s, "L1"); },
       {"L1", "line_0006", "L2", "L3", "L4", "A1"}},
      {"at the end when the selection is filtered out",
       [](Studio& s) {
         select(s, "L1");
         // L1 is not in chapter Two, so the filter hides it. The selection is put back after the
         // refresh, which may have changed it.
         s.filters["chapter"] = "Two";
         s.refresh_lines(false);
         s.prefs.line = "L1";  // still selected, out of view
       },
       {"L1", "L2", "L3", "L4", "A1", "line_0006"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case saves a line into the same script, so the file is kept here and written back at
    // the end; otherwise the second case would start with line_0006 already there.
    const std::string original = script.bytes();
    auto studio = open();
    c.setup(*studio);
    ASSERT_TRUE(open_row_editor(*studio, true));
    type(studio->row_form->dialogue, "A new line.");
    ASSERT_TRUE(save_line_edit(*studio));
    EXPECT_EQ(ids(saved_project(*studio)), c.order);
    EXPECT_EQ(studio->prefs.line, "line_0006");
    EXPECT_EQ(studio->selected_line()->id, "line_0006");
    quorvel_core::test_support::write_file(script.root() / "project.json", original);
  }
}

TEST_F(RowEditorTest, ASavedLineThatASearchHidesIsShown) {
  script.save();
  auto studio = open();
  studio->query = "morning";
  studio->search_text = "morning";
  studio->refresh_lines(true);
  select(*studio, "L2");
  // Only L2 matches "morning". Its new text does not, so the saved line would vanish from the view
  // if the search stayed; both search strings must therefore be cleared.
  ASSERT_EQ(studio->visible.size(), 1u);
  ASSERT_TRUE(open_row_editor(*studio, false));
  type(studio->row_form->dialogue, "Good evening.");
  ASSERT_TRUE(save_line_edit(*studio));
  EXPECT_TRUE(studio->query.empty());
  EXPECT_TRUE(studio->search_text.empty());
  EXPECT_EQ(studio->prefs.line, "L2");
  EXPECT_EQ(studio->visible.size(), 4u);
}

TEST_F(RowEditorTest, RefusedSavesKeepTheEditorOpenAndTheProjectUnchanged) {
  struct Case {
    const char* name;
    std::function<void(Studio&, const std::string& root)> meanwhile;
    std::string error;
  };
  const std::vector<Case> cases{
      {"no editor", [](Studio& s, const std::string&) { close_row_editor(s); }, kNoLineEdited},
      {"blank dialogue", [](Studio& s, const std::string&) { type(s.row_form->dialogue, " \t"); },
       kEnterDialogue},
      {"the line changed in memory",
       [](Studio& s, const std::string&) {
         (*s.store.project.edit("L1"))->extra["line_notes"] = "theirs";
       },
       kRowChangedElsewhere},
      {"the line changed on disk",
       [](Studio& s, const std::string&) {
         // A second store on the same folder writes to disk without touching the studio's copy, as
         // another program would.
         auto other = quorvel_core::Store::open(s.store.root);
         ASSERT_TRUE(other);
         (*other->project.edit("L1"))->character = "Ben";
         ASSERT_TRUE(other->commit());
       },
       kRowChangedElsewhere},
      {"another line changed on disk",
       [](Studio& s, const std::string&) {
         auto other = quorvel_core::Store::open(s.store.root);
         ASSERT_TRUE(other);
         (*other->project.edit("L2"))->text = "Theirs.";
         ASSERT_TRUE(other->commit());
       },
       "Project changed on disk. Reload before saving"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new project, because some of them write to disk.
    testing::ScriptProject fresh;
    fresh.save();
    quorvel_core::test_support::write_file(support_folder.path() / "guided-v1", "1");
    auto store = quorvel_core::Store::open(fresh.root());
    ASSERT_TRUE(store);
    auto studio = create_studio(machine.services(), std::move(*store), support_folder.path());
    select(*studio, "L1");
    ASSERT_TRUE(open_row_editor(*studio, false));
    type(studio->row_form->dialogue, "Mine.");
    c.meanwhile(*studio, fresh.root().string());
    // Taken after `meanwhile`, so the outside change is part of the expected state and only a
    // write by the refused save would differ.
    const std::string bytes = fresh.bytes();
    const auto lines = studio->store.project.lines;
    auto refused = studio->handle_command("save-row");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), c.error);
    EXPECT_EQ(fresh.bytes(), bytes);
    EXPECT_EQ(studio->store.project.lines, lines);
    if (c.error != kNoLineEdited) {
      EXPECT_TRUE(studio->row_editor_open && studio->row_form);
    }
  }
}

TEST_F(RowEditorTest, MovesALineAndUndoesTheMove) {
  script.save();
  auto studio = open();
  select(*studio, "L3");
  ASSERT_TRUE(studio->handle_command("move:up"));
  EXPECT_EQ(ids(saved_project(*studio)), (std::vector<std::string>{"L1", "L3", "L2", "L4", "A1"}));
  EXPECT_EQ(studio->prefs.line, "L3");
  ASSERT_TRUE(studio->handle_command("move:down"));
  // Undoes just the move down: L3 goes back above L2, and the journal keeps the entry of the move
  // up.
  ASSERT_TRUE(studio->handle_command("undo"));
  EXPECT_EQ(ids(saved_project(*studio)), (std::vector<std::string>{"L1", "L3", "L2", "L4", "A1"}));
  // With true the line lands after its target: L1 leaves index 0 and ends behind L4, at index 3.
  ASSERT_TRUE(move_line(*studio, "L1", "L4", true));
  EXPECT_EQ(ids(saved_project(*studio)), (std::vector<std::string>{"L3", "L2", "L4", "L1", "A1"}));
  EXPECT_EQ(studio->prefs.line, "L1");
  EXPECT_EQ(studio->undo_journal.entries().size(), 2u);
  // The entry holds the moved line and its old index, 0, which is enough to put it back.
  EXPECT_EQ(studio->undo_journal.entries().back(), (journal::Removed{journal::Order{"L1", 0}}));

  // The newest move goes first: L1 returns to index 0, giving L1, L3, L2, L4, A1, and then L3
  // returns to index 2.
  ASSERT_TRUE(studio->handle_command("undo"));
  ASSERT_TRUE(studio->handle_command("undo"));
  EXPECT_EQ(ids(saved_project(*studio)), (std::vector<std::string>{"L1", "L2", "L3", "L4", "A1"}));
  EXPECT_EQ(studio->status, "Line order restored");
}

TEST_F(RowEditorTest, RefusedMovesChangeNothing) {
  script.save();
  struct Case {
    const char* name;
    std::function<void(Studio&)> setup;
    std::string line;
    std::string error;
  };
  const std::vector<Case> cases{
      {"while editing", [](Studio& s) { ASSERT_TRUE(open_row_editor(s, false)); }, "L1",
       kFinishFirst},
      {"with a sheet open", [](Studio& s) { s.sheet = "Shortcuts"; }, "L1", kFinishFirst},
      {"a line that is not there", [](Studio&) {}, "L9", kMissingLine},
      {"onto itself", [](Studio&) {}, "L2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto studio = open();
    select(*studio, "L1");
    c.setup(*studio);
    const std::string bytes = script.bytes();
    auto moved = move_line(*studio, c.line, "L2", false);
    // A move that succeeds gives an empty string here, so "onto itself" is accepted, yet it must
    // write nothing and add no undo entry.
    EXPECT_EQ(moved ? std::string() : moved.error().text(), c.error);
    EXPECT_EQ(script.bytes(), bytes);
    EXPECT_TRUE(studio->undo_journal.empty());
  }
}

}  // namespace
}  // namespace quorvel_gui
