/*
 * Follows the audio check from single rows up to the sheet in the studio. A job measures the
 * listed lines, groups its rows into batches and sends them, then an end message, through a
 * bounded channel; after each message it wakes the main thread, which applies what has arrived to
 * the open sheet. The tests cover the batcher and the row labels alone, then the job with a
 * receiver held by the test, then the studio on a manual executor and at last on real worker
 * threads. Most of the care goes into stopping: a cancel flag, a closed receiver and a project
 * hash that no longer matches the disk each end a job, and late rows must not reach another check.
 */
#include "quorvel/gui/model/audio_check.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audit/audit_fixtures.hpp"
#include "fakes.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/gui/model/commands.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using namespace std::chrono_literals;
using check::Group;
using check::Row;
using quorvel_audio::audit_testing::alternating;
using quorvel_audio::audit_testing::AuditProject;
using quorvel_audio::audit_testing::heard;

Row numbered(std::size_t line) {
  Row row;
  row.line = line;
  return row;
}

TEST(AudioCheckBatches, SentAtAHundredRowsOrAfter120Milliseconds) {
  FakeClock clock;
  check::Batcher batcher(clock);
  // The clock stands still, so only the count can send: rows 0 to 98 are held, and row 99
  // completes the hundred.
  for (std::size_t i = 0; i < 99; ++i) ASSERT_FALSE(batcher.add(numbered(i))) << i;
  auto full = batcher.add(numbered(99));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->size(), 100u);
  EXPECT_EQ(full->back().line, 99u);

  // The interval counts from the last batch.
  EXPECT_FALSE(batcher.add(numbered(100)));
  // 119 ms is one short of the interval. The batcher looks at the clock when a row is added, so
  // the batch leaves with row 102 at 120 ms and carries rows 100, 101 and 102.
  clock.advance(119ms);
  EXPECT_FALSE(batcher.add(numbered(101)));
  clock.advance(1ms);
  auto timed = batcher.add(numbered(102));
  ASSERT_TRUE(timed);
  EXPECT_EQ(timed->size(), 3u);
  clock.advance(500ms);
  // Taking an empty rest does not restart the interval: 500 ms have passed since the last batch,
  // so the next row leaves at once, alone.
  EXPECT_TRUE(batcher.rest().empty());
  EXPECT_EQ(batcher.add(numbered(103))->size(), 1u);
}

TEST(AudioCheckRows, LabelsDetailGroupAndTranscriptionFollowTheRecord) {
  struct Case {
    const char* record;
    std::string label;
    std::string detail;
    Group group;
    bool transcribe;
  };
  // Measurements are rounded to one decimal, -41.26 to -41.3, and a null or absent one is left out
  // of the detail. A missing transcript asks for transcription only if the audio can be read.
  // Unknown issues still put the row under Review with a general label, while a record of the
  // wrong shape gives an empty clean row instead of failing.
  const std::vector<Case> cases{
      {R"({"issues":["no_transcript","low_peak"],"integrated_lufs":-41.26,"true_peak_dbtp":-38.04})",
       "No transcript · Very quiet", "-41.3 LUFS  -38.0 dBTP", Group::Review, true},
      {R"({"issues":["no_transcript","unreadable_audio"],"integrated_lufs":null})",
       "No transcript · Cannot read audio", "", Group::Review, false},
      {R"({"issues":["unrecorded"]})", "Ready to record", "", Group::Unrecorded, false},
      {R"({"issues":[],"true_peak_dbtp":-3.0})", "", "-3.0 dBTP", Group::Clean, false},
      {R"({"issues":"low_peak"})", "", "", Group::Clean, false},
      {R"({"issues":["something_new", 7]})", "Review recording", "", Group::Review, false},
      {R"([1,2])", "", "", Group::Clean, false},
  };
  for (const auto& c : cases) {
    auto record = quorvel_core::json::parse(c.record);
    ASSERT_TRUE(record) << c.record;
    const Row row = check::make_row(4, *record);
    EXPECT_EQ(row.line, 4u);
    EXPECT_EQ(row.label, c.label) << c.record;
    EXPECT_EQ(row.detail, c.detail) << c.record;
    EXPECT_EQ(row.group, c.group) << c.record;
    EXPECT_EQ(row.needs_transcription, c.transcribe) << c.record;
  }
}

