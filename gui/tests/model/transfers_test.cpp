/*
 * Checks the placing of clips on lines, the moving of takes between lines and the undoing of both,
 * against a project saved to disk. Each project test builds a Fresh, performs a transfer on its
 * store, and later hands the returned Transfer to undo_transfer when undo is the subject. Many
 * results are read by opening a second store on the same folder, so they show what was saved and
 * not just what is in memory. Two tables of refused operations check that the saved file and the
 * record in memory stay as they were. The closing tests cover take fingerprints and line
 * selections, which decide whether an undo may go ahead and what it restores.
 */
#include "quorvel/gui/model/transfers.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/hash.hpp"
#include "saved_project.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::transfers {
namespace {

using testing::line_of;

namespace fs = std::filesystem;
using quorvel_core::Line;
using quorvel_core::Piece;
using quorvel_core::Project;
using quorvel_core::Store;
using quorvel_core::Take;
using quorvel_core::test_support::read_file;
using quorvel_core::test_support::write_file;

// Length of the fixture's takes: four seconds at 48000 frames per second, or 192000 frames. It
// must agree with the files the script writes, because cut_of and edited_frames use it instead of
// reading the audio.
constexpr uint64_t kTakeFrames = 4 * 48000;

// Makes a mono clip, so the number of samples equals the number of frames. The constant non-zero
// level sets it apart from the silent takes.
Fragment tone(uint64_t frames) {
  quorvel_audio::Clip clip;
  clip.sample_rate = 48000;
  clip.channels = 1;
  clip.bits = 24;
  clip.samples.assign(frames, 0.25f);
  return Fragment(std::move(clip));
}

// The clips in every line's imports folder.
std::vector<std::string> imported(const fs::path& root) {
  std::vector<std::string> found;
  // With an error code, a folder that is missing gives an iterator already at its end instead of
  // an exception. A line without an imports folder therefore adds nothing to the list.
  std::error_code ignored;
  for (const auto& line : fs::directory_iterator(root / "takes", ignored)) {
    for (const auto& clip : fs::directory_iterator(line.path() / "imports", ignored))
      found.push_back(clip.path().filename().string());
  }
  return found;
}

// The cut of [start, end) of the line's active take, as a drag that moves a region makes it.
Cut cut_of(const Store& store, const std::string& line, uint64_t start, uint64_t end) {
  // The line must have an active take, since the pointer is dereferenced unchecked. Only the edit
  // is computed here; the store stays untouched until the cut is passed to place_clip_on_line.
  const Take& take = *line_of(store.project, line).active();
  auto edit = Edit::cut(take, kTakeFrames, "cut", start, end);
  EXPECT_TRUE(edit) << edit.error().joined();
  return Cut{line, *edit};
}

// Gives the length from the pieces, without opening audio. A take with no edits counts as a whole
// fixture take, and so does a line with no take at all, so call this only where a take is
// expected. If the pieces cannot be summed the result is 0, which fails the caller's comparison.
uint64_t edited_frames(const Line& line) {
  const Take* take = line.active();
  if (!take || take->edits.empty()) return kTakeFrames;
  return quorvel_audio::fragment::pieces_length(take->edits).value_or(0);
}

// The script saved in a fresh folder and opened in a store of its own.
struct Fresh {
  // Declared before the store, so the script is destroyed after it.
  testing::ScriptProject script;
  Store store;

  Fresh() {
    script.save();
    auto opened = Store::open(script.root());
    // A constructor cannot use the ASSERT macros, which return from the function. On failure the
    // test is marked as failed and the store keeps its default state.
    EXPECT_TRUE(opened) << opened.error().joined();
    if (opened) store = std::move(*opened);
  }

