// Generate Missing Lines on a five-line script with a real flite voice: planning, the batch run
// one line at a time, its stop, and a project changed on disk while it runs.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/hash.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/voices.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using voice::Voice;

struct BatchTest : testing::StudioFixture {
  void SetUp() override {
    using quorvel_core::test_support::make_line;
    script.project.lines.clear();
    const std::vector<std::pair<std::string, std::string>> lines{{"Ava", "One small step."},
                                                                 {"Ben", "Two more."},
                                                                 {"Ava", "Three at last."},
                                                                 {"", "Four, said nobody."},
                                                                 {"Ben", "Five alive."}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto line = make_line("M" + std::to_string(i + 1), lines[i].second);
      if (!lines[i].first.empty()) line.character = lines[i].first;
      script.project.lines.push_back(line);
    }
    script.save();
    studio = open();
    machine.executor.run_all();
    studio->prefs.transcribe = false;
  }

  std::string run(std::string_view command) {
    auto done = studio->handle_command(command);
    return done ? std::string() : done.error().text();
  }
  void plan(const std::string& voice_id = "flite:kal") {
    ASSERT_EQ(run("Generate Missing Lines"), "");
    studio->sheet_input("Voice")->text = voice_id;
    ASSERT_EQ(run("batch-plan"), "");
  }
  // One line of the running batch: its speech in the background, then its take on the main
  // thread.
  void one_line() {
    ASSERT_EQ(machine.executor.background_count(), 1u);
    machine.executor.run_background();
    machine.executor.run_main();
  }
  std::size_t with_takes() const {
    std::size_t count = 0;
    for (const auto& line : studio->store.project.lines) count += line.active() ? 1 : 0;
    return count;
  }

  std::shared_ptr<Studio> studio;
};

TEST_F(BatchTest, EveryMissingLineGetsATakeSavedAsItIsMade) {
  plan();
  const auto& batch = *studio->voices.batch;
  ASSERT_EQ(batch.items.size(), 5u);
  EXPECT_EQ(batch.items[3].speaker, "Narrator");
  EXPECT_EQ(batch.items[0].voice.id, "flite:kal");
  EXPECT_EQ(run("batch-page:0"), "");
  EXPECT_EQ(run("batch-page:1"), "Page unavailable");
  EXPECT_EQ(run("batch-page:x"), "Not a whole number: x");

  ASSERT_EQ(run("batch-start"), "");
  EXPECT_TRUE(studio->voices.busy);
  // Every voice command waits for the batch, without a word.
  EXPECT_EQ(run("batch-back"), "");
  EXPECT_EQ(run("provider:local"), "");
  EXPECT_EQ(studio->voices.batch->items.size(), 5u);
  EXPECT_EQ(studio->voices.voice.provider, "apple");

  one_line();
  EXPECT_EQ(with_takes(), 1u);
  EXPECT_EQ(studio->voices.batch->done, 1u);
  // The take is on disk already, before the batch ends.
  auto on_disk = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(on_disk);
  EXPECT_NE((*on_disk->project.line("M1"))->active(), nullptr);

  machine.executor.run_all();
  EXPECT_FALSE(studio->voices.busy);
  EXPECT_TRUE(studio->voices.batch->finished);
  EXPECT_EQ(studio->voices.batch->done, 5u);
  EXPECT_TRUE(studio->voices.notice.empty()) << studio->voices.notice;
  for (const auto& line : studio->store.project.lines) {
    ASSERT_NE(line.active(), nullptr) << line.id;
    EXPECT_EQ(line.active()->text_sha256, quorvel_core::hash(line.text));
  }
  EXPECT_FALSE(studio->store.changed());
  EXPECT_EQ(run("batch-start"), "Review missing lines first");
  EXPECT_EQ(run("batch-plan"), kAllHaveTakes);
}

TEST_F(BatchTest, AChangeOnDiskStopsTheBatchAndKeepsWhatWasDone) {
  plan();
  ASSERT_EQ(run("batch-start"), "");
  one_line();
  one_line();
  ASSERT_EQ(with_takes(), 2u);
  // Another program saves the project while the third line is being spoken.
  machine.executor.run_background();
  auto other = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(other);
  (*other->project.edit("M5"))->text = "Five, revised.";
  ASSERT_TRUE(other->commit());
  machine.executor.run_all();
  EXPECT_EQ(studio->voices.notice, "Stopped at M3. The script or take changed");
  EXPECT_FALSE(studio->voices.busy);
  EXPECT_TRUE(studio->voices.batch->finished);
  EXPECT_EQ(studio->voices.batch->done, 2u);
  EXPECT_EQ(with_takes(), 2u);
  auto reread = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(reread);
  EXPECT_EQ((*reread->project.line("M5"))->text, "Five, revised.");
  EXPECT_NE((*reread->project.line("M2"))->active(), nullptr);
  EXPECT_EQ(run("batch-plan"), "The script changed. Reopen the sheet to review the new lines.");
}

TEST_F(BatchTest, ATakeRecordedForAPlannedLineEndsTheBatchThere) {
  plan();
  ASSERT_EQ(run("batch-start"), "");
  one_line();
  // A take for M2 arrives in the window while its speech is made.
  machine.executor.run_background();
  ASSERT_TRUE(
      quorvel_audio::Clip{std::vector<float>(4800, 0.1f)}.attach(studio->store, "M2", {}, "hash"));
  machine.executor.run_all();
  EXPECT_EQ(studio->voices.notice, "Stopped at M2. The script or take changed");
  EXPECT_EQ(studio->voices.batch->done, 1u);
}

