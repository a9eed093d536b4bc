#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/export_settings.hpp"
#include "quorvel/audio/timeline.hpp"
#include "support.hpp"

namespace quorvel_audio::timeline {
namespace {

using export_::Progress;
using export_::Settings;
using testing::make_clip;

TEST(Measure, SilenceHasTheMetersSilentLoudnessAndNoPeak) {
  const auto timeline =
      Timeline::from(make_clip(48000, 2, 32, 96000, [](uint64_t) { return 0.0f; }));
  Progress progress;
  auto measured = timeline.measure(progress);
  ASSERT_TRUE(measured) << measured.error().joined();
  EXPECT_TRUE(std::isinf(measured->lufs) && measured->lufs < 0);
  EXPECT_EQ(measured->true_peak, 0.0);
}

TEST(Measure, AFullScaleSineIsThreeDecibelsBelowFullScale) {
  // A 997 Hz sine at full scale in one channel reads -3.01 LUFS.
  const auto timeline = Timeline::from(testing::sine(48000, 5 * 48000, 997.0, 0.5));
  Progress progress;
  auto measured = timeline.measure(progress);
  ASSERT_TRUE(measured) << measured.error().joined();
  EXPECT_NEAR(measured->lufs, -3.01 - 6.02, 0.05);
  EXPECT_NEAR(measured->true_peak, 0.5, 0.01);
}

TEST(Measure, ReportsEveryBlockAndStopsAtTheReportersError) {
  const auto timeline =
      Timeline::window(Timeline::from(testing::sine(48000, 3 * 131072 + 5, 440.0, 0.5)), 0,
                       3 * 131072 + 5, false, 0.5f);
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  Progress progress;
  progress.offset = 10;
  progress.total = 40;
  progress.report = [&](uint64_t done, uint64_t total) -> Status {
    calls.emplace_back(done, total);
    return {};
  };
  ASSERT_TRUE(timeline.measure(progress));
  EXPECT_EQ(calls,
            (std::vector<std::pair<uint64_t, uint64_t>>{{10, 40}, {11, 40}, {12, 40}, {13, 40}}));
  EXPECT_EQ(progress.done, 4u);

  // Past its limit the reporter is no longer called.
  calls.clear();
  progress.done = 0;
  progress.limit = 2;
  ASSERT_TRUE(timeline.measure(progress));
  EXPECT_EQ(calls.size(), 2u);

  Progress cancelling;
  cancelling.report = [](uint64_t done, uint64_t) -> Status {
    if (done == 1) return quorvel_core::fail("Export cancelled");
    return {};
  };
  auto stopped = timeline.measure(cancelling);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().text(), "Export cancelled");
}

TEST(Work, CountsExportBlocks) {
  struct Case {
    uint64_t frames;
    uint32_t rate;
    bool lufs, peak, trim;
    uint64_t expected;
  };
  const uint64_t block = kBlockFrames;
  const Case cases[] = {
      {1, 48000, true, false, true, 1},  // one block at most: always 1
      {block, 48000, true, false, true, 1},
      {block + 1, 48000, false, false, false, 2},     // t only
      {block + 1, 48000, true, false, false, 6},      // t + t + s
      {block + 1, 48000, false, true, false, 4},      // t + s
      {block + 1, 48000, false, false, true, 5},      // t + s + 1
      {block + 1, 48000, true, false, true, 9},       // t + t + (s + 1) + s
      {4 * block, 24000, false, false, true, 2 + 5},  // t = 2, s = 4
      {block, 96000, false, false, false, 2},         // the target rate has two blocks
  };
  for (const auto& c : cases) {
    const auto timeline =
        Timeline::window(Timeline::from(make_clip(48000, 1, 32, 1, [](uint64_t) { return 0.0f; })),
                         0, c.frames, false, 0.5f);
    Settings settings;
    settings.sample_rate = c.rate;
    if (c.lufs) settings.normalize_lufs = -16.0;
    if (c.peak) settings.normalize_peak = -1.0;
    settings.trim_silence = c.trim;
    auto units = timeline.work(settings);
    ASSERT_TRUE(units) << units.error().joined();
    EXPECT_EQ(*units, c.expected) << c.frames << " at " << c.rate;
  }
}

TEST(ExportSettings, DefaultsAndPresets) {
  const Settings defaults = Settings::defaults();
  EXPECT_EQ(defaults.format, "wav");
  EXPECT_EQ(defaults.structure, "flat");
  EXPECT_EQ(defaults.bitrate_kbps, 192u);
  EXPECT_FALSE(defaults.vbr);
  EXPECT_EQ(defaults.silence_threshold, -45.0);
  EXPECT_EQ(defaults.pad_head_ms, 50u);
  EXPECT_EQ(defaults.pad_tail_ms, 100u);
  EXPECT_EQ(defaults.true_peak_db, -1.0);
  EXPECT_EQ(defaults.sample_rate, 48000u);
  EXPECT_EQ(defaults.bit_depth, 24);
  EXPECT_EQ(defaults.channels, 1);
  EXPECT_TRUE(defaults.manifest);
  EXPECT_FALSE(defaults.manifest_csv);
  EXPECT_TRUE(defaults.id3);

  EXPECT_EQ(Settings::preset("wav-master").value(), defaults);
  Settings game = defaults;
  game.trim_silence = true;
  game.normalize_lufs = -16.0;
  game.bit_depth = 16;
  EXPECT_EQ(Settings::preset("game-wav").value(), game);
  game.format = "mp3";
  EXPECT_EQ(Settings::preset("game-mp3").value(), game);
  EXPECT_EQ(Settings::preset("Game-WAV").error().text(), "Unknown preset");
  EXPECT_EQ(Settings::preset("").error().text(), "Unknown preset");
}

}  // namespace
}  // namespace quorvel_audio::timeline
