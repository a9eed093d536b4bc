/*
 * Saves edits, undos, redos and transcript changes into throwaway projects, then compares the
 * store's project in memory, project.json and the take's history file. A save goes through
 * Change::save. Where a step is recorded, the history is written under the history lock first, and
 * project.json is committed under the project lock after that. The lock tests hold one of these
 * locks on the main thread while a second thread saves, so the main thread must leave the project
 * in memory alone until it has joined. The last tests check the history's JSON form, its limits,
 * and the hashes that name a history and tie it to a take.
 */
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "edit_fixtures.hpp"
#include "quorvel/audio/history.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/fd.hpp"
#include "quorvel/core/file_lock.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/record_json.hpp"

namespace quorvel_audio::history {
namespace {

using namespace edits_testing;
using fragment::Edit;

Change edit_change(Edit edit) {
  return Change{Change::Edit{std::move(edit)}};
}

// Cuts the active take of the line with the named operation and saves it.
Status save_cut(TempProject& project, const std::string& op, uint64_t start, uint64_t end,
                const std::string& line_id = "L1") {
  // The cut is built from the take as it stands in memory, so repeated calls stack: each one cuts
  // the result of the one before. The length passed on is that of the edited take, not of its
  // source file.
  const Take& take = project.take(line_id);
  auto frames = timeline::edit_length(project.store.root, take);
  if (!frames) return tl::unexpected(frames.error());
  auto edit = Edit::cut(take, *frames, op, start, end);
  if (!edit) return tl::unexpected(edit.error());
  return edit_change(std::move(*edit)).save(project.store, line_id);
}

// The name comes from the line id and the take's id and file, not from its edits, so the path is
// the same before and after a save. It reads the project in memory, so work it out before a saving
// thread starts.
fs::path history_file(const TempProject& project, const std::string& line_id = "L1") {
  return project / (".quorvel/history/" + history_name(line_id, project.take(line_id)) + ".json");
}

// A file that is missing or can't be decoded fails the test but still gives back an empty History,
// so the caller's own checks run too.
History stored_history(const TempProject& project) {
  auto text = read_text(history_file(project));
  EXPECT_TRUE(text);
  auto history = decode_history(text.value_or(""));
  EXPECT_TRUE(history) << history.error().joined();
  return history.value_or(History{});
}

// The take as saved in project.json.
Take saved_take(const TempProject& project) {
  // Opening a second store reads project.json afresh, which shows that a change reached the disk
  // and not just the store in memory.
  auto reopened = quorvel_core::Store::open(project.root());
  EXPECT_TRUE(reopened) << reopened.error().joined();
  return *(*reopened->project.line("L1"))->active();
}

TEST(HistorySave, UndoesAndRedoesAnEdit) {
  TempProject project(4800, words({{100, 200}, {3000, 3100}}));
  const Take original = project.take();
  ASSERT_TRUE(save_cut(project, "delete", 1000, 2000));
  const Take cut = project.take();
  // Removing 1000 to 2000 from 4800 frames leaves two pieces, the one before the gap and the one
  // after it.
  EXPECT_EQ(cut.edits.size(), 2u);
  EXPECT_EQ(cut.original_transcript, original.transcript);
  EXPECT_EQ(saved_take(project), cut);
  // `current` is the fingerprint of the take the history belongs to. It has to follow every saved
  // change, or the next undo finds no steps.
  EXPECT_EQ(stored_history(project).current, take_fingerprint(cut));

  ASSERT_TRUE(Change{Change::Undo{}}.save(project.store, "L1"));
  EXPECT_EQ(project.take(), original);
  EXPECT_EQ(saved_take(project), original);
  ASSERT_TRUE(Change{Change::Redo{}}.save(project.store, "L1"));
  EXPECT_EQ(project.take(), cut);
  EXPECT_EQ(saved_take(project), cut);

  // Undo moved the step to the redo list and redo moved it back, so the lists end as they were
  // after the cut.
  const History history = stored_history(project);
  EXPECT_EQ(history.undo.size(), 1u);
  EXPECT_TRUE(history.redo.empty());
}

TEST(HistorySave, RefusesUndoAndRedoWithoutSteps) {
  TempProject project;
  ASSERT_TRUE(save_cut(project, "trim", 100, 4000));
  ASSERT_TRUE(Change{Change::Undo{}}.save(project.store, "L1"));
  auto second = Change{Change::Undo{}}.save(project.store, "L1");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), "No earlier edit for this take");

