/*
 * Opens projects in a Studio on a fake machine and checks what opening reads, resets and writes. A
 * project is saved to disk, loaded as a Store and handed to create_studio together with a support
 * folder; one test instead moves a second store into a running studio and calls open_project. Some
 * tests plant state files, take segments or a support marker beforehand, because those are read
 * while opening. Later tests work on the open studio: its active take, commits, playback and the
 * undo journal, whose file is compared after each change.
 */
#include "quorvel/gui/model/studio.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "quorvel/gui/model/startup.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui {
namespace {

namespace fs = std::filesystem;
using quorvel_core::test_support::Demo;
using quorvel_core::test_support::read_file;
using quorvel_core::test_support::TempFolder;
using quorvel_core::test_support::write_file;

// The test framework builds a new fixture for each test, so the support folder starts without
// `recent` or `guided-v1`. Studios opened within one test share the machine and that folder.
struct StudioTest : ::testing::Test {
  testing::FakeMachine machine;
  TempFolder support_folder;
  fs::path support = support_folder.path();
  Demo demo;

  // Reads the project from disk, so it has to be saved first. The store is moved into the studio,
  // which owns it from then on.
  std::shared_ptr<Studio> open(const fs::path& root) {
    auto store = quorvel_core::Store::open(root);
    EXPECT_TRUE(store) << store.error().joined();
    return create_studio(machine.services(), std::move(*store), support);
  }
  // Tests that plant files inside the project call save and open themselves, to place the files
  // between the two steps.
  std::shared_ptr<Studio> open_demo() {
    demo.save();
    return open(demo.root());
  }
};

TEST_F(StudioTest, OpeningRemembersTheFolderReadsStateAndWatches) {
  demo.save();
  // Apart from the line, each value lies outside its range and is moved to the nearest limit: wpm
  // 10 becomes 60, context 0 becomes 1, font 100 becomes 48, gap 5000 becomes 2000 and speed 0.5
  // becomes 1.
  write_file(demo.root() / ".quorvel" / "ui-state.json",
             R"({"line":"L2","wpm":10,"context":0,"font":100,"gap":5000,"speed":0.5})");
  write_file(demo.root() / ".quorvel" / "undo.json", R"([{"line":"L1","take":"t001"}])");
  auto studio = open(demo.root());

  // `recent` holds the bare canonical path without a line end, in the form the startup code
  // expects.
  EXPECT_EQ(read_file(support / "recent"), fs::canonical(demo.root()).string());
  EXPECT_EQ(studio->prefs.line, "L2");
  EXPECT_EQ(studio->prefs.wpm, 60);
  EXPECT_EQ(studio->prefs.context, 1u);
  EXPECT_EQ(studio->prefs.font, 48.0f);
  EXPECT_EQ(studio->prefs.gap, 2000u);
  EXPECT_EQ(studio->prefs.speed, 1.0f);
  EXPECT_EQ(studio->undo_journal.entries().size(), 1u);
  EXPECT_EQ(studio->exports_dir, studio->store.root / "exports");
  EXPECT_EQ(studio->sheet, kWelcomeSheet);  // first start: no guided-v1 yet
  // The archived line is hidden.
  EXPECT_EQ(studio->visible, (std::vector<std::size_t>{0, 1}));

  ASSERT_EQ(machine.watcher.live(), 1u);
  EXPECT_EQ(machine.watcher.watches.back().folder, studio->store.root);
  machine.watcher.touch("takes");
  // Only a change to project.json raises the flag; saving takes into their folder must not make
  // the project look changed. The watcher merely sets the flag, and the test reads it directly.
  EXPECT_FALSE(studio->watcher_flag->load());
  machine.watcher.touch("project.json");
  EXPECT_TRUE(studio->watcher_flag->load());
}

TEST_F(StudioTest, DamagedStateFilesGiveDefaults) {
  demo.save();
  // Each text is damaged in its own way: cut off, an unknown mode, a repeated key, one host input
  // instead of two, a number too large, a wrong type, and text after the end. One bad value
  // discards the whole record. Note that wpm 70000 is refused, while the 10 in the test above was
  // moved into range.
  for (const char* text :
       {"{", R"({"mode":"radio"})", R"({"line":"L2","line":"L1"})", R"({"host_inputs":["a"]})",
        R"({"wpm":70000})", R"({"font":"big"})", R"({"line":"L2"} x)"}) {
    SCOPED_TRACE(text);
    write_file(demo.root() / ".quorvel" / "ui-state.json", text);
    // An object where the journal needs an array: it is read as an empty journal.
    write_file(demo.root() / ".quorvel" / "undo.json", "{}");
    auto studio = open(demo.root());
    Prefs expected = default_prefs();
    expected.line = "L1";  // the first visible line, as nothing valid was selected
    EXPECT_EQ(studio->prefs, expected);
    EXPECT_TRUE(studio->undo_journal.empty());
  }
}

TEST_F(StudioTest, UnknownKeysAndTheArrayFormAreRead) {
  demo.save();
  write_file(demo.root() / ".quorvel" / "ui-state.json",
             R"({"future":{"a":[1,2]},"mode":"podcast","host_channels":[3,4],"column":0.9})");
  auto studio = open(demo.root());
  // The unknown key "future" is skipped with its nested value and the keys after it still count.
  // Column 0.9 is cut to its upper limit, 0.72.
  EXPECT_EQ(studio->prefs.mode, modes::Workspace::Podcast);
  EXPECT_EQ(studio->prefs.host_channels, (std::array<uint64_t, 2>{3, 4}));
  EXPECT_FLOAT_EQ(studio->prefs.column, 0.72f);

  // The same record as the 26 values in key order.
  write_file(demo.root() / ".quorvel" / "ui-state.json",
             R"(["audiobook","","ep_001",["mic a","mic b"],[1,2],"L2",20,true,false,200,2,"",)"
             R"("",1,350,1.5,"",false,true,true,true,false,0.5,16,"Scene",false])");
  auto listed = open(demo.root());
  EXPECT_EQ(listed->prefs.mode, modes::Workspace::Audiobook);
  // Values in the array form are found by position alone: the inputs are the 4th, the line the
  // 6th, wpm the 10th and the scope the 25th. Adding or moving a key would shift those that
  // follow.
  EXPECT_EQ(listed->prefs.host_inputs, (std::array<std::string, 2>{"mic a", "mic b"}));
  EXPECT_EQ(listed->prefs.line, "L2");
  EXPECT_EQ(listed->prefs.wpm, 200);
  EXPECT_EQ(listed->prefs.scope, "Scene");
}

TEST_F(StudioTest, ExportSettingsComeFromTheProjectDefaults) {
  using quorvel_audio::export_::Settings;
  struct Case {
    const char* name;
    quorvel_core::json::Map defaults;
    Settings expected;
  };
  Settings mp3;
  mp3.format = "mp3";
  // A wrong type spoils the whole set: with the bitrate given as the string "320", even the valid
  // "mp3" is dropped. An unknown key does no such harm, and "mp3" stays.
  const std::vector<Case> cases{
      {"empty", {}, Settings::defaults()},
      {"format only", {{"format", "mp3"}}, mp3},
      {"a value of the wrong type: all defaults",
       {{"format", "mp3"}, {"bitrate_kbps", "320"}},
       Settings::defaults()},
      {"an unknown key changes nothing", {{"format", "mp3"}, {"colour", "blue"}}, mp3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a project of its own, so the defaults of one never reach the next.
    Demo project;
    project.project.export_defaults = c.defaults;
    project.save();
    auto studio = open(project.root());
    EXPECT_EQ(studio->export_settings, c.expected);
    // Nothing is written back.
    EXPECT_EQ(project.reopened().export_defaults, c.defaults);
  }
}

TEST_F(StudioTest, AnUnfinishedRecordingOpensRecoveryInsteadOfWelcome) {
  demo.save();
  const fs::path takes = demo.root() / "takes";
  // The one file that qualifies: a regular file in a line's folder whose name starts with a dot
  // and ends in ".wav.tmp". Each of the two after it misses one half of that pattern.
  write_file(takes / "L2" / ".20240101T000000000Z.wav.tmp", "RIFF");
  write_file(takes / "L1" / "not-hidden.wav.tmp", "RIFF");
  write_file(takes / "L1" / ".other.wav", "RIFF");
  // A link to a segment elsewhere, a folder and a pipe with the segment's name: never offered.
  write_file(demo.root() / "elsewhere.wav.tmp", "RIFF");
  fs::create_symlink(demo.root() / "elsewhere.wav.tmp", takes / "L1" / ".link.wav.tmp");
  fs::create_directories(takes / "L1" / ".folder.wav.tmp");
  // Opening a pipe to read normally blocks until a writer comes, so a scan that simply opened it
  // could hang here.
  ASSERT_EQ(::mkfifo((takes / "L1" / ".pipe.wav.tmp").c_str(), 0600), 0);
  // A segment another program still records into (its lock is held).
  write_file(takes / "L1" / ".busy.wav.tmp", "RIFF");
  const int busy = ::open((takes / "L1" / ".busy.wav.tmp").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  // The lock belongs to this opening of the file and not to the process, so the studio's own
  // opening meets it as another program's would.
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);

  // The studio must open while `busy` is still held; closing the descriptor first would release
  // the lock and the segment would be offered too.
  auto studio = open(demo.root());
  ::close(busy);
  // There is no `guided-v1` in the support folder, so Welcome would be due; recovery goes before
  // it.
  EXPECT_EQ(studio->sheet, kRecoverSheet);
  EXPECT_EQ(studio->recoveries,
            (std::vector<Recovery>{{"L2", "takes/L2/.20240101T000000000Z.wav.tmp"}}));

  // The scan leaves no lock behind: the recording can be opened for repair at once.
  const int again = ::open((takes / "L2" / ".20240101T000000000Z.wav.tmp").c_str(), O_RDWR);
  ASSERT_GE(again, 0);
  // LOCK_NB makes the call fail at once if a lock were left over, where a plain LOCK_EX would
  // wait.
  EXPECT_EQ(::flock(again, LOCK_EX | LOCK_NB), 0);
  ::close(again);
}

TEST_F(StudioTest, ALinkedTakesFolderIsNotScanned) {
  demo.save();
  TempFolder outside;
  write_file(outside.path() / ".x.wav.tmp", "RIFF");
  fs::create_directories(demo.root() / "takes");
  // The line's folder is the link here, and the segment inside has a name that would qualify. The
  // scan must not follow the link out of the project.
  fs::create_symlink(outside.path(), demo.root() / "takes" / "L2");
  auto studio = open(demo.root());
  EXPECT_TRUE(studio->recoveries.empty());
}

TEST_F(StudioTest, OpeningAnotherProjectStartsFromItsOwnState) {
  auto studio = open_demo();
  // From here on, state of the first project is set by hand. Its line ids, selections and pages
  // mean nothing in another project, so none of it may survive the switch.
  studio->sheet = "Edit Line";
  studio->filters["character"] = "Ava";
  studio->review_queue = {"L1"};
  studio->test_recording = true;
  studio->pod_capture.emplace();
  studio->pinned = "L1";
  studio->chosen = {"L1", "L2"};
  studio->row_editor_open = true;
  studio->wave.open = true;
  studio->wave.selection = std::pair<uint64_t, uint64_t>{10, 20};
  studio->difference_page = 3;

  Demo other;
  // Without L1, a selection kept from the first project would name a missing line. The first
  // visible line is now L2, which is what the test expects to be selected.
  other.project.lines.erase(other.project.lines.begin());  // only L2 and A1
  other.save();
  auto store = quorvel_core::Store::open(other.root());
  ASSERT_TRUE(store);
  // Replacing the store changes the project data only; open_project then resets the window state,
  // watches the new folder and rewrites `recent`.
  studio->store = std::move(*store);
  studio->open_project();

  EXPECT_TRUE(studio->sheet.empty());
  EXPECT_TRUE(studio->filters.empty());
  EXPECT_TRUE(studio->review_queue.empty());
  EXPECT_FALSE(studio->test_recording);
  EXPECT_FALSE(studio->pod_capture);
  EXPECT_FALSE(studio->pinned);
  EXPECT_TRUE(studio->chosen.empty());
  EXPECT_FALSE(studio->row_editor_open || studio->wave.open);
  EXPECT_FALSE(studio->wave.selection);
  EXPECT_EQ(studio->difference_page, 0u);
  EXPECT_EQ(studio->prefs.line, "L2");
  EXPECT_EQ(machine.watcher.live(), 1u);  // the old watch was dropped
  EXPECT_EQ(machine.watcher.watches.back().folder, studio->store.root);
  EXPECT_EQ(read_file(support / "recent"), fs::canonical(other.root()).string());
}

TEST_F(StudioTest, WelcomeOnlyOnFirstStartAndNoWatcherIsNoError) {
  // The presence of this file is what keeps Welcome away.
  write_file(support / "guided-v1", "");
  machine.watcher.fail = true;
  auto studio = open_demo();
  EXPECT_TRUE(studio->sheet.empty());
  // A watcher that cannot start leaves a null pointer, and the project opens all the same.
  EXPECT_EQ(studio->watcher, nullptr);
  EXPECT_EQ(studio->prefs.line, "L1");
}

TEST_F(StudioTest, TheSampleProjectOpensOnElias) {
  auto sample = create_sample_project(support);
  ASSERT_TRUE(sample);
  auto studio = create_studio(machine.services(), std::move(*sample), support);
  // "elias_002" is the sample's second line, so this differs from the usual choice of the first
  // visible one.
  EXPECT_EQ(studio->prefs.line, "elias_002");
}

TEST_F(StudioTest, ActiveTakeAndCommit) {
  auto studio = open_demo();
  studio->prefs.line = "L1";
  auto take = studio->active_take();
  ASSERT_TRUE(take) << take.error().joined();
  EXPECT_EQ((*take)->id, "t001");

  studio->prefs.line = "L2";
  // Two different failures: L2 exists but has no take, while "gone" is no line at all.
  EXPECT_EQ(studio->active_take().error().text(), kRecordFirst);
  studio->prefs.line = "gone";
  EXPECT_EQ(studio->active_take().error().text(), "Unknown line gone");

  // A commit saves and refreshes: an archived selection moves to a visible line.
  studio->prefs.line = "L2";
  ASSERT_TRUE(studio->store.project.edit("L2"));
  (*studio->store.project.edit("L2"))->archived = true;
  ASSERT_TRUE(studio->commit());
  // With L2 archived and the other archived line hidden as before, only index 0 is left, and the
  // selection moves there.
  EXPECT_EQ(studio->visible, std::vector<std::size_t>{0});
  EXPECT_EQ(studio->prefs.line, "L1");
  EXPECT_TRUE(demo.reopened().lines[1].archived);

  // Another program saved meanwhile: the commit is refused and the error handed back.
  write_file(demo.root() / "project.json", demo.bytes() + " ");
  (*studio->store.project.edit("L1"))->text = "Changed.";
  // The space added on disk does not change what the JSON means, yet it is enough to refuse the
  // save. Otherwise the commit would overwrite another program's work.
  auto refused = studio->commit();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Project changed on disk. Reload before saving");
}

TEST_F(StudioTest, StopPlaybackEndsReview) {
  auto studio = open_demo();
  studio->review_queue = {"L1", "L2"};
  studio->review_deadline = machine.clock.now();
  studio->take_view.playhead = 4800;
  studio->stop_playback();
  // Stopping clears the queue and the deadline together, so no later line of the review can start,
  // and the playhead returns to the beginning.
  EXPECT_TRUE(studio->review_queue.empty());
  EXPECT_FALSE(studio->review_deadline);
  EXPECT_EQ(studio->take_view.playhead, 0u);
}

}  // namespace
}  // namespace quorvel_gui