  // Another program saves the project: this store's next commit is refused.
  void save_elsewhere() const { write_file(script.root() / "project.json", script.bytes() + "\n"); }
};

TEST(Transfers, PlacingWithARangeSplicesIntoTheSelectedTake) {
  struct Case {
    const char* name;
    Range range;
    uint64_t frames;  // of the edited take
  };
  // Inserting 4800 frames gives 192000 + 4800 = 196800. Replacing 48000 to 96000 removes 48000
  // frames first, which gives 148800.
  for (const Case& c : {Case{"an empty range inserts", {48000, 48000}, kTakeFrames + 4800},
                        Case{"a range is replaced", {48000, 96000}, kTakeFrames - 48000 + 4800}}) {
    SCOPED_TRACE(c.name);
    Fresh f;
    auto& store = f.store;
    auto& script = f.script;
    auto placed = place_clip_on_line(store, "L1", tone(4800), c.range, std::nullopt);
    ASSERT_TRUE(placed) << placed.error().joined();
    EXPECT_FALSE(placed->cut);
    ASSERT_TRUE(std::holds_alternative<journal::Insert>(placed->target));
    // A second store reads the project back from disk, so the checks below also prove that the
    // placement was committed.
    auto reopened = Store::open(script.root());
    ASSERT_TRUE(reopened);
    const Line& l1 = line_of(reopened->project, "L1");
    EXPECT_EQ(edited_frames(l1), c.frames);
    const auto& pieces = l1.active()->edits;
    ASSERT_EQ(pieces.size(), 3u);
    // The take is now three pieces: its own audio up to the range's start, the imported clip, then
    // its own audio again from the range's end. For the insertion the third piece resumes at
    // 48000, for the replacement at 96000.
    EXPECT_EQ(pieces[0], (Piece{false, l1.active()->file, 0, 48000}));
    EXPECT_TRUE(pieces[1].source.starts_with("takes/L1/imports/clip-"));
    EXPECT_EQ(pieces[1].end_sample - pieces[1].start_sample, 4800u);
    EXPECT_EQ(pieces[2].start_sample, c.range.second);

    // Undo puts the take's pieces back and saves.
    const Project before = reopened->project;
    auto undone = undo_transfer(*placed, store);
    ASSERT_TRUE(undone) << undone.error().joined();
    EXPECT_EQ(*undone, "L1");
    auto after = Store::open(script.root());
    ASSERT_TRUE(after);
    // The take had no edits before the drop, so undo must return to an empty list and not to one
    // piece spanning the whole take.
    EXPECT_TRUE(line_of(after->project, "L1").active()->edits.empty());
  }
}

TEST(Transfers, AMovedRegionIsCutFromItsSourceAndUndoneSourceFirst) {
  Fresh f;
  auto& store = f.store;
  auto& script = f.script;
  const Project original = store.project;
  // The empty range at 0 inserts the region before L3's audio, while the same 48000 frames leave
  // the start of L1. L1 goes from 192000 to 144000 frames and L3 to 240000, both in one saved
  // change.
  auto placed =
      place_clip_on_line(store, "L3", tone(48000), Range{0, 0}, cut_of(store, "L1", 0, 48000));
  ASSERT_TRUE(placed) << placed.error().joined();
  ASSERT_TRUE(placed->cut);
  EXPECT_EQ(placed->cut->selection.id, "L1");
  auto saved = Store::open(script.root());
  ASSERT_TRUE(saved);
  EXPECT_EQ(edited_frames(line_of(saved->project, "L1")), kTakeFrames - 48000);
  EXPECT_EQ(edited_frames(line_of(saved->project, "L3")), kTakeFrames + 48000);

  auto undone = undo_transfer(*placed, store);
  ASSERT_TRUE(undone) << undone.error().joined();
  // Undo of a moved region names the line the region came from, not the one it was dropped on.
  EXPECT_EQ(*undone, "L1");
  auto after = Store::open(script.root());
  ASSERT_TRUE(after);
  // Whole lines are compared, so a status or selection that failed to come back would be caught as
  // well as the pieces.
  EXPECT_EQ(line_of(after->project, "L1"), line_of(original, "L1"));
  EXPECT_EQ(line_of(after->project, "L3"), line_of(original, "L3"));
}

TEST(Transfers, AClipWithoutARangeBecomesANewTakeThatUndoSendsToTheTrash) {
  Fresh f;
  auto& store = f.store;
  auto& script = f.script;
  (*store.project.edit("L1"))->status = "approved";
  // The approval is committed first, so the snapshot taken by the placement has a status other
  // than the default to bring back.
  ASSERT_TRUE(store.commit());
  auto placed = place_clip_on_line(store, "L1", tone(4800), std::nullopt, std::nullopt);
  ASSERT_TRUE(placed) << placed.error().joined();
  const auto& added = std::get<journal::Added>(placed->target);
  EXPECT_EQ(added.take, "t002");
  // The selection before the drop: line, active take, status and a hash of the line's text. The
  // hash lets undo tell whether the saved status still belongs to the words on the line.
  EXPECT_EQ(added.previous,
            (Selection{"L1", "t001", "approved", quorvel_core::hash("Hello world, hello.")}));
  EXPECT_TRUE(fs::exists(script.root() / added.file));
  EXPECT_EQ(line_of(store.project, "L1").active_take_id, "t002");
  // Without a range the clip is stored as a take file of its own, so the imports folder gets
  // nothing.
  EXPECT_TRUE(imported(script.root()).empty());

  ASSERT_TRUE(undo_transfer(*placed, store));
  auto after = Store::open(script.root());
  ASSERT_TRUE(after);
  const Line& l1 = line_of(after->project, "L1");
  EXPECT_EQ(l1.active_take_id, "t001");
  EXPECT_EQ(l1.status, "approved");
  ASSERT_EQ(l1.takes.size(), 2u);
  // Undo keeps the added take in the list, marked as trashed, and leaves its file on disk. The
  // dropped audio can still be recovered.
  EXPECT_TRUE(l1.takes[1].trashed);
  EXPECT_TRUE(fs::exists(script.root() / l1.takes[1].file));
}

TEST(Transfers, AWholeTakeMovesAndComesBack) {
  Fresh f;
  auto& store = f.store;
  auto& script = f.script;
  // L1 holds t001 and t002 (active); t001's pieces read t002's file.
  {
    Line& l1 = **store.project.edit("L1");
    Take& second = quorvel_core::test_support::record(l1, "t002");
    second.duration_ms = 4000;
    write_file(script.root() / second.file, testing::silent_wav(kTakeFrames));
    // This makes the file's path matter: t001 depends on t002's file, so undo has to bring the
    // file back under its old name for these pieces to stay valid.
    l1.takes[0].edits = {Piece{false, second.file, 0, 48000}};
    ASSERT_TRUE(store.commit());
  }
  const Project original = store.project;
  const std::string file = line_of(original, "L1").takes[1].file;

  auto moved = move_take_to_line(store, "L1", "t002", "L2");
  ASSERT_TRUE(moved) << moved.error().joined();
  const auto& move = std::get<journal::Move>(moved->target);
  // The index counts from zero, so 1 is the second place in L1. Undo uses it to put the take back
  // in its old position.
  EXPECT_EQ(move.original_index, 1u);
  EXPECT_EQ(move.original_file, file);
  EXPECT_EQ(move.origin.active, "t002");
  const Line& l2 = line_of(store.project, "L2");
  ASSERT_TRUE(l2.active());
  // L2 had no takes, so the moved take is numbered afresh: t002 on L1 becomes t001 here. The
  // journal therefore has to remember the original file and place.
  EXPECT_EQ(l2.active()->id, "t001");
  // Records the take as it was right after the move. A later edit gives a different fingerprint,
  // and undo is then refused with kMovedTakeChanged.
  EXPECT_EQ(move.after, take_fingerprint(*l2.active()));
  // The file is moved, not copied, so nothing remains at the old path until undo restores it.
  EXPECT_FALSE(fs::exists(script.root() / file));

  auto undone = undo_transfer(*moved, store);
  ASSERT_TRUE(undone) << undone.error().joined();
  EXPECT_EQ(*undone, "L1");
  auto after = Store::open(script.root());
  ASSERT_TRUE(after);
  EXPECT_EQ(line_of(after->project, "L1"), line_of(original, "L1"));
  EXPECT_EQ(line_of(after->project, "L2"), line_of(original, "L2"));
  EXPECT_TRUE(fs::exists(script.root() / file));
}

TEST(Transfers, UndoingAMoveAfterTheTextChangedKeepsTheImpliedStatus) {
  Fresh f;
  auto& store = f.store;
  (*store.project.edit("L1"))->status = "approved";
  ASSERT_TRUE(store.commit());
  auto moved = move_take_to_line(store, "L1", "t001", "L2");
  ASSERT_TRUE(moved) << moved.error().joined();
  (*store.project.edit("L1"))->revise("Other words.");
  ASSERT_TRUE(store.commit());
  // The take returns and is selected, but the text's hash no longer matches the saved one. The
  // approval was given for other words, so the line gets "recorded" instead of "approved".
  ASSERT_TRUE(undo_transfer(*moved, store));
  const Line& l1 = line_of(store.project, "L1");
  EXPECT_EQ(l1.active_take_id, "t001");
  EXPECT_EQ(l1.status, "recorded");
}

TEST(Transfers, AMovedTakeReturnsAtTheEndWhenTheOriginHasFewerTakes) {
  Fresh f;
  auto& store = f.store;
  {
    Line& l1 = **store.project.edit("L1");
    for (const char* id : {"t002", "t003"}) {
      Take& take = quorvel_core::test_support::record(l1, id);
      write_file(store.root / take.file, testing::silent_wav(4800));
    }
    // Only the active take can be moved, so t002 is selected before the move.
    l1.select("t002");
    ASSERT_TRUE(store.commit());
  }
  auto moved = move_take_to_line(store, "L1", "t002", "L2");
  ASSERT_TRUE(moved) << moved.error().joined();
  EXPECT_EQ(std::get<journal::Move>(moved->target).original_index, 1u);
  // The first take leaves the origin meanwhile: one take is left where there were two.
  {
    Line& l1 = **store.project.edit("L1");
    // The move left t001 and t003; erasing t001 leaves t003 alone. The remembered index 1 now
    // equals the list's size, so t002 goes in after t003.
    l1.takes.erase(l1.takes.begin());
    l1.select("t003");
    ASSERT_TRUE(store.commit());
  }
  ASSERT_TRUE(undo_transfer(*moved, store));
  const Line& l1 = line_of(store.project, "L1");
  ASSERT_EQ(l1.takes.size(), 2u);
  EXPECT_EQ(l1.takes[0].id, "t003");
  EXPECT_EQ(l1.takes[1].id, "t002");
  EXPECT_EQ(l1.active_take_id, "t002");
}

// A refused undo: the journal entry made by `make`, the project changed by `meanwhile` (and
// saved), the message of the undo. Neither the file nor the record in memory changes.
struct Refusal {
  const char* name;
  std::function<Result<Transfer>(Store&)> make;
  // Takes the transfer by mutable reference so that a row can alter the journal entry itself, not
  // just the project.
  std::function<void(Store&, Transfer&)> meanwhile;
  std::string error;
};

// Builds the rows from three common transfers (an insert, an added take and a moved take) plus one
// moved cut. The functions run later, once per row, each on a store of its own.
std::vector<Refusal> refusals() {
  const auto insert = [](Store& store) {
    return place_clip_on_line(store, "L1", tone(4800), Range{0, 0}, std::nullopt);
  };
  const auto add = [](Store& store) {
    return place_clip_on_line(store, "L1", tone(4800), std::nullopt, std::nullopt);
  };
  const auto move = [](Store& store) { return move_take_to_line(store, "L1", "t001", "L2"); };
  const auto saving = [](std::function<void(Store&, Transfer&)> change) {
    // The change is captured by value because the returned function outlives the parameter. The
    // commit makes the change part of the saved project, so the undo is refused for the change
    // itself and not for a mismatch with the disk.
    return [change](Store& store, Transfer& transfer) {
      change(store, transfer);
      // A failure here leaves only this function; the calling test goes on.
      ASSERT_TRUE(store.commit());
    };
  };
  return {
      {"an insert whose take was edited again", insert, saving([](Store& store, Transfer&) {
         (*store.project.edit("L1"))->active()->edits.pop_back();
       }),
       kChangedSinceDrop},
      {"an added take that is no longer selected", add,
       saving([](Store& store, Transfer&) { (*store.project.edit("L1"))->select("t001"); }),
       kDroppedTakeNotSelected},
      {"an added take whose earlier take went to the trash", add,
       saving([](Store& store, Transfer&) { ASSERT_TRUE(store.manage("L1", "t001", "trash")); }),
       kPreviousTakeUnavailable},
      {"a move whose origin had no take", move,
       [](Store&, Transfer& transfer) {
         // Only the journal entry changes, so there is nothing to commit.
         std::get<journal::Move>(transfer.target).origin.active.reset();
       },
       kOriginalTakeMissing},
      {"a move whose take number is used again", move,
       [](Store& store, Transfer&) {
         // The move freed the number t001 on L1. Recording a new t001 there means that the old
         // take can no longer return under its own number.
         Line& l1 = **store.project.edit("L1");
         Take& take = quorvel_core::test_support::record(l1, "t001");
         write_file(store.root / take.file, testing::silent_wav(4800));
         ASSERT_TRUE(store.commit());
       },
       kNewerTakeNumber},
      {"a move whose take was edited since", move, saving([](Store& store, Transfer&) {
         Take& take = *(*store.project.edit("L2"))->active();
         take.edits = {Piece{false, take.file, 0, 4800}};
       }),
       kMovedTakeChanged},
      {"a moved cut whose source changed",
       [](Store& store) {
         // The inserted piece on L3 stays intact and only the source, L1, is changed afterwards.
         // The refusal must also leave L3 alone, so undo may not stop halfway with one line
         // restored.
         return place_clip_on_line(store, "L3", tone(4800), Range{0, 0},
                                   cut_of(store, "L1", 0, 48000));
       },
       saving(
           [](Store& store, Transfer&) { (*store.project.edit("L1"))->active()->edits.clear(); }),
       kChangedSinceDrop},
      {"a move whose save is refused", move,
       [](Store& store, Transfer&) {
         // Another program saved the project meanwhile.
         const auto file = store.root / "project.json";
         // An extra newline changes the file's bytes but not the project's meaning. The undo
         // passes its own checks and fails at the save, so its changes in memory have to be taken
         // back.
         write_file(file, read_file(file) + "\n");
       },
       "Project changed on disk. Reload before saving"},
  };
}

TEST(Transfers, ARefusedUndoLeavesTheProjectAsItWas) {
  for (const Refusal& row : refusals()) {
    SCOPED_TRACE(row.name);
    Fresh f;
    auto& store = f.store;
    auto& script = f.script;
    auto made = row.make(store);
    ASSERT_TRUE(made) << made.error().joined();
    row.meanwhile(store, *made);
    // Taken after the intervening change, so the comparison below is with the state just before
    // the undo and not with the state before the transfer.
    const std::string bytes = script.bytes();
    const Project before = store.project;
    auto undone = undo_transfer(*made, store);
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error().text(), row.error);
    EXPECT_EQ(script.bytes(), bytes);
    EXPECT_EQ(store.project, before);
  }
}