  // A new edit after an undo clears the redo list, because the undone step no longer follows from
  // the take as it is now.
  ASSERT_TRUE(save_cut(project, "trim", 200, 4000));
  auto redo = Change{Change::Redo{}}.save(project.store, "L1");
  ASSERT_FALSE(redo);
  EXPECT_EQ(redo.error().text(), "No edit to redo for this take");
}

TEST(HistorySave, AChangeThatLeavesTheTakeAsItIsWritesNothing) {
  TempProject project(4800, words({{100, 200}}));
  // The store keeps the exact text of project.json in `bytes`, so comparing it catches a rewrite
  // even when the content would mean the same.
  const std::string bytes = project.store.bytes;
  ASSERT_TRUE((Change{Change::Transcript{*project.take().transcript}}.save(project.store, "L1")));
  ASSERT_TRUE(edit_change(Edit::current(project.take())).save(project.store, "L1"));
  EXPECT_EQ(project.store.bytes, bytes);
  EXPECT_EQ(read_text(project / "project.json"), bytes);
  EXPECT_FALSE(fs::exists(history_file(project)));
}

TEST(HistorySave, TranscriptChangesAddNoStep) {
  TempProject project;
  // With no history there is nothing to keep in step, so a transcript change must not create the
  // file.
  ASSERT_TRUE((Change{Change::Transcript{words({{1, 2}})}}.save(project.store, "L1")));
  EXPECT_EQ(saved_take(project).transcript, words({{1, 2}}));
  EXPECT_FALSE(fs::exists(history_file(project)));

  ASSERT_TRUE(save_cut(project, "mute", 0, 10));
  ASSERT_TRUE((Change{Change::Transcript{words({{3, 4}})}}.save(project.store, "L1")));
  // Once a history exists, a transcript change still has to store the new fingerprint in it. No
  // step is added, but without that update the undo below would be refused.
  const History history = stored_history(project);
  EXPECT_EQ(history.undo.size(), 1u);
  EXPECT_EQ(history.current, take_fingerprint(project.take()));
  // The history stayed valid: the undo step is still there.
  ASSERT_TRUE(Change{Change::Undo{}}.save(project.store, "L1"));
  EXPECT_TRUE(project.take().edits.empty());
}

TEST(HistorySave, FortyOneEditsLeaveTwentyEightSteps) {
  TempProject project;
  // Start and end are equal, so a split removes no sound and only adds a boundary. The last one,
  // at 4100, still lies inside the 4800 frames.
  for (uint64_t i = 1; i <= 41; ++i) {
    ASSERT_TRUE(save_cut(project, "split", i * 100, i * 100)) << i;
  }
  const History history = stored_history(project);
  // A third of 41 steps, rounded down, is 13, and 41 - 13 = 28. Step n holds the take after n
  // splits, so the step now in front has 13 splits and 14 parts.
  EXPECT_EQ(history.undo.size(), 28u);
  EXPECT_TRUE(history.redo.empty());
  // The oldest thirteen went: the oldest step left is the state after thirteen splits.
  EXPECT_EQ(history.undo.front().edit.parts.size(), 14u);
}

TEST(HistorySave, UndoingATrimGivesBackApproval) {
  TempProject project;
  // The status is set straight in the store and committed, so the approval is in place before the
  // first step is recorded.
  project.store.project.lines[0].status = "approved";
  ASSERT_TRUE(project.store.commit());
  ASSERT_TRUE(save_cut(project, "trim", 100, 4000));
  EXPECT_EQ(project.line().status, "recorded");
  // The step remembers which script was approved, and undo gives the approval back only while the
  // line still has that script.
  ASSERT_TRUE(Change{Change::Undo{}}.save(project.store, "L1"));
  EXPECT_EQ(project.line().status, "approved");

  // After the text changed, the old approval no longer holds.
  ASSERT_TRUE(save_cut(project, "trim", 100, 4000));
  project.store.project.lines[0].text = "Other words.";
  ASSERT_TRUE(project.store.commit());
  ASSERT_TRUE(Change{Change::Undo{}}.save(project.store, "L1"));
  EXPECT_EQ(project.line().status, "recorded");
}

