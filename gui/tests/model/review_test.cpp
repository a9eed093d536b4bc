// Playing and reviewing takes from the window through a real sound server: a private PulseAudio
// daemon whose null sink is recorded through its monitor, so the tests hear what was played.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "device/pulse_server.hpp"
#include "fakes.hpp"
#include "playback/playback_support.hpp"
#include "quorvel/gui/model/poll.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/takes.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui {
namespace {

using namespace std::chrono_literals;
using quorvel_audio::Clip;
namespace playback_testing = quorvel_audio::playback_testing;
using playback_testing::MonitorRecorder;

// The server may drop up to this much of a new stream's start from what its monitor records.
constexpr uint32_t kLostStartMs = 50;

// One sound server serves the whole suite, while folders, machine and studio are new for each
// test. open() builds a project whose takes are real clip files, and tick_until_idle() drives the
// studio's polling until the sound is over.
class ReviewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<quorvel_audio::testing::PulseServer>();
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(server_->running());
    // Clips are made at the server's own rate, so what is recorded can be compared with them frame
    // by frame.
    std::tie(rate_, channels_) = playback_testing::default_output();
    ASSERT_GT(rate_, 0u);
    ASSERT_GT(channels_, 0u);
    quorvel_core::test_support::write_file(support_.path() / "guided-v1", "1");
  }

  // Saves a project whose lines have the given takes and opens it in a Studio.
  std::shared_ptr<Studio> open(const std::vector<std::pair<std::string, Clip>>& takes) {
    auto made = playback_testing::project_with(folder_.path(), takes);
    for (auto& line : made.project.lines) {
      auto& take = line.takes.front();
      take.duration_ms = quorvel_audio::Clip::read(folder_.path() / take.file)->ms();
      take.recorded_at = "2024-01-01T00:00:00Z";
    }
    auto store = quorvel_core::Store::init(folder_.path(), made.project);
    EXPECT_TRUE(store) << store.error().joined();
    return create_studio(machine_.services(), std::move(*store), support_.path());
  }

  // Runs the tick until the playback and the review are over; calls `each` after every tick.
  void tick_until_idle(Studio& studio, const std::function<void()>& each = {}) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Both are tested because a review can be between two takes, with a deadline set and nothing
    // playing.
    while (studio.playback || studio.review_deadline) {
      // On a timeout this leaves only the helper; the test is marked failed but its next lines
      // still run.
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      studio_poll_tick(studio);
      if (each) each();
      std::this_thread::sleep_for(5ms);
    }
  }

  static std::unique_ptr<quorvel_audio::testing::PulseServer> server_;
  uint32_t rate_ = 0;
  uint16_t channels_ = 0;
  quorvel_core::test_support::TempFolder folder_;
  quorvel_core::test_support::TempFolder support_;
  testing::FakeMachine machine_;
};

std::unique_ptr<quorvel_audio::testing::PulseServer> ReviewTest::server_;