// Everything the job sent, until its end.
struct Received {
  // Kept apart from the flat list below so that tests can check where the job cut its batches.
  std::vector<std::vector<Row>> batches;
  std::vector<Row> rows;
  // Stays empty when the job ended normally, so it has to be read together with `ended`.
  std::optional<std::string> error;
  bool ended = false;
};

// What the job has sent; with `until_end`, waiting for its end message.
Received drain(check::Channel::Receiver& receiver, bool until_end = false) {
  Received received;
  while (true) {
    // Taking messages also makes room in the channel, which lets a job that waits on a full one go
    // on.
    while (auto message = receiver.try_receive()) {
      if (auto* batch = std::get_if<check::Batch>(&*message)) {
        received.batches.push_back(batch->rows);
        for (const auto& row : batch->rows) received.rows.push_back(row);
      } else {
        // A message that is not a batch is the end; std::get would throw if it were anything else.
        received.ended = true;
        received.error = std::get<check::End>(*message).error;
      }
    }
    if (!until_end || received.ended) return received;
    std::this_thread::sleep_for(1ms);
  }
}

// A clock that moves on by a whole batch interval every time it is read, so each row is a batch
// of its own; safe to read from the job's thread.
class TickingClock final : public Clock {
 public:
  // The reads give 0, 120, 240 ms and so on, so two reads are at least one batch interval apart.
  SteadyTime now() const override { return SteadyTime{} + ticks_.fetch_add(1) * 120ms; }

 private:
  // Mutable because now() is const in the interface but has to count its reads.
  mutable std::atomic<int64_t> ticks_{0};
};

std::vector<std::size_t> first_lines(std::size_t count) {
  std::vector<std::size_t> lines(count);
  for (std::size_t i = 0; i < count; ++i) lines[i] = i;
  return lines;
}

// A project with `unrecorded` lines without takes, saved.
struct CheckProject : AuditProject {
  // Adds lines U0, U1 and so on in memory only. Tests can add takes after them and must call
  // save() before a job reads the folder.
  explicit CheckProject(std::size_t unrecorded = 0) {
    for (std::size_t i = 0; i < unrecorded; ++i) {
      add_line("U" + std::to_string(i), "Line " + std::to_string(i));
    }
  }
  void save() {
    // A failed ASSERT leaves only this function, not the test that called it.
    auto saved = store.commit();
    ASSERT_TRUE(saved) << saved.error().joined();
  }
  // Hashes the bytes held by this store, not the file on disk. After save_elsewhere() it therefore
  // still gives the old hash, which is how a job comes to see the project as changed.
  std::string hash() const { return quorvel_core::hash(store.bytes); }
  // Another program saves the project.
  void save_elsewhere() {
    // A second store on the same folder changes the file while this object's own store keeps its
    // old contents.
    auto other = quorvel_core::Store::open(store.root);
    ASSERT_TRUE(other) << other.error().joined();
    other->project.name = "Renamed elsewhere";
    auto saved = other->commit();
    ASSERT_TRUE(saved) << saved.error().joined();
  }
};

// The job over the first `count` lines of `project` on a thread of its own.
std::thread job_thread(const CheckProject& project, std::size_t count,
                       const std::atomic<bool>& cancel, const Clock& clock,
                       check::Channel::Sender sender, std::function<void()> after_send = {}) {
  // The project, the flag and the clock are captured by reference, so the caller must keep them
  // alive until the thread is joined. The lambda is mutable because it moves the sender on into
  // the job.
  return std::thread([&project, count, &cancel, &clock, sender = std::move(sender),
                      after_send = std::move(after_send)]() mutable {
    check::run_audio_check(project.store.root, first_lines(count), project.hash(), cancel, clock,
                           std::move(sender), after_send);
  });
}