TEST(Transfers, RefusedPlacementsChangeNothing) {
  struct Case {
    const char* name;
    std::function<Result<Transfer>(Store&)> place;
    std::string error;
  };
  const std::vector<Case> cases{
      {"a region onto its own line",
       [](Store& store) {
         // The cut is valid in itself; it is refused because source and destination are the same
         // line.
         return place_clip_on_line(store, "L1", tone(4800), Range{0, 0},
                                   cut_of(store, "L1", 0, 48000));
       },
       kChooseDifferentLine},
      {"a clip onto an archived line",
       [](Store& store) {
         return place_clip_on_line(store, "A1", tone(4800), std::nullopt, std::nullopt);
       },
       kRestoreLineFirst},
      {"a new take on an archived line",
       [](Store& store) { return add_clip_as_take(store, "A1", tone(4800), "h"); },
       kRestoreLineFirst},
      {"a splice into a line without takes",
       [](Store& store) {
         return place_clip_on_line(store, "L2", tone(4800), Range{0, 0}, std::nullopt);
       },
       "Select a take first"},
      {"a splice past the take's end",
       [](Store& store) {
         // The range ends one frame past the take, at 192001. The cut from L1 is valid, so a
         // refusal at the destination must also keep the source whole.
         return place_clip_on_line(store, "L3", tone(4800), Range{0, kTakeFrames + 1},
                                   cut_of(store, "L1", 0, 48000));
       },
       "Selection exceeds the take"},
      {"a take that is gone",
       [](Store& store) { return move_take_to_line(store, "L1", "t009", "L2"); }, kTakeChanged},
      {"a take that is not the active one",
       [](Store& store) {
         (*store.project.edit("L1"))->select(std::nullopt);
         // The cleared selection is never committed, so the file on disk still has t001 active.
         // The refusal comes from the store's record in memory.
         return move_take_to_line(store, "L1", "t001", "L2");
       },
       "The dragged take has changed"},
      {"a take onto its own line",
       [](Store& store) { return move_take_to_line(store, "L1", "t001", "L1"); },
       kChooseDifferentLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh f;
    auto& store = f.store;
    auto& script = f.script;
    const std::string bytes = script.bytes();
    const auto lines = store.project.lines;
    auto placed = c.place(store);
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error().text(), c.error);
    EXPECT_EQ(script.bytes(), bytes);
    // Compares the takes and not the whole line, because one case clears L1's selection itself
    // before the refused move.
    EXPECT_EQ(line_of(store.project, "L1").takes, lines[0].takes);
    EXPECT_TRUE(imported(script.root()).empty());
  }
}