namespace quorvel_gui {
namespace {

TEST_F(StudioTest, UndoEntriesOutliveTheWindowAndLeaveOnlyAfterTheirReversal) {
  auto studio = open_demo();
  studio->push_undo(journal::Archived{"L2"});
  // The journal is written as soon as the entry is pushed, without waiting for the window to
  // close. An archived line is stored as its bare id, a removed take as an object with line and
  // take.
  EXPECT_EQ(read_file(demo.root() / ".quorvel" / "undo.json"), R"(["L2"])");
  EXPECT_EQ(open(demo.root())->undo_journal.entries().size(), 1u);

  const auto refuse = [](const journal::Removed&) -> quorvel_core::Status {
    return quorvel_core::fail("Cannot restore");
  };
  // The callback does the reversal, and its result decides the entry's fate: on failure the entry
  // stays and can be tried again.
  EXPECT_FALSE(studio->undo_newest(refuse));
  EXPECT_EQ(studio->undo_journal.entries().size(), 1u);
  int reversed = 0;
  const auto reverse = [&](const journal::Removed&) -> quorvel_core::Status {
    ++reversed;
    return {};
  };
  EXPECT_TRUE(studio->undo_newest(reverse));
  EXPECT_EQ(reversed, 1);
  EXPECT_TRUE(studio->undo_journal.empty());
  // Success also rewrites the file; an entry left on disk would be offered again at the next
  // opening.
  EXPECT_EQ(read_file(demo.root() / ".quorvel" / "undo.json"), "[]");

  // A journal from somewhere else naming a file outside its line is never replayed.
  const std::string bytes = demo.bytes();
  studio->push_undo(journal::Transfer{
      std::nullopt, journal::Added{{"L1", std::nullopt, "recorded", "h"}, "t002", "../../x"}});
  // The path "../../x" is refused before the callback runs: the counter stays at 1, the entry
  // stays in the journal and the project file keeps its bytes.
  EXPECT_FALSE(studio->undo_newest(reverse));
  EXPECT_EQ(reversed, 1);
  EXPECT_EQ(studio->undo_journal.entries().size(), 1u);
  EXPECT_EQ(demo.bytes(), bytes);
}

}  // namespace
}  // namespace quorvel_gui
