/*
 * Checks the loudness and true peak measured over a timeline, the progress reported on the way,
 * and the block counts that predict an export's work. Measuring walks the timeline in blocks and
 * advances the caller's progress object, whose reporter can stop the walk by returning an error.
 * True peaks are compared exactly with libebur128 fed the same samples. The last tests fix the
 * export defaults and presets, because a changed default changes what every preset built on it
 * gives.
 */
#include <ebur128.h>

#include <algorithm>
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

// Silence is a valid measurement, not an error: the loudness is minus infinity, so callers need to
// handle a value that is not finite. The true peak is linear, so silence gives 0.0 and not a
// decibel value.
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
  // Half amplitude lowers the level by 20 * log10(0.5) = -6.02 dB, so about -9.03 LUFS is
  // expected.
  EXPECT_NEAR(measured->lufs, -3.01 - 6.02, 0.05);
  EXPECT_NEAR(measured->true_peak, 0.5, 0.01);
}

TEST(Measure, ReportsEveryBlockAndStopsAtTheReportersError) {
  // Three blocks of 131072 frames and 5 frames more make four blocks. The gain of 0.5 keeps this a
  // real window; with gain 1 the whole range would be the inner timeline itself.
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
  // The reporter gets offset plus the blocks done before the current one, so the first call says
  // 10 and the last 13, while done ends at 4. The total is passed on as the caller set it.
  EXPECT_EQ(calls,
            (std::vector<std::pair<uint64_t, uint64_t>>{{10, 40}, {11, 40}, {12, 40}, {13, 40}}));
  EXPECT_EQ(progress.done, 4u);

  // Past its limit the reporter is no longer called.
  calls.clear();
  // The counter runs on across calls, so it is reset before the progress is used again. With a
  // limit of 2 the reporter is called for done 0 and 1, and the measurement still runs to its end.
  progress.done = 0;
  progress.limit = 2;
  ASSERT_TRUE(timeline.measure(progress));
  EXPECT_EQ(calls.size(), 2u);

  Progress cancelling;
  cancelling.report = [](uint64_t done, uint64_t) -> Status {
    // The second call fails, after one block. The reporter's own error comes back unchanged, which
    // lets a caller tell a cancelled export from a failed read.
    if (done == 1) return quorvel_core::fail("Export cancelled");
    return {};
  };
  auto stopped = timeline.measure(cancelling);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().text(), "Export cancelled");
}

// The loudness library's own true peak of the same samples, fed in the same blocks.
double library_true_peak(const Clip& clip) {
  // The state keeps its filter history between calls, so a peak that falls across a block edge is
  // still found. It belongs to this function and is released before the return.
  ebur128_state* state =
      ebur128_init(clip.channels, clip.sample_rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  const size_t frames = clip.samples.size() / clip.channels;
  for (size_t d = 0; d < frames; d += kBlockFrames) {
    const size_t n = std::min<size_t>(kBlockFrames, frames - d);
    ebur128_add_frames_float(state, clip.samples.data() + d * clip.channels, n);
  }
  // The library keeps one linear peak per channel; the timeline's figure is the largest of them.
  double largest = 0.0;
  for (unsigned c = 0; c < clip.channels; ++c) {
    double peak = 0.0;
    ebur128_true_peak(state, c, &peak);
    largest = std::max(largest, peak);
  }
  ebur128_destroy(&state);
  return largest;
}

TEST(Measure, TruePeakIsTheLoudnessLibrarysToTheBit) {
  struct Case {
    uint32_t rate;
    uint16_t channels;
    uint64_t frames;
    float level;
  };
  // Each interpolation factor, odd lengths across block and run edges, levels that read over
  // and under full scale between the samples.
  const Case cases[] = {
      {48000, 1, 131072 + 777, 0.9f},    {44100, 2, 3001, 1.0f},
      {96000, 1, 20000, 0.7f},           {192000, 2, 9000, 0.5f},
      {48000, 2, 2 * 131072 + 3, 0.99f}, {8000, 1, 1, 0.3f},
  };
  for (const Case& c : cases) {
    // A fixed seed for each case gives the same samples on every run, so a mismatch can be
    // reproduced.
    uint32_t state = c.rate + c.channels;
    Clip clip = make_clip(c.rate, c.channels, 32, c.frames, [&](uint64_t) {
      // Unsigned arithmetic wraps at 32 bits by definition. The upper 24 bits fit a float exactly,
      // and dividing by 2^23 and subtracting 1 gives noise from -1 up to just below 1.
      state = state * 1664525u + 1013904223u;
      // Noise with now and then a full-level step, where true peaks rise above the samples.
      const float noise = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
      return (state >> 28) == 0 ? (noise < 0 ? -c.level : c.level) : noise * c.level * 0.5f;
    });
    // This has to come before the clip is moved into the timeline.
    const double expected = library_true_peak(clip);
    const auto timeline = Timeline::from(std::move(clip));
    Progress progress;
    auto measured = timeline.measure(progress);
    ASSERT_TRUE(measured) << measured.error().joined();
    EXPECT_EQ(measured->true_peak, expected) << c.rate << " Hz, " << c.channels << " channels";
    Progress again;
    auto alone = timeline.true_peak(again);
    ASSERT_TRUE(alone) << alone.error().joined();
    EXPECT_EQ(*alone, expected) << c.rate << " Hz, " << c.channels << " channels";
    // Measuring the peak alone counts the same number of blocks as measuring loudness and peak
    // together.
    EXPECT_EQ(again.done, progress.done);
  }
}

// In the cases t is the number of blocks at the target rate and s the number at the timeline's own
// rate. With block + 1 frames at 48000 Hz both are 2, so loudness and trimming together give 2 + 2
// + 3 + 2 = 9.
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
    // Only lengths matter here. A window's range is not checked until it is read, so a clip of one
    // frame can stand under a window of several blocks without allocating them.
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
  // The MP3 preset differs from the game WAV preset in its format alone; the bit depth of 16
  // stays.
  game.format = "mp3";
  EXPECT_EQ(Settings::preset("game-mp3").value(), game);
  // Preset names are matched by exact case.
  EXPECT_EQ(Settings::preset("Game-WAV").error().text(), "Unknown preset");
  EXPECT_EQ(Settings::preset("").error().text(), "Unknown preset");
}

}  // namespace
}  // namespace quorvel_audio::timeline