TEST(Transfers, AFailedSaveLeavesNoClipInTheImportsFolder) {
  // Runs both ways of placing a clip, as a splice and as a new take, each together with a cut from
  // L1.
  for (const bool range : {true, false}) {
    SCOPED_TRACE(range ? "splice" : "new take");
    Fresh f;
    auto& store = f.store;
    auto& script = f.script;
    const Project before = store.project;
    // Must come after the store was opened: the store then holds an older state than the disk, and
    // its commit is refused.
    f.save_elsewhere();
    auto placed = place_clip_on_line(store, "L3", tone(4800),
                                     range ? std::optional<Range>({0, 0}) : std::nullopt,
                                     cut_of(store, "L1", 0, 48000));
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error().text(), "Project changed on disk. Reload before saving");
    EXPECT_TRUE(imported(script.root()).empty());
    // Both lines must be back in memory, L3 without the clip and L1 with its region, or a later
    // save would write half of a move.
    EXPECT_EQ(store.project.lines, before.lines);
  }
}

TEST(TakeFingerprint, FollowsWhatATransferDependsOn) {
  Take base;
  base.id = "t001";
  base.file = "takes/L1/t001.wav";
  base.duration_ms = 1000;
  const std::string print = take_fingerprint(base);
  EXPECT_EQ(print.size(), 64u);
  struct Case {
    const char* name;
    std::function<void(Take&)> change;
    // Whether the change must give a different fingerprint. Notes, the trash flag and the
    // transcript do not count, so altering them leaves the take recognisable as the one that was
    // transferred.
    bool changes;
  };
  const std::vector<Case> cases{
      {"id", [](Take& t) { t.id = "t002"; }, true},
      {"file", [](Take& t) { t.file = "takes/L1/t009.wav"; }, true},
      {"edits",
       [](Take& t) {
         t.edits = {Piece{false, t.file, 0, 10}};
       },
       true},
      {"length", [](Take& t) { t.duration_ms = 2000; }, true},
      {"format", [](Take& t) { t.format.channels = 2; }, true},
      {"notes", [](Take& t) { t.notes = "good"; }, false},
      {"trash flag", [](Take& t) { t.trashed = true; }, false},
      {"transcript", [](Take& t) { t.transcript = testing::heard({"hi"}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a copy of the base, so one change cannot hide another.
    Take changed = base;
    c.change(changed);
    EXPECT_EQ(take_fingerprint(changed) != print, c.changes);
  }
  // The digest of the compact five-element array, format keys in their stored order.
  EXPECT_EQ(print, quorvel_core::hash(R"(["t001","takes/L1/t001.wav",[],1000,)"
                                      R"({"sample_rate":48000,"channels":1,"bit_depth":24}])"));
}

TEST(LineSelection, ComesBackWithItsStatusOnlyForTheSameText) {
  Project project = Project::create("P");
  Line line = quorvel_core::test_support::make_line("L1", "Hello.");
  quorvel_core::test_support::record(line, "t001");
  quorvel_core::test_support::record(line, "t002");
  line.status = "approved";
  project.lines = {line};
  const Selection saved = line_selection_snapshot(project.lines[0]);
  // The take recorded last, t002, is the active one, and the hash is of the line's text at this
  // moment.
  EXPECT_EQ(saved, (Selection{"L1", "t002", "approved", quorvel_core::hash("Hello.")}));

  project.lines[0].select("t001");
  ASSERT_TRUE(restore_line_selection(saved, project));
  EXPECT_EQ(project.lines[0].active_take_id, "t002");
  EXPECT_EQ(project.lines[0].status, "approved");

  project.lines[0].select("t001");
  // The text is changed after the snapshot, so the hashes differ. The take is still selected
  // again, but the status falls back to "recorded".
  project.lines[0].text = "Other.";
  ASSERT_TRUE(restore_line_selection(saved, project));
  EXPECT_EQ(project.lines[0].status, "recorded");

  // t002, the take the snapshot names, is now in the trash. It cannot be selected again, so the
  // restore is refused.
  project.lines[0].takes[1].trashed = true;
  auto refused = restore_line_selection(saved, project);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), kPreviousTakeUnavailable);
  // The line is looked up by its id, and a snapshot for a line the project does not have gives an
  // error naming that id.
  auto unknown = restore_line_selection(Selection{"L9", std::nullopt, "", ""}, project);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "Unknown line L9");
}

}  // namespace
}  // namespace quorvel_gui::transfers