TEST(HistorySave, ATakeChangedElsewhereStartsAFreshHistory) {
  TempProject project;
  ASSERT_TRUE(save_cut(project, "trim", 100, 4000));
  // This bypasses Change::save, so the history keeps the old fingerprint. The mismatch makes the
  // next save drop the stored steps instead of applying them to a take they don't belong to.
  project.store.project.lines[0].takes[0].transcript = words({{1, 2}});
  ASSERT_TRUE(project.store.commit());
  auto undo = Change{Change::Undo{}}.save(project.store, "L1");
  ASSERT_FALSE(undo);
  EXPECT_EQ(undo.error().text(), "No earlier edit for this take");
}

TEST(HistorySave, ACorruptHistoryIsReplaced) {
  TempProject project;
  // JSON cut off in the middle stands for a damaged file. It must not block editing: the save
  // starts over, and its one undo step is the take before this trim.
  write_text(history_file(project), "{\"current\":");
  ASSERT_TRUE(save_cut(project, "trim", 100, 4000));
  const History history = stored_history(project);
  EXPECT_EQ(history.undo.size(), 1u);
}

// One edit that must be refused. A null `message` means that only the refusal is checked, not its
// wording.
struct SaveRefusal {
  const char* name;
  std::string line;
  std::vector<Piece> parts;
  const char* message;
};

TEST(HistorySave, RefusalsLeaveEverythingAsItWas) {
  TempProject project;
  quorvel_core::Line other;
  other.id = "L2";
  other.text = "No take.";
  project.store.project.lines.push_back(other);
  ASSERT_TRUE(project.store.commit());
  const std::string file = TempProject::kTakeFile;
  // The ranges sit right at the limits: the source has 4800 frames, so an end of 4801 is one too
  // far, and 10 to 10 holds no frames. Both are reported as a changed source.
  const std::vector<SaveRefusal> cases = {
      {"unknown line", "L9", {}, "Unknown line L9"},
      {"no take", "L2", {}, "Select a recorded take to edit"},
      {"missing source",
       "L1",
       {piece("takes/L1/gone.wav", 0, 10)},
       "An audio source for this edit is unavailable"},
      {"past the source",
       "L1",
       {piece(file, 0, 4801)},
       "An audio source has changed since this edit"},
      {"empty piece", "L1", {piece(file, 10, 10)}, "An audio source has changed since this edit"},
      {"unsafe source", "L1", {piece("../outside.wav", 0, 10)}, nullptr},
  };
  // One project serves all the cases, so it is compared after each of them and the first case that
  // changes something is named.
  const auto project_before = project.store.project;
  const std::string bytes = project.store.bytes;
  for (const auto& c : cases) {
    auto saved = edit_change(Edit{c.parts, std::nullopt}).save(project.store, c.line);
    ASSERT_FALSE(saved) << c.name;
    if (c.message) {
      EXPECT_EQ(saved.error().text(), c.message) << c.name;
    }
    EXPECT_EQ(project.store.project, project_before) << c.name;
    EXPECT_EQ(read_text(project / "project.json"), bytes) << c.name;
  }
  auto unavailable = edit_change(Edit{{piece("takes/L1/gone.wav", 0, 10)}, std::nullopt})
                         .save(project.store, "L1");
  ASSERT_FALSE(unavailable);
  EXPECT_GT(unavailable.error().chain.size(), 1u);  // the reader's own error as context
  // Not even the folder exists, so the edit is checked before anything is written for the history.
  EXPECT_FALSE(fs::exists(project / ".quorvel/history"));
}

TEST(HistorySave, RefusesWhenTheProjectChangedOnDisk) {
  TempProject project;
  // The extra newline leaves the JSON's meaning alone, so the refusal must come from comparing
  // bytes. It comes before the history is written, and its wording differs from that of a refused
  // commit.
  write_text(project / "project.json", project.store.bytes + "\n");
  auto saved = save_cut(project, "trim", 100, 4000);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), "Project changed on disk. Reload before editing.");
  EXPECT_FALSE(fs::exists(history_file(project)));
}

TEST(HistorySave, KeepsPodcastTracksTheirLength) {
  TempProject project;
  auto episode = project.store.project.create_episode("Pilot", {"Ann", "Bob"}, "", "");
  ASSERT_TRUE(episode) << episode.error().joined();
  const std::string track = episode->tracks[0];
  project.add_take(track, "t001", "takes/" + track + "/t001_20260101T000000Z.wav", 4800);
  // Deleting 100 to 200 would make this track 100 frames shorter than the other host's. Muting the
  // same range keeps the length and is allowed.
  auto deleted = save_cut(project, "delete", 100, 200, track);
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().text(),
            "Keep both hosts in sync. Use Silence or a replacement of equal length.");
  EXPECT_TRUE(save_cut(project, "mute", 100, 200, track));
}

