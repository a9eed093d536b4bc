/*
 * Checks how undo entries are decoded, written back, trimmed and matched to files on disk.
 * decode_journal turns text into a Journal of Removed entries, journal_text turns it back, and
 * read_journal takes its input from .quorvel/undo.json under a project folder. Journals are
 * compared by value, so a field lost on the way shows up as an inequality. check_paths is tried
 * separately on real folders, because its answer depends on links as well as on spelling.
 */
#include "quorvel/gui/model/undo_journal.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/project_fixture.hpp"

namespace quorvel_gui::journal {
namespace {

namespace fs = std::filesystem;
using quorvel_core::test_support::TempFolder;

// Only the line id varies; each selection built here carries take t001, also inside entries that
// concern t002.
Selection selection(std::string id) {
  return {std::move(id), std::string("t001"), "recorded", "abc"};
}

// The single part spans 0 to 480 and holds the source path, which is what check_paths judges in
// the last test.
Timeline timeline(std::string line, std::string source) {
  Timeline out{selection(line), {}, "fingerprint"};
  out.old.parts.push_back({false, std::move(source), 0, 480});
  return out;
}

TEST(UndoJournal, ReadsEachKindByItsShapeOrNothingAtAll) {
  TempFolder project;
  EXPECT_TRUE(read_journal(project.path()).empty());
  fs::create_directories(project.path() / ".quorvel");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next read. The 7 fits no entry shape and costs the valid "l1" beside it too.
  std::ofstream(project.path() / ".quorvel" / "undo.json") << R"(["l1", 7])";
  EXPECT_TRUE(read_journal(project.path()).empty());
  for (const char* text :
       {"", "{}", "null", "[] x", R"([["l1","t001"], 7])",
        R"([{"line":"l4","take":"t1","line":"l5"}])", R"([{"target":{"Added":{}},"take":"t1"}])"})
    EXPECT_FALSE(decode_journal(text).has_value()) << text;
  EXPECT_EQ(decode_journal(R"([7])").error().text(),
            "data did not match any variant of untagged enum Removed");

  // The shape picks the kind: two strings are a Take, a bare string is Archived, a string with a
  // number is an Order. The unknown key x is ignored, and the absent cut and previous take read as
  // nullopt.
  auto read =
      decode_journal(R"([["l1","t001"], "l2", ["l3", 4], {"line":"l4","take":"t002","x":1},)"
                     R"( {"target":{"Added":{"previous":{"id":"l5","status":"recorded",)"
                     R"("script":"h"},"take":"t003","file":"takes/l5/t003.wav"}}}])");
  ASSERT_TRUE(read);
  const Journal expected(
      {Take{"l1", "t001"}, Archived{"l2"}, Order{"l3", 4}, Edited{"l4", "t002"},
       Transfer{std::nullopt,
                Added{{"l5", std::nullopt, "recorded", "h"}, "t003", "takes/l5/t003.wav"}}});
  EXPECT_EQ(*read, expected);
}

TEST(UndoJournal, WritesTheFormItReads) {
  EXPECT_EQ(journal_text(Journal({Take{"l1", "t001"}})), R"([["l1","t001"]])");
  const Journal added(
      {Transfer{std::nullopt, Added{selection("l1"), "t002", "takes/l1/t002.wav"}}});
  // An empty cut is written out as null, although the reader also accepts a missing one.
  EXPECT_TRUE(journal_text(added).starts_with(R"([{"cut":null,"target":{"Added":{"previous":)"));

  Transfer move{timeline("l1", "takes/l1/t001.wav"),
                Move{selection("l2"), selection("l1"), "takes/l1/t001.wav", "hash", 3, "after"}};
  // Fills the optional transcript before the entry is moved into the journal, so the round trip
  // covers it as well.
  move.cut->old.transcript =
      quorvel_core::transcript::Transcript{"pocketsphinx", "en-US", {}, false};
  const Journal all({Order{"l3", 0}, std::move(move),
                     Transfer{std::nullopt, Insert{timeline("l4", "takes/l4/imports/c1.wav")}},
                     Edited{"l4", "t001"}});
  auto again = decode_journal(journal_text(all));
  ASSERT_TRUE(again) << again.error().joined();
  EXPECT_EQ(*again, all);
}

TEST(UndoJournal, KeepsTheNewestEntriesAndForgetsEditsByTake) {
  Journal journal;
  // The bound is inclusive: max_entries + 1 pushes drop index 0, which leaves 1 at the front.
  for (uint64_t i = 0; i <= max_entries; ++i) journal.push(Order{"l", i});
  EXPECT_EQ(journal.entries().size(), max_entries);
  EXPECT_EQ(std::get<Order>(journal.entries().front()).index, 1u);

  Journal edits({Edited{"l1", "t1"}, Edited{"l1", "t2"}, Edited{"l1", "t1"}, Archived{"l2"}});
  // Only the newest matching edit goes: t1, t2, t1 becomes t1, t2, and the archived entry after
  // them stays.
  edits.forget_edit("l1", "t1");
  EXPECT_EQ(edits, Journal({Edited{"l1", "t1"}, Edited{"l1", "t2"}, Archived{"l2"}}));
  edits.pop();
  EXPECT_EQ(edits, Journal({Edited{"l1", "t1"}, Edited{"l1", "t2"}}));
}

TEST(UndoJournal, ReplaysOnlyFilesOfTheLineItNames) {
  TempFolder project;
  TempFolder outside;
  fs::create_directories(project.path() / "takes" / "l1");
  // The path takes/l2 is spelled as if inside the project but resolves to another folder.
  fs::create_directory_symlink(outside.path(), project.path() / "takes" / "l2");
  const auto added = [](std::string line, std::string file) {
    return Removed{
        Transfer{std::nullopt, Added{selection(std::move(line)), "t002", std::move(file)}}};
  };
  struct Case {
    Removed entry;
    bool allowed;
  };
  // A file must lie under takes or trash in the folder of its own line. A Move is judged by its
  // second selection, here l1. With a cut present both halves count: one case fails on the
  // inserted source, the next on the cut source.
  const Case cases[] = {
      {added("l1", "takes/l1/t002.wav"), true},
      {added("l1", "trash/l1/t002.wav"), true},
      {added("l1", "takes/l1/../../../x"), false},
      {added("l1", "../../x"), false},
      {added("l1", "takes/l3/t002.wav"), false},
      {added("l1", "project.json"), false},
      {added("l2", "takes/l2/t002.wav"), false},  // through a symbolic link
      {added("..", "takes/../t002.wav"), false},
      {Transfer{std::nullopt,
                Move{selection("l3"), selection("l1"), "takes/l1/t001.wav", "h", 0, "a"}},
       true},
      {Transfer{std::nullopt,
                Move{selection("l3"), selection("l1"), "takes/l3/t001.wav", "h", 0, "a"}},
       false},
      {Transfer{timeline("l1", "takes/l1/t001.wav"), Insert{timeline("l3", "/etc/passwd")}}, false},
      {Transfer{timeline("l1", "takes/l2/t001.wav"), Insert{timeline("l3", "takes/l3/t1.wav")}},
       false},
      {Take{"../x", "t001"}, true},  // names no file; the take is looked up in the project
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_paths(project.path(), c.entry).has_value(), c.allowed)
        << journal_text(Journal({c.entry}));
  EXPECT_EQ(check_paths(project.path(), added("l1", "../../x")).error().joined(),
            "Cannot undo: the journal names ../../x: Only files of line l1 can be restored");
}

}  // namespace
}  // namespace quorvel_gui::journal
