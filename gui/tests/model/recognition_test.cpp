/*
 * Tests how takes are sent to the speech worker and how its results come back into the project. A
 * job is queued by the studio, run on the worker's thread, and its result is collected by
 * poll_studio, which applies or drops it. Most tests put StandIn in the recogniser's place: its
 * latch holds jobs back, so a test can change the studio while a job is running or waiting. The
 * studio keeps a pending entry per line and take, and a fingerprint of the take's state tells a
 * repeated request from a newer one. The last test uses the real recogniser on synthesised speech.
 */
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/gui/model/poll.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "studio_fixture.hpp"
#include "support/programs.hpp"

namespace quorvel_gui {
namespace {

using namespace std::chrono_literals;
using quorvel_audio::speech::Done;
using quorvel_audio::speech::Outcome;
using quorvel_audio::speech::RecognitionJob;
using testing::StudioFixture;
namespace fs = std::filesystem;

// A recogniser that holds every job until the test opens its latch, and records what it ran.
// It gives up when the worker is told to stop, as the bridge does.
class StandIn {
 public:
  // The returned function keeps a pointer to this object and runs on the worker's thread, so the
  // StandIn must stay at its address until that worker has ended.
  words::Recogniser recogniser() {
    return [this](const RecognitionJob& job, const std::atomic<bool>& stop) -> Result<Outcome> {
      // Held through the whole call except while waiting. The wait lasts 5 ms at a time because
      // setting the stop flag wakes nobody here; the loop has to look at it again by itself.
      std::unique_lock lock(mutex_);
      // Noted before the latch is waited for, so wait_started can see a job that is still held.
      started_.push_back(words::job_fingerprint(job));
      changed_.notify_all();
      while (!open_ && !stop.load()) changed_.wait_for(lock, 5ms);
      // Stop is tested first, so a stopped job fails even if the latch is open and words are
      // ready.
      if (stop.load()) return quorvel_core::fail("stopped");
      if (fail_with_) return quorvel_core::fail(*fail_with_);
      return Outcome{Done{heard_}};
    };
  }
  // The latch never closes again: jobs that start later run straight through and hear the same
  // words until open is called with others.
  void open(quorvel_core::transcript::Transcript heard = testing::heard({"good", "morning"})) {
    std::lock_guard lock(mutex_);
    heard_ = std::move(heard);
    open_ = true;
    changed_.notify_all();
  }
  // Neither opens the latch nor wakes a waiting job. Call it before open, or the held job may
  // already have answered with words. Once set, the failure wins over any words.
  void fail_with(std::string message) {
    std::lock_guard lock(mutex_);
    fail_with_ = std::move(message);
  }
  // Waits (at most 10 seconds) until `count` jobs have started.
  bool wait_started(std::size_t count) {
    // The count covers all jobs started so far, finished ones included, not those running now.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return started_.size() >= count; });
  }
  std::vector<std::string> started() {
    // A copy is returned, so the caller can compare it while the worker goes on adding.
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  // Guards all the fields below, which the test's thread and the worker's thread share.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
  bool open_ = false;
  std::optional<std::string> fail_with_;
  quorvel_core::transcript::Transcript heard_;
};

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so it is tried at least once even with a limit of
  // zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

struct RecognitionTest : StudioFixture {
  // Both outlive the Studio and so its worker.
  StandIn stand_in;
  // A list, because a StandIn holds a mutex and cannot be moved, and because adding to a list
  // leaves the addresses of earlier elements valid for the workers that use them.
  std::list<StandIn> others;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    script.save();
    studio = open();
    studio->words.worker = words::spawn_speech_worker(stand_in.recogniser());
    // Keeps the tick from queueing jobs of its own, which would upset the counts; tests of that
    // behaviour switch it on again.
    studio->prefs.transcribe = false;
    studio->prefs.line = "L1";
  }