// Waits up to ten seconds for `done`.
bool eventually(const std::function<bool()>& done) {
  // 2000 rounds with a pause of 5 ms make the ten seconds. The check after the loop catches a
  // condition that came true during the last pause.
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// flock ties a lock to the open file description, so a fresh descriptor conflicts even with a lock
// held by another thread of this process. A file that can't be opened counts as not locked, and a
// lock won by the probe ends when its descriptor is closed.
bool locked_elsewhere(const fs::path& path) {
  auto fd = quorvel_core::open_no_follow(path, O_RDWR);
  if (!fd) return false;
  if (::flock(fd->get(), LOCK_EX | LOCK_NB) == 0) return false;
  return errno == EWOULDBLOCK;
}

// Holding the project lock stops the save between its two writes, where the order can be seen from
// outside: the history is already new and project.json is still old.
TEST(HistoryLocks, TheHistoryLockComesFirstAndTheHistoryIsWrittenBeforeTheCommit) {
  TempProject project;
  ASSERT_TRUE(save_cut(project, "trim", 100, 4000));
  // Taken before the save runs: the project in memory is the saving thread's from here on.
  const fs::path path = history_file(project);
  const auto old_history = read_text(path);
  const std::string old_project = project.store.bytes;

  // The optional lets the test drop the lock at a chosen moment with reset() instead of at the end
  // of the scope.
  std::optional<quorvel_core::FileLock> project_lock;
  auto held = quorvel_core::FileLock::acquire(project / ".quorvel/project.lock");
  ASSERT_TRUE(held) << held.error().joined();
  project_lock.emplace(std::move(*held));

  // `finished` is read while the saver runs, so it is atomic. `result` is a plain value and may be
  // read only after join().
  std::atomic<bool> finished{false};
  Status result;
  std::thread saver([&] {
    result = save_cut(project, "trim", 10, 3000);
    finished = true;
  });
  // The save holds the history lock and has written its history while it waits for the project.
  const bool written = eventually([&] { return read_text(path) != old_history; });
  // This must not be an ASSERT: returning here would destroy a thread that can still be joined,
  // which ends the whole process.
  EXPECT_TRUE(written);
  EXPECT_TRUE(locked_elsewhere(project / ".quorvel/history.lock"));
  EXPECT_FALSE(finished);
  EXPECT_EQ(read_text(project / "project.json"), old_project);
  // Release before joining, since the save can't finish while this lock is held.
  project_lock.reset();
  saver.join();
  EXPECT_TRUE(result) << result.error().joined();
  EXPECT_EQ(saved_take(project), project.take());
}

TEST(HistoryLocks, ASaveWaitsForTheHistoryLock) {
  TempProject project;
  const fs::path path = history_file(project);
  std::optional<quorvel_core::FileLock> history_lock;
  auto held = quorvel_core::FileLock::acquire(project / ".quorvel/history.lock");
  ASSERT_TRUE(held) << held.error().joined();
  history_lock.emplace(std::move(*held));

  std::atomic<bool> finished{false};
  Status result;
  std::thread saver([&] {
    result = save_cut(project, "trim", 100, 4000);
    finished = true;
  });
  // A fixed pause, since the test expects nothing to happen and so has no event to wait for. The
  // history file must not appear either, as it is written only under the lock held here.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(finished);
  EXPECT_FALSE(fs::exists(path));
  history_lock.reset();
  saver.join();
  EXPECT_TRUE(result) << result.error().joined();
  EXPECT_TRUE(fs::exists(path));
}

// Runs an edit whose commit is refused because another program saves project.json while the
// edit waits for the project lock; returns the edit's result.
Status save_refused_by_another_program(TempProject& project) {
  // Taken before the save runs: the project in memory is the saving thread's from here on.
  const fs::path path = history_file(project);
  // Without an earlier history this read finds no file, and the comparison below turns true as
  // soon as the file appears.
  const auto before = read_text(path);
  const std::string bytes = project.store.bytes;
  std::optional<quorvel_core::FileLock> project_lock;
  auto held = quorvel_core::FileLock::acquire(project / ".quorvel/project.lock");
  if (!held) return tl::unexpected(held.error());
  project_lock.emplace(std::move(*held));
  Status result;
  std::thread saver([&] { result = save_cut(project, "trim", 10, 3000); });
  // A new history shows that the save is past its first look at project.json. Writing earlier
  // would bring the "before editing" refusal instead of the one from the commit.
  EXPECT_TRUE(eventually([&] { return read_text(path) != before; }));
  // Written while the project lock is still held here, so the waiting commit is sure to find the
  // changed bytes.
  write_text(project / "project.json", bytes + "\n");
  project_lock.reset();
  saver.join();
  return result;
}

TEST(HistoryLocks, ARefusedCommitRestoresTheHistoryFile) {
  TempProject project;
  ASSERT_TRUE(save_cut(project, "trim", 100, 4000));
  const auto history = read_text(history_file(project));
  const auto project_before = project.store.project;
  auto refused = save_refused_by_another_program(project);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Project changed on disk. Reload before saving");
  // The history was already overwritten when the commit failed, so its old text must be put back
  // exactly. The project in memory goes back as well.
  EXPECT_EQ(read_text(history_file(project)), history);
  EXPECT_EQ(project.store.project, project_before);
}

TEST(HistoryLocks, ARefusedCommitRemovesANewHistoryFile) {
  TempProject project;
  auto refused = save_refused_by_another_program(project);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Project changed on disk. Reload before saving");
  // There was no file to restore, so rolling back means deleting the new one. If it stayed, it
  // would describe an edit that was not saved.
  EXPECT_FALSE(fs::exists(history_file(project)));
  EXPECT_TRUE(project.take().edits.empty());
}

// The source name carries the size. An 'a' needs no escape in JSON, so the encoded step is just
// over `bytes` long.
Snapshot big_snapshot(size_t bytes) {
  return Snapshot{Edit{{piece(std::string(bytes, 'a'), 0, 1)}, std::nullopt}, std::nullopt,
                  std::nullopt};
}

// Temporary history files of writers that died are gone after the next save under the history
// lock; links and other names stay.
TEST(HistoryLocks, ASaveRemovesTemporaryHistoryFilesLeftBehind) {
  TempProject project;
  const fs::path folder = project / ".quorvel/history";
  fs::create_directories(folder);
  // The two leftovers have different base names, so the cleanup can't be limited to the history of
  // one take.
  write_text(folder / ".0123abcd.json.tmp-Ab12Cd", "stale");
  write_text(folder / ".fedc9876.json.tmp-zz99yy", "stale");
  write_text(project / "outside.txt", "kept");
  fs::create_symlink(project / "outside.txt", folder / ".0123abcd.json.tmp-link01");
  write_text(folder / "0123abcd.json", "{}");
  // The endings decide: "Ab12Cd", "zz99yy" and "link01" have six characters, while "short" has
  // five and so is not a temporary name.
  write_text(folder / ".0123abcd.json.tmp-short", "other");

  ASSERT_TRUE(save_cut(project, "delete", 1000, 2000));
  EXPECT_FALSE(fs::exists(folder / ".0123abcd.json.tmp-Ab12Cd"));
  EXPECT_FALSE(fs::exists(folder / ".fedc9876.json.tmp-zz99yy"));
  EXPECT_TRUE(fs::is_symlink(folder / ".0123abcd.json.tmp-link01"));
  // The link's name matches, but it is neither removed nor followed, so the file outside the
  // folder keeps its text.
  EXPECT_EQ(read_text(project / "outside.txt"), "kept");
  EXPECT_EQ(read_text(folder / "0123abcd.json"), "{}");
  EXPECT_EQ(read_text(folder / ".0123abcd.json.tmp-short"), "other");
}

TEST(HistoryEncoding, DropsTheOldestStepsToFitTheCaps) {
  History many;
  many.current = "f";
  // Each step ends at a different sample, from 1 to 41, which shows exactly which steps were
  // dropped. With 13 gone from the front, the oldest one left is undo[13].
  for (uint64_t i = 0; i < 41; ++i) {
    many.undo.push_back(
        Snapshot{Edit{{piece("a.wav", 0, i + 1)}, std::nullopt}, std::nullopt, std::nullopt});
  }
  auto encoded = encode_history(many);
  ASSERT_TRUE(encoded);
  auto decoded = decode_history(*encoded);
  ASSERT_TRUE(decoded) << decoded.error().joined();
  ASSERT_EQ(decoded->undo.size(), 28u);
  EXPECT_EQ(decoded->undo.front(), many.undo[13]);

  // Over 8 MiB: a third of the steps go from the longer list, the redo list when equal.
  History large;
  // 5 << 19 bytes is 2.5 MiB, so the four steps come to 10 MiB. The lists are equally long, so
  // redo gives way, and although a third of two rounds down to zero, one step goes. That leaves
  // about 7.5 MiB.
  for (int i = 0; i < 2; ++i) large.undo.push_back(big_snapshot(5 << 19));
  for (int i = 0; i < 2; ++i) large.redo.push_back(big_snapshot(5 << 19));
  // The mark shows which end is cut: the front, holding the oldest step.
  large.redo.front().approved_script = "first";
  auto trimmed = decode_history(*encode_history(large));
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(trimmed->undo.size(), 2u);
  ASSERT_EQ(trimmed->redo.size(), 1u);
  EXPECT_FALSE(trimmed->redo.front().approved_script);

  // One step stays however large it is.
  History single;
  // 9 << 20 bytes is 9 MiB, over the limit by itself. Dropping this step would leave nothing to
  // undo, so the limit yields.
  single.undo.push_back(big_snapshot(9 << 20));
  auto kept = decode_history(*encode_history(single));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->undo.size(), 1u);
}

