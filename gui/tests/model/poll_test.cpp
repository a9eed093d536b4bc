/*
 * Drives the studio's periodic tick, and the loop that paces it, with a clock and a watcher that
 * the tests move by hand. The main subject is a change saved by another program:
 * save_from_outside() writes it, then a tick has to bring it into the studio's own project. The
 * tick learns of it from the watcher's flag or from a look at the file every 2 seconds, and tests
 * withhold one to prove the other. Work in progress, such as an open sheet, holds the reload back
 * until it ends.
 */
#include "quorvel/gui/model/poll.hpp"

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using namespace std::chrono_literals;
using quorvel_core::test_support::make_line;
using testing::StudioFixture;
using testing::write_file;
namespace fs = std::filesystem;

struct PollTest : StudioFixture {
  // Another program (the tool, an agent) adds the line "L5" and saves; `notify` plays the
  // watcher's event for it.
  void save_from_outside(bool notify = true) { save_from_outside(script.root(), notify); }
  void save_from_outside(const fs::path& root, bool notify = true) {
    // A second Store on the same folder, so the studio's own copy in memory knows nothing of the
    // line until it reloads. An ASSERT here returns from the helper alone; the calling test runs
    // on.
    auto other = quorvel_core::Store::open(root);
    ASSERT_TRUE(other) << other.error().joined();
    other->project.lines.push_back(make_line("L5", "Added from outside."));
    ASSERT_TRUE(other->commit());
    if (notify) machine.watcher.touch("project.json");
  }

  static bool has_line(const Studio& studio, const std::string& id) {
    return studio.store.project.line(id).has_value();
  }
};