TEST(AudioCheckJob, LabelsTheIssuesOfEachFixtureTake) {
  CheckProject project;
  constexpr const char* kText = "the quick brown fox";
  // Adds the line and returns its id, so the call can stand as an argument of add_take: the line
  // exists before its take does. The order of these calls is also the order of the rows expected
  // below.
  const auto read_right = [&](const char* id) {
    project.add_line(id, kText);
    return std::string(id);
  };
  // Heard words that read the line exactly, so only the audio raises issues.
  project.add_take(read_right("clipped"), "t1", alternating(48000, 1.0f)).transcript = heard(kText);
  project.add_take(read_right("quiet"), "t1", alternating(48000, 0.01f)).transcript = heard(kText);
  // Three seconds at 48000 frames per second, with sound only in the middle one, from frame 48000
  // up to 96000.
  std::vector<float> edges(3 * 48000, 0.0f);
  for (std::size_t i = 48000; i < 2 * 48000; ++i) edges[i] = i % 2 ? -0.5f : 0.5f;
  project.add_take(read_right("edges"), "t1", edges).transcript = heard(kText);
  project.add_take(read_right("silent"), "t1", std::vector<float>(48000, 0.0f)).transcript =
      heard(kText);
  project.add_take(read_right("unreadable"), "t1", alternating(48000, 0.5f));
  project.add_take(read_right("empty"), "t1", {});
  project.add_line("unrecorded", kText);
  project.save();
  // Spoiled after the save, so the project file still lists the take and its hash still matches;
  // only the audio cannot be read.
  quorvel_audio::test_support::write_text(project.store.root / "takes/unreadable/t1.wav",
                                          "not a wave file");

  auto [sender, receiver] = check::Channel::make();
  std::atomic<bool> cancel{false};
  FakeClock clock;
  // Runs on the test's own thread. Seven rows make one batch and one end message, which fit in the
  // channel, so the job never has to wait for a reader.
  check::run_audio_check(project.store.root, first_lines(7), project.hash(), cancel, clock,
                         std::move(sender));
  const Received received = drain(receiver);
  ASSERT_TRUE(received.ended);
  EXPECT_FALSE(received.error) << *received.error;
  ASSERT_EQ(received.batches.size(), 1u);

  struct Expected {
    std::string label;
    Group group;
    bool transcribe;
    bool measured;
  };
  // In the order the lines were added. The unreadable take is not offered for transcription, but
  // the empty one is: its file can be read and it has no transcript. Where `measured` is false the
  // detail is not looked at.
  const std::vector<Expected> expected{
      {"Possible clipping", Group::Review, false, true},
      {"Very quiet", Group::Review, false, true},
      // Silence before and after the words is no fault of the take.
      {"", Group::Clean, false, true},
      {"Almost silent", Group::Review, false, false},
      {"No transcript · Cannot read audio", Group::Review, false, false},
      {"No transcript · Almost silent · Under 0.1 seconds", Group::Review, true, false},
      {"Ready to record", Group::Unrecorded, false, false},
  };
  ASSERT_EQ(received.rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Row& row = received.rows[i];
    EXPECT_EQ(row.line, i);
    EXPECT_EQ(row.label, expected[i].label) << i;
    EXPECT_EQ(row.group, expected[i].group) << i;
    EXPECT_EQ(row.needs_transcription, expected[i].transcribe) << i;
    if (expected[i].measured) {
      EXPECT_NE(row.detail.find(" LUFS  "), std::string::npos) << row.detail;
      EXPECT_NE(row.detail.find(" dBTP"), std::string::npos) << row.detail;
    }
  }
}