TEST_F(ReviewTest, PlayIsHeardWholeAndInOrderWhileThePlayheadMoves) {
  // Noise correlates only with itself in the same order: a lost, repeated or reordered block
  // would pull the match well below 1.
  const Clip take = playback_testing::noise(rate_, rate_, 0.5f);
  auto studio = open({{"L1", take}});
  studio->prefs.line = "L1";
  studio->refresh_lines(false);

  MonitorRecorder recorder(rate_, channels_);
  ASSERT_TRUE(recorder.ok()) << recorder.error();
  // The recorder has to be running before the sound starts, or the start could be missing for a
  // reason other than kLostStartMs.
  std::this_thread::sleep_for(500ms);
  studio->run_command("play");
  ASSERT_TRUE(studio->playback) << studio->status;
  std::vector<uint64_t> playheads;
  tick_until_idle(*studio, [&] { playheads.push_back(studio->take_view.playhead); });
  // The studio can be idle while the last sound is still on its way through the server to the
  // monitor, so recording goes on a little longer.
  std::this_thread::sleep_for(1500ms);
  const auto heard = playback_testing::channel_of(recorder.stop(), channels_, 0);

  // The playhead went forward through the take, then back to the start when it ended.
  uint64_t highest = 0;
  // The last value is left out, as it is taken after the end, when the playhead has gone back to
  // 0. With 5 values, the last one compared is at index 3.
  for (std::size_t i = 1; i + 1 < playheads.size(); ++i) {
    EXPECT_GE(playheads[i], playheads[i - 1]);
    highest = std::max(highest, playheads[i]);
  }
  EXPECT_GT(highest, rate_ / 2);
  EXPECT_EQ(studio->take_view.playhead, 0u);

  // The level 0.05 is well under the noise's 0.5, and rate_ / 100 is 10 ms in frames. A single run
  // means the take came out without a break.
  const auto runs = playback_testing::loud_runs(heard, 0.05f, rate_ / 100);
  ASSERT_EQ(runs.size(), 1u);
  // This is 2400 frames at 48 kHz. The search is centred on the first loud frame, but the take's
  // true start may lie before it if the server dropped some of the sound.
  const uint64_t lost = rate_ * kLostStartMs / 1000;
  const auto [at, score] =
      playback_testing::align(heard, take.samples, runs[0].first, lost * 2, lost);
  EXPECT_GT(score, 0.999);
  // Only the end is compared, since the first frames may be lost: a take of 48000 frames aligned
  // at 24000 must stop near 72000, whenever it was first heard.
  EXPECT_NEAR(static_cast<double>(runs[0].second),
              static_cast<double>(at + static_cast<int64_t>(take.samples.size())), 8.0);
}

TEST_F(ReviewTest, PlayWithARangeSelectedPlaysTheRangeOnly) {
  const Clip take = playback_testing::noise(rate_, rate_, 0.5f);
  auto studio = open({{"L1", take}});
  studio->prefs.line = "L1";
  studio->refresh_lines(false);
  // At 48 kHz the range is 12000 to 36000 with the end not included, so 24000 frames must be
  // heard.
  const uint64_t start = rate_ / 4;
  const uint64_t end = rate_ * 3 / 4;
  studio->wave.selection = std::make_pair(start, end);

  MonitorRecorder recorder(rate_, channels_);
  ASSERT_TRUE(recorder.ok()) << recorder.error();
  std::this_thread::sleep_for(500ms);
  studio->run_command("play");
  ASSERT_TRUE(studio->playback) << studio->status;
  tick_until_idle(*studio);
  std::this_thread::sleep_for(1500ms);
  const auto heard = playback_testing::channel_of(recorder.stop(), channels_, 0);
  // The playhead waits at the range's start for the next listen.
  EXPECT_EQ(studio->take_view.playhead, start);

  const auto runs = playback_testing::loud_runs(heard, 0.05f, rate_ / 100);
  ASSERT_EQ(runs.size(), 1u);
  const std::vector<float> range(take.samples.begin() + static_cast<std::ptrdiff_t>(start),
                                 take.samples.begin() + static_cast<std::ptrdiff_t>(end));
  const uint64_t lost = rate_ * kLostStartMs / 1000;
  const auto [at, score] = playback_testing::align(heard, range, runs[0].first, lost * 2, lost);
  EXPECT_GT(score, 0.999);
  EXPECT_NEAR(static_cast<double>(runs[0].second),
              static_cast<double>(at + static_cast<int64_t>(range.size())), 8.0);
}