TEST_F(PollTest, AReloadWaitsForWhatWouldBePulledFromUnderIt) {
  const struct {
    const char* name;
    std::function<void(Studio&)> hold;
    std::function<void(Studio&)> release;
  } cases[] = {
      {"open sheet", [](Studio& s) { s.sheet = "Export"; }, [](Studio& s) { s.sheet.clear(); }},
      {"recording", [](Studio& s) { s.recording = Recording{"L1", std::nullopt, {}}; },
       [](Studio& s) { s.recording.reset(); }},
      {"track edit", [](Studio& s) { s.tracks.edit_pending = true; },
       [](Studio& s) { s.tracks.edit_pending = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a project of its own, since the outside save would otherwise leave L5 in the
    // file for the next one.
    testing::ScriptProject fresh;
    fresh.save();
    auto store = quorvel_core::Store::open(fresh.root());
    ASSERT_TRUE(store);
    write_file(support_folder.path() / "guided-v1", "1");
    auto studio = create_studio(machine.services(), std::move(*store), support_folder.path());
    c.hold(*studio);
    save_from_outside(fresh.root());
    for (int tick = 0; tick < 20; ++tick) {  // well past the 2-second look
      studio_poll_tick(*studio);
      machine.clock.advance(230ms);
    }
    EXPECT_FALSE(has_line(*studio, "L5"));
    EXPECT_EQ(studio->status, "");

    // The clock is not advanced again: the first tick after the release has to catch up with the
    // change that was held back.
    c.release(*studio);
    const TickResult tick = studio_poll_tick(*studio);
    EXPECT_TRUE(has_line(*studio, "L5"));
    EXPECT_EQ(studio->status, kProjectUpdated);
    EXPECT_TRUE(studio->status_hint);
    EXPECT_TRUE(tick.redraw);
  }
}

TEST_F(PollTest, TheWatcherFlagOutlivesAnOpenSheetAndIsReadOnce) {
  script.save();
  auto studio = open();
  studio->sheet = "Export";
  save_from_outside();
  studio_poll_tick(*studio);
  // A held-back tick must leave the flag set, or the change would go unnoticed until the next
  // timed look.
  EXPECT_TRUE(studio->watcher_flag->load());

  // No time passes: only the flag can make the tick look at the file.
  studio->sheet.clear();
  studio_poll_tick(*studio);
  EXPECT_TRUE(has_line(*studio, "L5"));
  EXPECT_FALSE(studio->watcher_flag->load());
}

TEST_F(PollTest, AReloadStopsPlaybackAndForgetsThePinnedLine) {
  script.save();
  auto studio = open();
  studio->prefs.line = "L2";
  studio->pinned = "L2";
  studio->playback = Playback{};
  studio->review_queue = {"L2", "L3"};
  studio->review_deadline = machine.clock.now() + 1s;
  save_from_outside();

  const TickResult tick = studio_poll_tick(*studio);
  EXPECT_TRUE(tick.busy);  // judged before the work
  EXPECT_TRUE(tick.redraw);
  EXPECT_FALSE(studio->playback);
  EXPECT_TRUE(studio->review_queue.empty());
  EXPECT_FALSE(studio->review_deadline);
  EXPECT_FALSE(studio->pinned);
  EXPECT_EQ(shown(*studio), (std::vector<std::string>{"L1", "L2", "L3", "L4", "L5"}));
  EXPECT_EQ(studio->status, kProjectUpdated);
}

TEST_F(PollTest, TheWindowsOwnSaveIsNoUpdate) {
  script.save();
  auto studio = open();
  studio->store.project.lines[1].text = "Good evening.";
  ASSERT_TRUE(studio->commit());
  machine.watcher.touch("project.json");  // the watcher sees every save, ours too

  // The flag is used up all the same, yet the studio's own save brings neither a redraw nor a
  // status.
  const TickResult tick = studio_poll_tick(*studio);
  EXPECT_FALSE(tick.redraw);
  EXPECT_EQ(studio->status, "");
  EXPECT_FALSE(studio->watcher_flag->load());
}

TEST_F(PollTest, WithoutTheWatcherAChangeIsFoundWithinTwoPointTwoThreeSeconds) {
  script.save();
  auto studio = open();
  PollLoop loop{studio, std::nullopt};
  // Let the loop run a while so that the save falls at an arbitrary point of its rhythm.
  for (int step = 0; step < 7; ++step) {
    ASSERT_TRUE(studio_poll_loop(loop).running);
    machine.clock.advance(std::chrono::milliseconds(poll_wait_ms(loop)));
  }
  const SteadyTime last_look = studio->last_disk_check;
  save_from_outside(false);
  const SteadyTime saved = machine.clock.now();
  // The clock moves only inside this loop now, so without the 5-second bound a missed change would
  // keep it running for good. The first wait is 0, because the steps above ended by advancing to a
  // due tick.
  while (!has_line(*studio, "L5")) {
    ASSERT_LT(machine.clock.now() - saved, 5s) << "never found";
    const int wait = poll_wait_ms(loop);
    ASSERT_TRUE(wait == 0 || wait == 230) << wait;
    machine.clock.advance(std::chrono::milliseconds(wait));
    studio_poll_loop(loop);
  }
  // The bound is the 2-second look plus one 230 ms tick. Looks happen on ticks, so the earliest
  // one after a look is the ninth, 9 * 230 = 2070 ms later; the eighth, at 1840 ms, comes too
  // soon.
  EXPECT_LE(machine.clock.now() - saved, 2230ms);
  EXPECT_GE(studio->last_disk_check - last_look, 2s);
  EXPECT_EQ(studio->status, kProjectUpdated);
}

TEST_F(PollTest, TicksComeEvery30MsWhileBusyAnd230OtherwiseTheFirstAtOnce) {
  script.save();
  auto studio = open();
  PollLoop loop{studio, std::nullopt};
  EXPECT_EQ(poll_wait_ms(loop), 0);
  const LoopStep first = studio_poll_loop(loop);
  EXPECT_TRUE(first.running);
  EXPECT_FALSE(first.redraw);  // nothing changed: an idle tick draws nothing
  EXPECT_EQ(poll_wait_ms(loop), 230);

  // Not due yet: nothing runs.
  studio->playback = Playback{};
  machine.clock.advance(100ms);
  // The wait is what is left of the interval chosen by the last tick: 230 - 100 = 130. The
  // playback just set does not shorten it.
  EXPECT_EQ(poll_wait_ms(loop), 130);
  EXPECT_FALSE(studio_poll_loop(loop).redraw);

  // The switch takes effect after the tick that saw the change.
  machine.clock.advance(130ms);
  EXPECT_TRUE(studio_poll_loop(loop).redraw);  // busy ticks always draw
  EXPECT_EQ(poll_wait_ms(loop), 30);
  studio->playback.reset();
  machine.clock.advance(30ms);
  EXPECT_FALSE(studio_poll_loop(loop).redraw);
  EXPECT_EQ(poll_wait_ms(loop), 230);

  // A running export draws without making the ticks busy.
  studio->export_run = ExportRun{machine.clock.now()};
  machine.clock.advance(230ms);
  EXPECT_TRUE(studio_poll_loop(loop).redraw);
  EXPECT_EQ(poll_wait_ms(loop), 230);
}

TEST_F(PollTest, TheTickClearsAnExpiredStatus) {
  script.save();
  auto studio = open();
  studio->show_hint("Review complete");
  // The hint lasts 3 seconds: it is still there at 2999 ms and gone at 3000, and the tick that
  // removes it asks for a redraw.
  machine.clock.advance(2999ms);
  EXPECT_FALSE(studio_poll_tick(*studio).redraw);
  EXPECT_EQ(studio->status, "Review complete");
  machine.clock.advance(1ms);
  EXPECT_TRUE(studio_poll_tick(*studio).redraw);
  EXPECT_EQ(studio->status, "");
}

TEST_F(PollTest, AFileThatNoLongerReadsIsReportedAndTheProjectKept) {
  script.save();
  auto studio = open();
  write_file(script.root() / "project.json", "{ not json");
  machine.watcher.touch("project.json");

  const TickResult tick = studio_poll_tick(*studio);
  EXPECT_TRUE(tick.redraw);
  // Unlike the notice of an update, an error is not marked as a hint.
  EXPECT_FALSE(studio->status_hint);
  EXPECT_NE(studio->status, "");
  EXPECT_NE(studio->status, kProjectUpdated);
  EXPECT_EQ(shown(*studio), (std::vector<std::string>{"L1", "L2", "L3", "L4"}));
}

TEST_F(PollTest, TheLoopEndsWithTheStudioOrWhenTheApplicationQuits) {
  script.save();
  auto studio = open();
  PollLoop loop{studio, std::nullopt};
  EXPECT_TRUE(studio_poll_loop(loop).running);
  studio->quitting = true;
  EXPECT_FALSE(studio_poll_loop(loop).running);
  studio.reset();
  EXPECT_FALSE(studio_poll_loop(loop).running);
  // A loop whose studio is gone asks for no wait, so its caller can step at once and see that it
  // has ended.
  EXPECT_EQ(poll_wait_ms(loop), 0);
}

}  // namespace
}  // namespace quorvel_gui