TEST_F(BatchTest, StopEndsTheBatchAfterTheCurrentLine) {
  plan();
  ASSERT_EQ(run("batch-start"), "");
  one_line();
  // Escape while the second line is spoken asks for a stop; the sheet stays.
  ASSERT_EQ(run("escape"), "");
  EXPECT_EQ(studio->sheet, kGenerateMissingSheet);
  EXPECT_TRUE(studio->voices.batch->stop);
  one_line();
  EXPECT_EQ(machine.executor.background_count(), 0u);
  EXPECT_FALSE(studio->voices.busy);
  EXPECT_TRUE(studio->voices.batch->finished);
  EXPECT_EQ(studio->voices.batch->done, 2u);
  EXPECT_EQ(with_takes(), 2u);
  EXPECT_EQ(run("batch-start"), "Review missing lines first");
  ASSERT_EQ(run("batch-plan"), "");
  ASSERT_EQ(studio->voices.batch->items.size(), 3u);
  EXPECT_EQ(studio->voices.batch->items[0].line, "M3");
  // Closing the sheet drops the rest: a late answer changes nothing.
  ASSERT_EQ(run("batch-start"), "");
  ASSERT_EQ(run("escape"), "");  // the stop
  ASSERT_EQ(machine.executor.background_count(), 1u);
  discard_voice_preview(*studio);  // what closing the sheet does
  studio->sheet.clear();
  machine.executor.run_all();
  EXPECT_EQ(with_takes(), 2u);
}

TEST_F(BatchTest, SavedVoicesArePlannedByProviderAndTheCastNeedsEveryone) {
  auto& project = studio->store.project;
  ASSERT_TRUE(Voice::assign(Voice{"apple", "flite:slt", "", ""}, project, "Ava"));
  ASSERT_TRUE(Voice::assign(Voice::for_provider("elevenlabs"), project, "Ben"));
  ASSERT_TRUE(studio->store.commit());
  studio->chosen = {"M1", "M2"};
  ASSERT_EQ(run("Generate Missing Lines"), "");
  EXPECT_EQ(studio->voices.voice.provider, "cast");
  // The cast: Ben's ElevenLabs voice needs ElevenLabs.
  EXPECT_EQ(run("batch-plan"), "Turn on ElevenLabs in Settings or choose another voice.");
  ASSERT_EQ(run("provider:apple"), "");
  studio->sheet_input("Voice")->text = "flite:kal";
  ASSERT_EQ(run("batch-plan"), "");
  auto& items = studio->voices.batch->items;
  ASSERT_EQ(items.size(), 2u);                // only the chosen lines
  EXPECT_EQ(items[0].voice.id, "flite:slt");  // Ava's saved voice of this provider
  EXPECT_EQ(items[1].voice.id, "flite:kal");  // Ben's is ElevenLabs: the chosen voice
  ASSERT_EQ(run("batch-scope"), "");
  ASSERT_EQ(run("batch-plan"), "");
  EXPECT_EQ(items[0].voice.id, "flite:kal");
  ASSERT_EQ(run("batch-back"), "");
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(voice_sheet_idle(*studio));
}

TEST_F(BatchTest, OpeningIsRefusedWithoutMissingLinesAndInThePodcastStudio) {
  studio->prefs.mode = modes::Workspace::Podcast;
  EXPECT_EQ(run("Generate Missing Lines"), "Select a portion of the host track for a pickup");
  studio->prefs.mode = modes::Workspace::Dialogue;
  EXPECT_EQ(run("batch-page:0"), "Open Generate Missing Lines first");
  EXPECT_EQ(run("batch-back"), "No batch open");
  EXPECT_EQ(run("batch-start"), "Review missing lines first");
  plan();
  ASSERT_EQ(run("batch-start"), "");
  machine.executor.run_all();
  ASSERT_EQ(run("escape"), "");
  EXPECT_EQ(run("Generate Missing Lines"), kAllHaveTakes);
}

// The real executor: speech is made on worker threads while the main thread keeps draining its
// queue, as the frame loop does; each take lands on the main thread.
TEST_F(BatchTest, TheMainThreadStaysFreeWhileTheBatchRunsOnWorkers) {
  PoolExecutor pool(2);
  Services services = machine.services();
  auto running = create_studio(
      Services{pool, services.clock, services.watcher, services.microphone, services.keys,
               services.dialogs, services.launcher, services.clipboard},
      std::move(*quorvel_core::Store::open(script.root())), support_folder.path());
  running->prefs.transcribe = false;
  ASSERT_TRUE(running->handle_command("Generate Missing Lines"));
  running->sheet_input("Voice")->text = "flite:kal";
  ASSERT_TRUE(running->handle_command("batch-plan"));
  ASSERT_TRUE(running->handle_command("batch-start"));
  std::size_t turns = 0;
  std::size_t longest_ms = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (running->voices.busy && std::chrono::steady_clock::now() < until) {
    const auto start = std::chrono::steady_clock::now();
    pool.drain_main();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    longest_ms = std::max<std::size_t>(longest_ms, static_cast<std::size_t>(took.count()));
    ++turns;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(running->voices.busy);
  EXPECT_EQ(running->voices.batch->done, 5u) << running->voices.notice;
  EXPECT_GT(turns, 5u);
  EXPECT_LT(longest_ms, 1000u);  // a turn attaches one take; no speech is made on it
  for (const auto& line : running->store.project.lines) EXPECT_NE(line.active(), nullptr);
  pool.finish();
}

}  // namespace
}  // namespace quorvel_gui