TEST(AudioCheckJob, BatchesOfAHundredRowsThenTheEnd) {
  CheckProject project(250);
  project.save();
  auto [sender, receiver] = check::Channel::make();
  std::atomic<bool> cancel{false};
  FakeClock clock;  // never moves: only the row count sends a batch
  // Needs no atomic: the job's thread writes it, and the test reads it only after the join.
  std::size_t wakes = 0;
  std::thread job = job_thread(project, 250, cancel, clock, std::move(sender), [&] { ++wakes; });
  const Received received = drain(receiver, true);
  job.join();
  ASSERT_EQ(received.batches.size(), 3u);
  EXPECT_EQ(received.batches[0].size(), 100u);
  EXPECT_EQ(received.batches[1].size(), 100u);
  EXPECT_EQ(received.batches[2].size(), 50u);
  EXPECT_EQ(received.batches[2].back().line, 249u);
  EXPECT_FALSE(received.error);
  // Three batches and the end message, each followed by one wake-up.
  EXPECT_EQ(wakes, 4u);
}

TEST(AudioCheckJob, WaitsWhileFourMessagesWaitAndStopsOnAChangeOnDisk) {
  CheckProject project(20);
  project.save();
  auto [sender, receiver] = check::Channel::make();
  std::atomic<bool> cancel{false};
  TickingClock clock;
  std::thread job = job_thread(project, 20, cancel, clock, std::move(sender));
  // Four single-row batches fill the channel; the job waits with the fifth.
  while (receiver.waiting() < check::kChannelBound) std::this_thread::sleep_for(1ms);
  // Time for the job to overfill the channel if the bound did not hold it back.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(receiver.waiting(), check::kChannelBound);
  // Must come while the job is blocked with its fifth row; an earlier save would stop it sooner
  // and change the count below.
  project.save_elsewhere();

  const Received received = drain(receiver, true);
  job.join();
  // The four waiting rows and the fifth already in the job's hands still arrive. The change is
  // noticed before a sixth is sent.
  EXPECT_EQ(received.rows.size(), 5u);
  EXPECT_EQ(received.error, check::kChangedWhileChecking);
}

TEST(AudioCheckJob, RefusesAProjectChangedBeforeItStarted) {
  CheckProject project(3);
  project.save();
  // Taken before the other save, so the job is given a hash that the file no longer has. It
  // refuses at once and sends only its end message.
  const std::string hash = project.hash();
  project.save_elsewhere();
  auto [sender, receiver] = check::Channel::make();
  std::atomic<bool> cancel{false};
  FakeClock clock;
  check::run_audio_check(project.store.root, first_lines(3), hash, cancel, clock,
                         std::move(sender));
  const Received received = drain(receiver);
  EXPECT_TRUE(received.rows.empty());
  EXPECT_EQ(received.error, check::kChangedAtStart);
}

TEST(AudioCheckJob, AClosedReceiverReleasesAWaitingJob) {
  CheckProject project(50);
  project.save();
  auto [sender, receiver] = check::Channel::make();
  std::atomic<bool> cancel{false};
  TickingClock clock;
  std::thread job = job_thread(project, 50, cancel, clock, std::move(sender));
  // Moved into an optional so that the test can destroy the receiver at a chosen moment; the
  // binding itself would live to the end of the test. The cancel flag stays false, so only the
  // closing can release the job.
  std::optional<check::Channel::Receiver> open(std::move(receiver));
  while (open->waiting() < check::kChannelBound) std::this_thread::sleep_for(1ms);
  open.reset();
  job.join();  // returns only because the job stopped waiting
}

// A Studio on the saved `project`, past its welcome, on the fake machine but for `executor` and
// `clock`.
std::shared_ptr<Studio> studio_on(FakeMachine& machine, Executor& executor, const Clock& clock,
                                  const quorvel_core::test_support::TempFolder& support,
                                  const CheckProject& project) {
  quorvel_core::test_support::write_file(support.path() / "guided-v1", "1");
  auto store = quorvel_core::Store::open(project.store.root);
  // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
  // value; the null return tells the caller instead.
  EXPECT_TRUE(store) << store.error().joined();
  if (!store) return nullptr;
  return create_studio(Services{executor, clock, machine.watcher, machine.microphone, machine.keys,
                                machine.dialogs, machine.launcher, machine.clipboard},
                       std::move(*store), support.path());
}