TEST_F(ReviewTest, ReviewPlaysTheLinesInOrderWithTheGapAndEnds) {
  // These are 0.3, 0.2 and 0.4 s. Different lengths and pitches let each run be told from the
  // others, so a wrong order shows.
  const uint64_t lengths[] = {rate_ * 3 / 10, rate_ * 2 / 10, rate_ * 4 / 10};
  auto studio = open({{"L1", playback_testing::tone(rate_, lengths[0], 300.0, 0.5f)},
                      {"L2", playback_testing::tone(rate_, lengths[1], 500.0, 0.5f)},
                      {"L3", playback_testing::tone(rate_, lengths[2], 700.0, 0.5f)}});
  studio->prefs.line = "L1";
  studio->prefs.gap = 400;
  studio->refresh_lines(false);

  MonitorRecorder recorder(rate_, channels_);
  ASSERT_TRUE(recorder.ok()) << recorder.error();
  std::this_thread::sleep_for(500ms);
  studio->run_command("review");
  ASSERT_TRUE(studio->playback) << studio->status;
  EXPECT_EQ(studio->review_queue, (std::vector<std::string>{"L1", "L2", "L3"}));
  // Starts with L1 because the review plays it before the first tick. Only changes are added, so a
  // line that stays selected over many ticks counts once.
  std::vector<std::string> selected{studio->prefs.line};
  tick_until_idle(*studio, [&] {
    if (selected.back() != studio->prefs.line) selected.push_back(studio->prefs.line);
  });
  std::this_thread::sleep_for(1500ms);
  const auto heard = playback_testing::channel_of(recorder.stop(), channels_, 0);

  EXPECT_EQ(selected, (std::vector<std::string>{"L1", "L2", "L3"}));
  EXPECT_EQ(studio->status, kReviewComplete);
  EXPECT_TRUE(studio->review_queue.empty());

  const auto runs = playback_testing::loud_runs(heard, 0.05f, rate_ / 100);
  ASSERT_EQ(runs.size(), 3u);
  // The 400 ms set above, in frames: 19200 at 48 kHz, give or take 1 ms, which is 48 frames.
  const double gap = rate_ * 0.4;
  const double tolerance = rate_ / 1000.0;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(playback_testing::tone_frequency(heard, runs[i].first, runs[i].second, rate_),
                300.0 + 200.0 * static_cast<double>(i), 10.0);
    // The first run may lack its start, so its length is not checked. Its end is still used to
    // measure the gap before the second.
    if (i > 0) {
      EXPECT_NEAR(static_cast<double>(runs[i].second - runs[i].first),
                  static_cast<double>(lengths[i]), tolerance);
      EXPECT_NEAR(static_cast<double>(runs[i].first - runs[i - 1].second), gap, tolerance);
    }
  }
}

TEST_F(ReviewTest, TheSceneScopeCountsTwoMissingScenesAsTheSame) {
  const Clip short_tone = playback_testing::tone(rate_, rate_ / 10, 300.0, 0.5f);
  auto studio = open({{"L1", short_tone}, {"L2", short_tone}, {"L3", short_tone}});
  (*studio->store.project.edit("L2"))->chapter = "Two";
  ASSERT_TRUE(studio->commit());
  studio->prefs.scope = "Scene";
  studio->prefs.line = "L3";
  studio->refresh_lines(false);
  studio->run_command("review");
  ASSERT_TRUE(studio->playback) << studio->status;
  // L2 is out because its chapter differs. The queue begins at L1 although L3 is selected, so a
  // review covers the scope from its top.
  EXPECT_EQ(studio->review_queue, (std::vector<std::string>{"L1", "L3"}));
  tick_until_idle(*studio);
  EXPECT_EQ(studio->status, kReviewComplete);
}

TEST_F(ReviewTest, ReviewAgainStopsAndPlayStopsPlayback) {
  // With two seconds of tone and no ticks between the commands, the playback has no time to
  // finish, so the second command must be what stops it.
  auto studio = open({{"L1", playback_testing::tone(rate_, rate_ * 2, 300.0, 0.5f)},
                      {"L2", playback_testing::tone(rate_, rate_ * 2, 500.0, 0.5f)}});
  studio->prefs.line = "L1";
  studio->refresh_lines(false);
  studio->run_command("review");
  ASSERT_TRUE(studio->playback) << studio->status;
  studio->run_command("review");
  EXPECT_FALSE(studio->playback);
  EXPECT_TRUE(studio->review_queue.empty());

  studio->run_command("play");
  ASSERT_TRUE(studio->playback) << studio->status;
  studio->run_command("play");
  EXPECT_FALSE(studio->playback);
}

}  // namespace
}  // namespace quorvel_gui