TEST(HistoryEncoding, WritesTheCompactFormAndReadsItBack) {
  History history;
  history.current = "abc";
  history.undo.push_back(Snapshot{Edit{}, words({{1, 2}}), "hash"});
  history.redo.push_back(
      Snapshot{Edit{{piece("a.wav", 0, 5)}, std::nullopt}, std::nullopt, std::nullopt});
  auto encoded = encode_history(history);
  ASSERT_TRUE(encoded);
  // The transcript's own JSON comes from the record writer, so this test fixes only the form of
  // the history around it: the order of the keys, no spaces, and null for absent values.
  const std::string original = quorvel_core::json::write_record(*history.undo[0].original);
  EXPECT_EQ(*encoded, R"({"current":"abc","undo":[{"edit":{"parts":[],"transcript":null},)"
                      R"("original":)" +
                          original +
                          R"(,"approved_script":"hash"}],"redo":[{"edit":{"parts":[{"source":)"
                          R"("a.wav","start_sample":0,"end_sample":5}],"transcript":null},)"
                          R"("approved_script":null}]})");
  auto decoded = decode_history(*encoded);
  ASSERT_TRUE(decoded) << decoded.error().joined();
  EXPECT_EQ(*decoded, history);

  // Unknown keys are skipped, and a missing transcript, original or approved_script reads as
  // absent.
  auto lenient =
      decode_history(R"({"x":1,"current":"c","undo":[{"edit":{"parts":[]},"y":2}],"redo":[]})");
  ASSERT_TRUE(lenient) << lenient.error().joined();
  EXPECT_FALSE(lenient->undo[0].approved_script);
  // In order: no `current`, no `redo`, `current` twice, a step without an edit, a step with two
  // edits, and an array in place of the object.
  for (const char* broken :
       {R"({"undo":[],"redo":[]})", R"({"current":"c","undo":[]})",
        R"({"current":"c","current":"d","undo":[],"redo":[]})",
        R"({"current":"c","undo":[{}],"redo":[]})",
        R"({"current":"c","undo":[{"edit":{"parts":[]},"edit":{"parts":[]}}],"redo":[]})", "[]"}) {
    EXPECT_FALSE(decode_history(broken)) << broken;
  }
}

TEST(HistoryNames, FollowTheTakesIdentityAndContents) {
  Take take;
  take.id = "t001";
  take.file = "takes/L1/t001.wav";
  // The hash is taken over a compact JSON array, so a different line, take id or file gives a
  // separate history, while edits leave the name alone.
  EXPECT_EQ(history_name("L1", take), quorvel_core::hash(R"(["L1","t001","takes/L1/t001.wav"])"));
  EXPECT_EQ(
      take_fingerprint(take),
      quorvel_core::hash(R"(["t001","takes/L1/t001.wav","",0,)"
                         R"({"sample_rate":48000,"channels":1,"bit_depth":24},[],null,null])"));
  Take renamed = take;
  // Notes are left out of the fingerprint, so changing them doesn't cost the take its undo steps.
  // Edits are part of it, as the last check shows.
  renamed.notes = "notes do not count";
  EXPECT_EQ(take_fingerprint(renamed), take_fingerprint(take));
  renamed.edits = {piece("a.wav", 0, 1)};
  EXPECT_NE(take_fingerprint(renamed), take_fingerprint(take));
}

}  // namespace
}  // namespace quorvel_audio::history