// A Studio on a project with takes, on fake services whose executor runs nothing until told.
// `on_post` runs each time the job posts its wake-up to the main thread.
struct AudioCheckStudio : ::testing::Test {
  // Passes everything on to a manual executor and adds a hook that runs before the wake-up is
  // queued, on the thread of the job that posts it.
  struct Hooked final : Executor {
    ManualExecutor inner;
    std::function<void()> on_post;
    void spawn_background(Task job) override { inner.spawn_background(std::move(job)); }
    void post_main(Task task) override {
      if (on_post) on_post();
      inner.post_main(std::move(task));
    }
  };

  FakeMachine machine;
  Hooked executor;
  quorvel_core::test_support::TempFolder support;
  std::unique_ptr<CheckProject> project;
  // Declared last, so the fixture's own reference is dropped before the project, the executor and
  // the machine are destroyed.
  std::shared_ptr<Studio> studio;

  // The unrecorded lines come first, then R1 and R2. R1 is quiet and has no transcript, so it is
  // the one row for Review and for transcription; R2 is loud enough and was heard correctly, so it
  // is clean.
  void open(std::size_t unrecorded, bool with_takes = false) {
    project = std::make_unique<CheckProject>(unrecorded);
    if (with_takes) {
      project->add_line("R1", "the quick brown fox");
      project->add_take("R1", "t1", alternating(48000, 0.01f));
      project->add_line("R2", "the quick brown fox");
      project->add_take("R2", "t1", alternating(48000, 0.5f)).transcript =
          heard("the quick brown fox");
    }
    project->save();
    studio = studio_on(machine, executor, machine.clock, support, *project);
    ASSERT_TRUE(studio);
  }
  // Starts the check and runs its job and what it posted.
  void check_all() {
    ASSERT_TRUE(studio->handle_command("Audio Check"));
    // The job runs whole on this thread before anything takes its messages. A project used here
    // must not give more messages than the channel holds, or the job would wait for a reader that
    // cannot run.
    executor.inner.run_all();
  }
  // Returns an empty text when the command succeeded, so comparing with a message also proves that
  // it failed.
  std::string error_of(std::string_view command) {
    auto done = studio->handle_command(command);
    return done ? std::string() : done.error().joined();
  }
};

TEST_F(AudioCheckStudio, FillsTheSheetFromTheJob) {
  open(13, true);
  ASSERT_TRUE(studio->handle_command("Audio Check"));
  EXPECT_EQ(studio->sheet, check::kSheet);
  ASSERT_TRUE(studio->audio_check);
  EXPECT_EQ(studio->audio_check->total, 15u);
  // The job has not run yet, and transcription is refused until the check has finished.
  EXPECT_EQ(error_of("check-transcribe"), check::kRefreshFirst);
  executor.inner.run_all();
  const auto& state = *studio->audio_check;
  EXPECT_TRUE(state.finished);
  EXPECT_EQ(state.done, 15u);
  EXPECT_EQ(state.tab_rows(check::Tab::Review).size(), 1u);
  EXPECT_EQ(state.tab_rows(check::Tab::All).size(), 15u);

  ASSERT_TRUE(studio->handle_command("check-tab:missing"));
  EXPECT_EQ(state.tab, check::Tab::Unrecorded);
  // The 13 unrecorded rows fill three pages, numbered from 0. Page 9 is therefore shown as page 2,
  // the last one.
  EXPECT_EQ(state.pages(), 3u);
  ASSERT_TRUE(studio->handle_command("check-page:9"));
  EXPECT_EQ(state.shown_page(), 2u);
  ASSERT_TRUE(studio->handle_command("check-tab:elsewhere"));
  // An unknown tab name falls back to Review, and changing tabs goes back to the first page.
  EXPECT_EQ(state.tab, check::Tab::Review);
  EXPECT_EQ(state.page, 0u);
  EXPECT_EQ(error_of("check-page:two"), "Not a whole number: two");
}