  // The job is a snapshot of the line as it is now. Later edits to the line do not reach it, which
  // the tests use to make older and newer jobs for one take.
  RecognitionJob job_for(const std::string& line, bool install = false) {
    auto job = RecognitionJob::create(studio->store, line, install);
    EXPECT_TRUE(job) << job.error().joined();
    return *job;
  }
  // The line must exist and have an active take, since both are dereferenced unchecked.
  const quorvel_core::Take& take(const std::string& line) {
    return *(*studio->store.project.line(line))->active();
  }
  // Ticks until the worker's result has been taken.
  void tick_until_applied() {
    // The result has to be there before the tick, because the tick does not wait for one.
    ASSERT_TRUE(eventually([&] { return studio->words.worker->has_result(); }));
    bool redraw = false;
    ASSERT_TRUE(poll_studio(*studio, redraw));
    EXPECT_TRUE(redraw);
    // A tick takes one result, so this also shows that no second one was queued up behind it.
    EXPECT_FALSE(studio->words.worker->has_result());
  }
};

TEST(JobFingerprint, EachPartOfTheTakeStateCounts) {
  RecognitionJob base;
  base.root = "/p";
  base.line = "L1";
  base.take.id = "t001";
  base.take.file = "takes/L1/t001.wav";
  base.take.duration_ms = 4000;
  base.locale = "en-US";
  const std::string print = words::job_fingerprint(base);
  // 64 lowercase hexadecimal digits, the text form of 32 bytes.
  EXPECT_EQ(print.size(), 64u);
  EXPECT_EQ(print.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(words::job_fingerprint(base), print);

  const std::vector<std::pair<const char*, std::function<void(RecognitionJob&)>>> changes = {
      {"file", [](RecognitionJob& j) { j.take.file = "takes/L1/t002.wav"; }},
      {"pieces",
       [](RecognitionJob& j) {
         j.take.edits = {{false, "takes/L1/t001.wav", 0, 10}};
       }},
      {"transcript", [](RecognitionJob& j) { j.take.transcript = testing::heard({"hi"}); }},
      {"duration", [](RecognitionJob& j) { j.take.duration_ms = 3999; }},
      {"locale", [](RecognitionJob& j) { j.locale = "en-GB"; }},
      {"install", [](RecognitionJob& j) { j.install = true; }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // A fresh copy for each case, so that a single difference has to change the fingerprint.
    RecognitionJob changed = base;
    change(changed);
    EXPECT_NE(words::job_fingerprint(changed), print);
  }
  // The take's id, the line and the hints are not part of its state.
  RecognitionJob same = base;
  same.take.id = "t009";
  same.hints = {"Ava"};
  EXPECT_EQ(words::job_fingerprint(same), print);
}

TEST_F(RecognitionTest, TheSameTakeStateIsSentOnce) {
  ASSERT_TRUE(studio->transcribe_line("L1", false));
  ASSERT_TRUE(stand_in.wait_started(1));
  // The repeat reports success although no second job is made for it.
  ASSERT_TRUE(studio->transcribe_line("L1", false));  // while the first runs
  EXPECT_EQ(studio->words.pending.size(), 1u);
  stand_in.open();
  tick_until_applied();
  EXPECT_EQ(stand_in.started().size(), 1u);
  EXPECT_TRUE(studio->words.pending.empty());
  EXPECT_EQ(take("L1").transcript->text(), "good morning");
}

TEST_F(RecognitionTest, ANewerTakeStateReplacesTheOlderJob) {
  // The first job runs; the second waits in the channel and is replaced before it starts.
  const RecognitionJob running = job_for("L1");
  ASSERT_TRUE(studio->queue_recognition(running));
  ASSERT_TRUE(stand_in.wait_started(1));
  // The install flag changes the fingerprint, so this is not taken for a repeat of the running
  // job.
  const RecognitionJob skipped = job_for("L1", true);
  ASSERT_TRUE(studio->queue_recognition(skipped));
  (*studio->store.project.edit("L1"))->locale = "en-GB";
  // Built after the locale was edited, which gives a third fingerprint for the same take.
  const RecognitionJob wanted = job_for("L1");
  ASSERT_TRUE(studio->queue_recognition(wanted));
  // The three jobs share one line and take, so they share one pending entry, and that entry now
  // stands for the last job.
  EXPECT_EQ(studio->words.pending.size(), 1u);

  stand_in.open();
  tick_until_applied();
  // The running job's result was dropped by the worker, the waiting job never ran.
  EXPECT_EQ(stand_in.started(), (std::vector<std::string>{words::job_fingerprint(running),
                                                          words::job_fingerprint(wanted)}));
  EXPECT_EQ(take("L1").transcript->text(), "good morning");
  // An absent result cannot be waited for; the pause gives a surplus one time to turn up.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(studio->words.worker->has_result());
}

TEST_F(RecognitionTest, EightUncollectedResultsStallOnlyTheWorker) {
  stand_in.open();
  RecognitionJob job = job_for("L1");
  for (int n = 0; n < 10; ++n) {
    // New ids, t100 to t109, keep the jobs from replacing one another. Their fingerprints are all
    // equal, as the id is not part of the take's state.
    job.take.id = "t" + std::to_string(100 + n);
    ASSERT_TRUE(studio->queue_recognition(job));
  }
  // Eight results wait, the ninth is made and held; the tenth has not started.
  ASSERT_TRUE(stand_in.wait_started(9));
  // Time enough for the tenth job to start if nothing were holding the worker back.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(stand_in.started().size(), 9u);

  // The window goes on meanwhile: queueing and ticking return at once.
  job.take.id = "t200";
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(studio->queue_recognition(job));
  bool redraw = false;
  studio->sheet = "Export";  // results wait while a sheet is open
  ASSERT_TRUE(poll_studio(*studio, redraw));
  // A call that waited for room among the results would never return here, as nothing else
  // collects them; the limit is generous to allow for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  EXPECT_EQ(stand_in.started().size(), 9u);

  studio->sheet.clear();
  // Taking one result makes room for the ninth, which frees the worker to start the tenth job.
  ASSERT_TRUE(poll_studio(*studio, redraw));  // takes one result (a take that is gone: dropped)
  ASSERT_TRUE(stand_in.wait_started(10));
}

TEST_F(RecognitionTest, AResultForALineChangedMeanwhileIsDropped) {
  const struct {
    const char* name;
    std::function<void(quorvel_core::Line&)> change;
  } cases[] = {
      {"text", [](quorvel_core::Line& line) { line.text = "Other words entirely."; }},
      {"pieces",
       [](quorvel_core::Line& line) {
         line.active()->edits = {{false, line.active()->file, 0, 48000}};
       }},
      {"take gone",
       [](quorvel_core::Line& line) {
         line.select(std::nullopt);
         line.takes.clear();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy of the whole line, put back after each case so that the next one starts from the same
    // take.
    const quorvel_core::Line original = **studio->store.project.line("L3");
    ASSERT_TRUE(studio->transcribe_line("L3", false));
    stand_in.open();
    // The result must exist before the line is changed. It then belongs to the old state, and it
    // is the tick that has to notice.
    ASSERT_TRUE(eventually([&] { return studio->words.worker->has_result(); }));
    c.change(**studio->store.project.edit("L3"));
    ASSERT_TRUE(studio->store.commit());
    // Read after the change is committed, so equal bytes later mean that the tick wrote nothing to
    // the project.
    const std::string bytes = studio->store.bytes;
    bool redraw = false;
    ASSERT_TRUE(poll_studio(*studio, redraw));
    EXPECT_FALSE(studio->words.worker->has_result());
    EXPECT_TRUE(studio->words.pending.empty());
    EXPECT_EQ(studio->store.bytes, bytes);
    // The drop is silent: the user is not told about a result that no longer matters.
    EXPECT_EQ(studio->status, "");
    **studio->store.project.edit("L3") = original;
    ASSERT_TRUE(studio->store.commit());
  }
}

TEST_F(RecognitionTest, TheTickShowsWhatCameBack) {
  const struct {
    const char* name;
    std::function<void(StandIn&)> answer;
    const char* status;
  } cases[] = {
      {"no words", [](StandIn& s) { s.open(quorvel_core::transcript::Transcript{}); },
       words::kNoWords},
      {"failure",
       [](StandIn& s) {
         s.fail_with("no model here");
         s.open();
       },
       "Transcription unavailable · no model here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn& local = others.emplace_back();
    studio->words.worker = words::spawn_speech_worker(local.recogniser());
    // The answer is set before the job is queued, so the job never has to wait at the latch.
    c.answer(local);
    ASSERT_TRUE(studio->transcribe_line("L1", false));
    tick_until_applied();
    EXPECT_EQ(studio->status, c.status);
  }
}

TEST_F(RecognitionTest, TheTickQueuesAnUntranscribedTakeOnce) {
  studio->prefs.transcribe = true;
  (*studio->store.project.edit("L1"))->active()->transcript.reset();
  bool redraw = false;
  // The first tick finds the take without a transcript and queues it, with no command from the
  // user.
  ASSERT_TRUE(poll_studio(*studio, redraw));
  ASSERT_TRUE(stand_in.wait_started(1));
  stand_in.open();
  tick_until_applied();
  EXPECT_EQ(take("L1").transcript->text(), "good morning");
  // Applying the words also compares them with the line's text.
  EXPECT_TRUE(studio->words.read_check.has_value());

  // The same take version, untranscribed again, is not queued by the tick a second time.
  (*studio->store.project.edit("L1"))->active()->transcript.reset();
  ASSERT_TRUE(studio->store.commit());
  ASSERT_TRUE(poll_studio(*studio, redraw));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(stand_in.started().size(), 1u);
  EXPECT_TRUE(studio->words.pending.empty());
}

TEST_F(RecognitionTest, QuittingStopsARunningRecognition) {
  ASSERT_TRUE(studio->transcribe_line("L1", false));
  // The latch is never opened, so once the job has started nothing but the stop can end it.
  ASSERT_TRUE(stand_in.wait_started(1));
  std::ostringstream errors;
  studio->finish_recording_on_quit(errors);  // joins the worker: the stand-in saw the stop
  EXPECT_EQ(errors.str(), "");
  auto again = studio->transcribe_line("L3", false);
  // With the worker gone the request fails and leaves no pending entry behind for L3. The entry
  // for L1 stays, because its result was never collected.
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().joined(), words::kTranscriberStopped);
  EXPECT_TRUE(studio->words.pending.count({"L1", "t001"}));
  EXPECT_FALSE(studio->words.pending.count({"L3", "t001"}));
}

// Real speech: flite speaks the line, the on-device recogniser hears it, and the words land in
// the take through the tick.
TEST_F(RecognitionTest, SpokenWordsLandInTheTake) {
  // Called without a recogniser, this uses the real one.
  studio->words.worker = words::spawn_speech_worker();
  {
    // Text, transcript and format are changed together: the format must describe the 16000 Hz,
    // one-channel, 16-bit file that flite writes next.
    auto line = studio->store.project.edit("L1");
    (*line)->text = "One two three.";
    (*line)->active()->transcript.reset();
    (*line)->active()->format = quorvel_core::Format{16000, 1, 16};
  }
  ASSERT_TRUE(studio->store.commit());
  // flite writes over the take's own audio file, so the job reads the speech by way of the
  // ordinary take.
  const fs::path file = script.root() / take("L1").file;
  const pid_t flite = quorvel_core::test_support::start_program(
      {"flite", "-voice", "kal16", "-t", "one two three", "-o", file.string()});
  ASSERT_GT(flite, 0) << "flite is needed";
  // Waits for flite to end, so that the file is complete before the tick can queue it.
  ASSERT_EQ(quorvel_core::test_support::exit_status(flite), 0);

  studio->prefs.transcribe = true;
  bool redraw = false;
  ASSERT_TRUE(poll_studio(*studio, redraw));
  ASSERT_EQ(studio->words.pending.size(), 1u);
  ASSERT_TRUE(eventually([&] { return studio->words.worker->has_result(); }, 120s));
  ASSERT_TRUE(poll_studio(*studio, redraw));
  ASSERT_TRUE(take("L1").transcript) << studio->status;
  const std::string heard = take("L1").transcript->text();
  // Asks for just one of the three words, so a misheard neighbour does not fail the test.
  EXPECT_NE(heard.find("two"), std::string::npos) << heard;
  ASSERT_TRUE(studio->words.read_check);
  // The stored comparison must equal one made afresh from the project as it is now.
  EXPECT_EQ(studio->words.read_check, studio->store.project.check_read("L1"));
  EXPECT_GT(studio->words.read_check->match_percent, 0);
  // Opened again from disk, which proves that the transcript was saved and not merely held in
  // memory.
  auto reopened = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(reopened);
  EXPECT_EQ((*reopened->project.line("L1"))->active()->transcript, take("L1").transcript);
}

}  // namespace
}  // namespace quorvel_gui
