/*
 * Runs window commands on takes and lines and checks both the saved project and the window. A
 * table of rows drives one parameterized test: change the project, save it, open a studio, prepare
 * it, give the command, then compare the error or inspect what was left behind. Results are read
 * from disk again, so a change that stayed in memory would not pass. The undo tests go further and
 * follow commands, a row move and an import back through the journal, including a reversal that
 * fails.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/hash.hpp"
#include "quorvel/gui/model/takes.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using quorvel_core::Line;
using quorvel_core::Project;
using testing::at_save_time_of;
using testing::FakeMachine;
using testing::StudioFixture;

// The project as saved on disk.
Project saved(const Studio& studio) {
  // Opens a second store and leaves the studio's own alone, which may hold changes not yet saved.
  auto store = quorvel_core::Store::open(studio.store.root);
  EXPECT_TRUE(store) << store.error().joined();
  // An expectation does not end the test, so a failed read still has to return something: an empty
  // project.
  return store ? store->project : Project{};
}
const Line& line_of(const Project& project, const std::string& id) {
  // Static, so that the returned reference stays valid when the line is missing. Otherwise the
  // reference points into `project`, which the caller has to keep alive.
  static const Line none;
  auto line = project.line(id);
  EXPECT_TRUE(line) << id;
  // The result holds a pointer to the line, hence the two dereferences.
  return line ? **line : none;
}

// One command in one state: the error it gives ("" for none), then what it left on disk and in
// the window.
struct Row {
  const char* name;
  // May be null, as may `setup` and `check`; the test then skips that step.
  std::function<void(Project&)> project;  // changes before the project is saved
  std::function<void(Studio&)> setup;
  std::string command;
  // Compared with the whole joined chain of messages, not just the first one. When it is set,
  // `check` is not run.
  std::string error;
  // Gets the project as read back from disk, then the studio for window state and the machine for
  // the clipboard.
  std::function<void(const Project&, Studio&, FakeMachine&)> check;
};

void second_take(Project& project) {
  auto& l1 = project.lines[0];
  quorvel_core::test_support::record(l1, "t002");
  // Selects t001 explicitly, so the rows can rely on it being active and t002 being the spare.
  l1.select("t001");
}

std::vector<Row> rows() {
  const auto on = [](const std::string& line) {
    // Captures `line` by value: the setup runs long after the outer call has returned, when a
    // reference would be dangling.
    return [line](Studio& s) {
      s.prefs.line = line;
      // Rebuilds the visible rows for the new selection, as commands that look at neighbouring
      // rows depend on them.
      s.refresh_lines(false);
    };
  };
  const auto with_status = [](std::string status, bool take) {
    return [status, take](Project& p) {
      // `take` chooses the line: true gives L1, which has a recording, and false gives L2, which
      // has none. The same status can lead to different results on the two.
      auto& line = p.lines[take ? 0 : 1];
      line.status = status;
    };
  };
  return {
      {"select a take", second_take, on("L1"), "select:t002", "",
       [](const Project& p, Studio&, FakeMachine&) {
         EXPECT_EQ(line_of(p, "L1").active_take_id, "t002");
       }},
      {"select a take in the trash",
       [](Project& p) {
         second_take(p);
         // A trashed take has both the flag and a path under trash/; the row sets the two
         // together, as the trash command leaves them.
         p.lines[0].takes[1].trashed = true;
         p.lines[0].takes[1].file = "trash/L1/t002_20240101T000000000Z.wav";
       },
       on("L1"), "select:t002", "Take is in trash", nullptr},
      {"trash the active take", second_take, on("L1"), "trash", "",
       [](const Project& p, Studio& s, FakeMachine&) {
         const Line& l1 = line_of(p, "L1");
         // Trashing moves the file and passes the selection on: t001 goes to trash/L1 and the
         // remaining t002 becomes active. The journal entry names line and take, which is what
         // undo needs to find it again.
         EXPECT_TRUE(l1.takes[0].trashed);
         EXPECT_EQ(l1.takes[0].file, "trash/L1/t001_20240101T000000000Z.wav");
         EXPECT_EQ(l1.active_take_id, "t002");
         EXPECT_EQ(s.status, kTakeTrashed);
         ASSERT_NE(s.undo_journal.newest(), nullptr);
         EXPECT_EQ(*s.undo_journal.newest(), journal::Removed(journal::Take{"L1", "t001"}));
       }},
      {"trash without a take", nullptr, on("L2"), "trash", "Record a take first", nullptr},
      {"remove a take by id", second_take, on("L1"), "remove:t002", "",
       [](const Project& p, Studio&, FakeMachine&) {
         EXPECT_TRUE(line_of(p, "L1").takes[1].trashed);
         // The removed take was not the active one, so the selection stays on t001.
         EXPECT_EQ(line_of(p, "L1").active_take_id, "t001");
       }},
      {"previous-trash on the first row", nullptr, on("L1"), "previous-trash",
       "Already at first line", nullptr},
      {"previous-trash trashes the line above", nullptr, on("L2"), "previous-trash", "",
       [](const Project& p, Studio& s, FakeMachine&) {
         EXPECT_TRUE(line_of(p, "L1").takes[0].trashed);
         // L1 had a single take; with that in the trash the status falls back to "unrecorded". The
         // command acts on the row above the selected one and moves the selection there.
         EXPECT_EQ(line_of(p, "L1").status, "unrecorded");
         EXPECT_EQ(s.prefs.line, "L1");
       }},
      {"previous-trash under a status filter keeps the line", nullptr,
       [](Studio& s) {
         // Under this filter L2, which has no take, is hidden, so the row above L3 is L1. Trashing
         // its take makes L1 "unrecorded" and the filter would hide it too, so the command drops
         // the filter to keep L1 selected.
         s.filters["status"] = "recorded";
         s.prefs.line = "L3";
         s.refresh_lines(false);
       },
       "previous-trash", "",
       [](const Project& p, Studio& s, FakeMachine&) {
         EXPECT_TRUE(line_of(p, "L1").takes[0].trashed);
         EXPECT_FALSE(s.filters.contains("status"));
         EXPECT_EQ(s.prefs.line, "L1");
       }},
      {"approve", nullptr, on("L1"), "approve", "",
       [](const Project& p, Studio&, FakeMachine&) {
         EXPECT_EQ(line_of(p, "L1").status, "approved");
       }},
      {"approve an approved line", with_status("approved", true), on("L1"), "approve", "",
       [](const Project& p, Studio&, FakeMachine&) {
         // The command is a toggle: a second approval takes the first one back, to "recorded".
         EXPECT_EQ(line_of(p, "L1").status, "recorded");
       }},
      {"approve without a take", nullptr, on("L2"), "approve", "Record a take before approving",
       nullptr},
      {"flag", nullptr, on("L1"), "flag", "",
       [](const Project& p, Studio&, FakeMachine&) {
         EXPECT_EQ(line_of(p, "L1").status, "needs_rerecord");
       }},
      {"flag a flagged line with a take", with_status("needs_rerecord", true), on("L1"), "flag", "",
       [](const Project& p, Studio&, FakeMachine&) {
         // Lifting the flag derives the status from the takes: "recorded" for L1 with its take,
         // "unrecorded" for L2 in the next row.
         EXPECT_EQ(line_of(p, "L1").status, "recorded");
       }},
      {"flag a flagged line without a take", with_status("needs_rerecord", false), on("L2"), "flag",
       "",
       [](const Project& p, Studio&, FakeMachine&) {
         EXPECT_EQ(line_of(p, "L2").status, "unrecorded");
       }},
      {"ack a changed text", [](Project& p) { p.lines[0].text = "Hello there, world."; }, on("L1"),
       "ack", "",
       [](const Project& p, Studio&, FakeMachine&) {
         const Line& l1 = line_of(p, "L1");
         // The take remembers a hash of the text it was recorded for. Acknowledging replaces it
         // with the hash of the new text, so the line no longer counts as changed although the
         // audio is the same.
         EXPECT_EQ(l1.takes[0].text_sha256, quorvel_core::hash("Hello there, world."));
         EXPECT_FALSE(l1.changed());
       }},
      {"ack without a take", nullptr, on("L2"), "ack", "No take selected", nullptr},
      {"variant skips a taken id",
       [](Project& p) {
         // Takes the id L1_alt1 without being marked as a variant of L1: the search for a free
         // number looks at ids alone.
         auto alt = quorvel_core::test_support::make_line("L1_alt1", "Other.");
         p.lines.push_back(alt);
       },
       on("L1"), "variant", "",
       [](const Project& p, Studio& s, FakeMachine&) {
         ASSERT_GE(p.lines.size(), 2u);
         // The new line goes directly behind its base, at index 1, although the line holding
         // L1_alt1 is at the end. It copies the text but starts with no takes.
         EXPECT_EQ(p.lines[1].id, "L1_alt2");
         EXPECT_EQ(p.lines[1].variant_of, "L1");
         EXPECT_EQ(p.lines[1].text, "Hello world, hello.");
         EXPECT_TRUE(p.lines[1].takes.empty());
         EXPECT_EQ(p.lines[1].status, "unrecorded");
         EXPECT_EQ(s.prefs.line, "L1_alt2");
         EXPECT_EQ(s.sheet, "Edit Line");
       }},
      {"variant of a variant keeps its base",
       [](Project& p) {
         auto alt = quorvel_core::test_support::make_line("L1_alt2", "Other.");
         alt.variant_of = "L1";
         // The ids alt1 and alt2 are both taken, at different places in the list. The next one is
         // built from the base, giving L1_alt3 and not L1_alt2_alt1, and is inserted behind the
         // selected line, at index 2.
         p.lines.insert(p.lines.begin() + 1, alt);
         p.lines.push_back(quorvel_core::test_support::make_line("L1_alt1", "Another."));
       },
       on("L1_alt2"), "variant", "",
       [](const Project& p, Studio&, FakeMachine&) {
         ASSERT_GE(p.lines.size(), 3u);
         EXPECT_EQ(p.lines[2].id, "L1_alt3");
         EXPECT_EQ(p.lines[2].variant_of, "L1");
       }},
      {"archive", nullptr, on("L1"), "archive", "",
       [](const Project& p, Studio& s, FakeMachine&) {
         EXPECT_TRUE(line_of(p, "L1").archived);
         EXPECT_EQ(s.status, kLineArchived);
         EXPECT_EQ(s.prefs.line, "L2");  // the row that took its place
         EXPECT_EQ(*s.undo_journal.newest(), journal::Removed(journal::Archived{"L1"}));
       }},
      {"archive the last row", nullptr, on("L4"), "archive", "",
       [](const Project& p, Studio& s, FakeMachine&) {
         EXPECT_TRUE(line_of(p, "L4").archived);
         // There is no visible row below L4, so the selection goes to the one above.
         EXPECT_EQ(s.prefs.line, "L3");
       }},
      {"unarchive", nullptr,
       [](Studio& s) {
         // An archived line can only be selected while archived lines are shown, so this comes
         // before the refresh.
         s.prefs.show_archived = true;
         s.prefs.line = "A1";
         s.refresh_lines(false);
         s.sheet = "Line";
       },
       "archive", "",
       [](const Project& p, Studio& s, FakeMachine&) {
         EXPECT_FALSE(line_of(p, "A1").archived);
         EXPECT_TRUE(s.sheet.empty());
         // Restoring leaves no journal entry, unlike archiving; the same command can simply be
         // given again.
         EXPECT_TRUE(s.undo_journal.empty());
       }},
      {"copy-id", nullptr, on("L3"), "copy-id", "",
       [](const Project&, Studio& s, FakeMachine& m) {
         EXPECT_EQ(m.clipboard.contents, "L3");
         EXPECT_EQ(s.status, "Line ID copied");
       }},
      {"Line opens the line's menu", nullptr, on("L1"), "Line", "",
       [](const Project&, Studio& s, FakeMachine&) { EXPECT_EQ(s.sheet, "Line"); }},
      {"undo with an empty journal goes to the waveform", nullptr, on("L1"), "undo",
       "No earlier edit for this take", nullptr},
      {"play on a line without a take", nullptr, on("L2"), "play", "",
       [](const Project&, Studio& s, FakeMachine&) {
         // The command itself succeeds; that nothing can be played is told in the status only, so
         // the row expects no error.
         EXPECT_EQ(s.status, kNoRecordingHere);
         EXPECT_FALSE(s.playback);
       }},
      {"review with nothing in scope", nullptr,
       [](Studio& s) {
         // The scope is "Selection" but no line has been chosen, so there is nothing to review,
         // even with L1 as the current line.
         s.prefs.scope = "Selection";
         s.prefs.line = "L1";
       },
       "review", "Select lines in the script first", nullptr},
      {"conversation without recorded lines in the selection", nullptr,
       [](Studio& s) {
         // Lines are chosen here, but neither has a recording to play.
         s.chosen = {"L2", "L4"};
       },
       "conversation", "Record a line or select a recorded line first", nullptr},
      {"external without a take", nullptr, on("L2"), "external", "Select a take to edit", nullptr},
  };
}

struct TakeCommandTest : StudioFixture, ::testing::WithParamInterface<Row> {};

TEST_P(TakeCommandTest, LeavesTheProjectAsExpected) {
  const Row& row = GetParam();
  // The order matters: project changes must come before the save to reach the studio, and the
  // setup needs the open studio. Calling an empty std::function would throw, hence the tests for
  // null.
  if (row.project) row.project(script.project);
  script.save();
  auto studio = open();
  if (row.setup) row.setup(*studio);
  // Taken after the setup, so a difference later can only come from the command.
  const std::string before = script.bytes();
  auto done = studio->handle_command(row.command);
  if (row.error.empty()) {
    ASSERT_TRUE(done) << done.error().joined();
  } else {
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().joined(), row.error);
    // A refused command must leave the file as it was, byte for byte.
    EXPECT_EQ(script.bytes(), before);
    return;
  }
  // The project returned by `saved` lives until this whole statement ends, so the references that
  // `check` takes into it stay valid.
  if (row.check) row.check(saved(*studio), *studio, machine);
}

INSTANTIATE_TEST_SUITE_P(Commands, TakeCommandTest, ::testing::ValuesIn(rows()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // Test names may hold only letters, digits and underscores and have to
                           // be unique. "copy-id" becomes "copy_id", so two rows must differ in
                           // more than punctuation. The cast is needed because isalnum is
                           // undefined for negative values.
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

struct UndoTest : StudioFixture {};

TEST_F(UndoTest, GivesBackTheProjectFileAfterTrashArchiveAndMove) {
  second_take(script.project);
  script.save();
  auto studio = open();
  studio->prefs.line = "L1";
  studio->refresh_lines(false);
  // All steps are compared with this one state. Each is undone before the next begins, so an
  // incomplete reversal would show up in the steps after it too.
  const std::string original = script.bytes();

  struct Step {
    const char* name;
    std::function<void(Studio&)> act;
    const char* restored;
    const char* selected;
  };
  const std::vector<Step> steps = {
      {"trash", [](Studio& s) { ASSERT_TRUE(s.handle_command("trash")); }, "Take restored", "L1"},
      {"archive", [](Studio& s) { ASSERT_TRUE(s.handle_command("archive")); }, "Line restored",
       "L1"},
      {"move",
       [](Studio& s) {
         // A row move as the track rows make it: saved, then its entry pushed.
         auto& lines = s.store.project.lines;
         // Moves the first line behind the next two: L1, L2, L3 becomes L2, L3, L1. The entry
         // pushed below holds the index to go back to, 0.
         std::rotate(lines.begin(), lines.begin() + 1, lines.begin() + 3);
         ASSERT_TRUE(s.commit());
         s.push_undo(journal::Order{"L1", 0});
       },
       "Line order restored", "L1"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(*studio);
    // Makes sure the step did change the file; otherwise the comparison after undo would prove
    // nothing.
    ASSERT_NE(script.bytes(), original);
    ASSERT_TRUE(studio->handle_command("undo"));
    const std::string now = script.bytes();
    // The original is given the save time of the current file first, as saving again changes that
    // time. Everything else must match exactly.
    EXPECT_EQ(at_save_time_of(original, now), now);
    EXPECT_EQ(studio->status, step.restored);
    // The selection returns as well: archiving had moved it away from L1.
    EXPECT_EQ(studio->prefs.line, step.selected);
    EXPECT_TRUE(studio->undo_journal.empty());
  }
  // Nothing left to reverse: undo belongs to the waveform editor again.
  auto again = studio->handle_command("undo");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().joined(), "No earlier edit for this take");
}

TEST_F(UndoTest, AFailedReversalKeepsTheEntry) {
  script.save();
  auto studio = open();
  // The entry names a line the project does not have, so its reversal has to fail. The entry must
  // stay, as in the journal's own test with a refusing callback.
  studio->push_undo(journal::Order{"gone", 0});
  auto undone = studio->handle_command("undo");
  ASSERT_FALSE(undone);
  EXPECT_EQ(undone.error().joined(), "The moved line no longer exists");
  EXPECT_FALSE(studio->undo_journal.empty());
}

TEST_F(UndoTest, AnImportedTakeGoesBackToTheTrash) {
  script.save();
  auto studio = open();
  studio->prefs.line = "L2";
  studio->refresh_lines(false);
  const std::string original = script.bytes();
  const auto file = script.root() / "outside.wav";
  quorvel_core::test_support::write_file(file, testing::silent_wav(4800));
  // Goes in as a path chosen for "audio", so the import, its status text and its journal entry are
  // tested together.
  ASSERT_TRUE(studio->chosen_path("audio", file));
  EXPECT_EQ(studio->status, kTakeAdded);
  Project added = saved(*studio);
  ASSERT_EQ(line_of(added, "L2").takes.size(), 1u);
  EXPECT_EQ(line_of(added, "L2").status, "recorded");
  // The imported take is tied to the line's present text, just as a recorded one, and does not
  // count as outdated.
  EXPECT_EQ(line_of(added, "L2").takes[0].text_sha256, quorvel_core::hash("Good morning."));

  ASSERT_TRUE(studio->handle_command("undo"));
  EXPECT_EQ(studio->status, "Audio restored");
  // Kept in a variable because `l2` below refers into it.
  const Project undone = saved(*studio);
  const Line& l2 = line_of(undone, "L2");
  ASSERT_EQ(l2.takes.size(), 1u);
  // Undoing an import does not delete the audio: the take stays listed as trashed, while the line
  // loses its active take and becomes "unrecorded" again.
  EXPECT_TRUE(l2.takes[0].trashed);
  EXPECT_EQ(l2.status, "unrecorded");
  EXPECT_FALSE(l2.active_take_id);
  EXPECT_NE(script.bytes(), original);  // the trashed take stays listed
}

TEST_F(UndoTest, ImportIsRefusedOnAnArchivedLineAndWhileRecording) {
  script.save();
  auto studio = open();
  const auto file = script.root() / "outside.wav";
  quorvel_core::test_support::write_file(file, testing::silent_wav(4800));
  auto archived = import_audio_file(*studio, "A1", file);
  ASSERT_FALSE(archived);
  EXPECT_EQ(archived.error().joined(), "Restore this line first");
  // The recording runs on L1 and the import goes to L2: a recording on one line blocks imports to
  // others as well.
  studio->recording = Recording{"L1"};
  auto recording = import_audio_file(*studio, "L2", file);
  ASSERT_FALSE(recording);
  EXPECT_EQ(recording.error().joined(), "Stop recording first");
}

}  // namespace
}  // namespace quorvel_gui