TEST_F(AudioCheckStudio, RefusesWithoutLinesOrWithoutTheSheet) {
  open(0);
  EXPECT_EQ(error_of("Audio Check"), check::kNothingToCheck);
  EXPECT_TRUE(studio->sheet.empty());
  EXPECT_EQ(error_of("check-tab:all"), check::kOpenFirst);
  EXPECT_EQ(error_of("check-line:0"), check::kOpenFirst);
}

TEST_F(AudioCheckStudio, EveryWayOfClosingStopsTheJobAndDropsItsResults) {
  const std::vector<std::function<void(Studio&)>> closes{
      [](Studio& studio) { ASSERT_TRUE(studio.handle_command("close:check")); },
      [](Studio& studio) { ASSERT_TRUE(studio.handle_command("close:cancel")); },
      [](Studio& studio) { ASSERT_TRUE(studio.handle_command("escape")); },
      [](Studio& studio) { ASSERT_TRUE(studio.handle_command("close")); },
      // Another sheet in its place: the next tick lets the check go.
      [](Studio& studio) {
        ASSERT_TRUE(studio.handle_command("Shortcuts"));
        drop_closed_audio_check(studio);
      },
  };
  open(5);
  for (std::size_t i = 0; i < closes.size(); ++i) {
    ASSERT_TRUE(studio->handle_command("Audio Check"));
    // Copied before the close, because audio_check is gone afterwards while the job still looks at
    // the flag.
    const auto flag = studio->audio_check->cancel;
    closes[i](*studio);
    EXPECT_TRUE(flag->load()) << i;
    EXPECT_FALSE(studio->audio_check) << i;
    // The job was queued before the close and runs only now; its results must not bring the check
    // back.
    executor.inner.run_all();
    EXPECT_FALSE(studio->audio_check) << i;
    // The last way leaves the Shortcuts sheet open, so the sheet is cleared by hand.
    studio->sheet.clear();
  }

  // Rows already on their way when the sheet closed are dropped too, and never reach a check
  // started after it.
  ASSERT_TRUE(studio->handle_command("Audio Check"));
  executor.inner.run_background();
  // One wake-up for the batch of five rows and one for the end. Both are queued while the sheet is
  // still open.
  ASSERT_EQ(executor.inner.main_count(), 2u);
  studio->sheet.clear();
  executor.inner.run_main();
  EXPECT_FALSE(studio->audio_check);

  ASSERT_TRUE(studio->handle_command("Audio Check"));
  executor.inner.run_background();
  // Started while the first check's wake-ups are still queued. Running them must leave the new
  // check empty, and its own job then brings five rows, not ten.
  ASSERT_TRUE(studio->handle_command("Audio Check"));
  executor.inner.run_main();
  EXPECT_TRUE(studio->audio_check->rows.empty());
  executor.inner.run_all();
  EXPECT_EQ(studio->audio_check->rows.size(), 5u);
}

TEST_F(AudioCheckStudio, AProjectSavedElsewhereStopsTheCheckWithTheMessage) {
  open(150);
  // Another program saves while the first batch is on its way.
  executor.on_post = [this] {
    executor.on_post = nullptr;
    project->save_elsewhere();
  };
  check_all();
  ASSERT_TRUE(studio->audio_check);
  // The first hundred rows were already sent when the file changed; the other fifty never come and
  // the check stays unfinished.
  EXPECT_EQ(studio->audio_check->rows.size(), 100u);
  EXPECT_FALSE(studio->audio_check->finished);
  EXPECT_EQ(studio->status, check::kChangedWhileChecking);
  EXPECT_EQ(error_of("check-transcribe"), check::kRefreshFirst);
  // Opening a row of a changed project is refused and also closes the sheet, since its line
  // numbers may no longer fit.
  EXPECT_EQ(error_of("check-line:3"), check::kChangedBeforeOpen);
  EXPECT_FALSE(studio->audio_check);
  EXPECT_TRUE(studio->sheet.empty());
}

TEST_F(AudioCheckStudio, ARowOpensItsLineInTheEditor) {
  open(3);
  check_all();
  studio->prefs.line = "U0";
  studio->visible.erase(studio->visible.begin() + 1);  // U1 is no longer in view
  EXPECT_EQ(error_of("check-line:1"), kLineGone);
  EXPECT_EQ(studio->sheet, check::kSheet);
  ASSERT_TRUE(studio->handle_command("check-line:2"));
  EXPECT_TRUE(studio->sheet.empty());
  EXPECT_FALSE(studio->audio_check);
  EXPECT_EQ(studio->prefs.line, "U2");
}

TEST_F(AudioCheckStudio, TranscribesTheTakesWithoutTranscripts) {
  open(1, true);
  // Replaces the speech worker with one that fails at once, so no recognition runs; the test only
  // looks at what was queued.
  studio->words.worker = words::spawn_speech_worker(
      [](const words::RecognitionJob&,
         const std::atomic<bool>&) -> quorvel_core::Result<words::Outcome> {
        return quorvel_core::fail("Not in this test");
      });
  check_all();
  ASSERT_EQ(studio->audio_check->needing_transcription(), 1u);
  ASSERT_TRUE(studio->handle_command("check-transcribe"));
  EXPECT_TRUE(studio->sheet.empty());
  EXPECT_EQ(studio->status, "Transcribing one take on this computer");
  EXPECT_TRUE(studio->words.pending.contains(words::PendingKey{"R1", "t1"}));
}

}  // namespace
}  // namespace quorvel_gui::testing

namespace quorvel_gui::testing {
namespace {

// The job on a real worker thread, its messages applied by the main-thread queue as the window's
// loop drains it.
TEST(AudioCheckThreads, TheSheetFillsAndAClosedSheetStopsItsJob) {
  FakeMachine machine;
  SystemClock clock;
  PoolExecutor pool(2);
  quorvel_core::test_support::TempFolder support;
  CheckProject project(300);
  project.add_line("R1", "the quick brown fox");
  project.add_take("R1", "t1", alternating(4800, 0.5f));
  project.save();
  auto studio = studio_on(machine, pool, clock, support, project);
  ASSERT_TRUE(studio);

  ASSERT_TRUE(studio->handle_command("Audio Check"));
  // The rows come from a real thread, so the wait has a limit; a stuck job fails the ASSERT below
  // instead of hanging this loop.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!studio->audio_check->finished && std::chrono::steady_clock::now() < deadline) {
    pool.drain_main();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(studio->audio_check->finished);
  EXPECT_EQ(studio->audio_check->rows.size(), 301u);
  EXPECT_EQ(studio->audio_check->tab_rows(check::Tab::Review).size(), 1u);

  ASSERT_TRUE(studio->handle_command("Audio Check"));
  const auto flag = studio->audio_check->cancel;
  pool.drain_main();
  ASSERT_TRUE(studio->handle_command("close:check"));
  EXPECT_TRUE(flag->load());
  pool.finish();  // returns once the job has stopped
  pool.drain_main();
  EXPECT_FALSE(studio->audio_check);
}

// At quit the window stops draining its queue before the workers are joined: a check whose
// channel is full must not hold the quit.
TEST(AudioCheckThreads, AQuitWhileTheChannelIsFullDoesNotWaitForTheJob) {
  FakeMachine machine;
  TickingClock clock;  // every row a batch of its own
  PoolExecutor pool(2);
  quorvel_core::test_support::TempFolder support;
  CheckProject project(50);
  project.save();
  auto studio = studio_on(machine, pool, clock, support, project);
  ASSERT_TRUE(studio);
  ASSERT_TRUE(studio->handle_command("Audio Check"));
  // The main queue is never drained, so nothing empties the channel and the job ends up waiting
  // with a row in hand.
  while (studio->audio_check->receiver->waiting() < check::kChannelBound) {
    std::this_thread::sleep_for(1ms);
  }
  // Must come before finish(), which waits for the workers: a job still waiting for room in the
  // channel would never return.
  drop_audio_check_run(*studio);
  pool.finish();
}

}  // namespace
}  // namespace quorvel_gui::testing
