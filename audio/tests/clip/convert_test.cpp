/*
 * Checks how Clip::convert changes channels, rate and the bits label, and how a clip's duration
 * and level are worked out. The clips are built in memory, so no file or decoder takes part.
 * Channel cases keep the rate fixed so that the samples can be compared with hand-made values,
 * while the rate tests run over ordered pairs of common rates and compare with a computed sine.
 * Refusals are checked by their exact text.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "quorvel/audio/clip.hpp"
#include "test_support.hpp"

namespace quorvel_audio {
namespace {

// Nothing is validated, on purpose for the callers: they pass partial frames, a zero rate and zero
// channels to see how Clip copes with them.
Clip make(std::vector<float> samples, uint32_t rate, uint16_t channels, uint16_t bits = 24) {
  Clip clip;
  clip.samples = std::move(samples);
  clip.sample_rate = rate;
  clip.channels = channels;
  clip.bits = bits;
  return clip;
}

// --- channels ---

TEST(ConvertChannels, MeanOrDuplication) {
  struct Case {
    const char* name;
    std::vector<float> in;
    uint16_t from, to;
    std::vector<float> out;
  };
  // Going to another channel count takes the mean of a frame and repeats it: 0.3, 0.6 and 0.9
  // average to 0.6, which then fills both output channels. Samples that do not make up a whole
  // frame are dropped.
  const Case cases[] = {
      {"stereo_to_mono", {0.2f, 0.4f, -1.0f, 1.0f}, 2, 1, {0.3f, 0.0f}},
      {"mono_to_stereo", {0.1f, -0.5f}, 1, 2, {0.1f, 0.1f, -0.5f, -0.5f}},
      {"odd_stereo_loses_its_partial_frame", {0.2f, 0.4f, 0.9f}, 2, 1, {0.3f}},
      {"three_to_two", {0.3f, 0.6f, 0.9f}, 3, 2, {0.6f, 0.6f}},
      {"mono_to_three", {0.25f}, 1, 3, {0.25f, 0.25f, 0.25f}},
  };
  for (const Case& c : cases) {
    auto out = Clip::convert(make(c.in, 48000, c.from), 48000, c.to, 16);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->channels, c.to);
    EXPECT_EQ(out->bits, 16);
    ASSERT_EQ(out->samples.size(), c.out.size()) << c.name;
    for (size_t i = 0; i < c.out.size(); ++i) {
      EXPECT_NEAR(out->samples[i], c.out[i], 1e-6) << c.name << " sample " << i;
    }
  }
}

TEST(ConvertChannels, SilenceAveragesToNegativeZero) {
  // A sum that started from +0.0 would turn -0.0 into +0.0. The two compare equal, so the sign bit
  // has to be tested.
  auto out = Clip::convert(make({-0.0f, -0.0f}, 48000, 2), 48000, 1, 24);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->samples.size(), 1u);
  EXPECT_TRUE(std::signbit(out->samples[0]));
}

TEST(Convert, SameRateAndChannelsChangesOnlyTheBitsLabel) {
  // Three stereo samples are one frame and a half. The channel mixer would drop the odd sample, so
  // its survival shows that nothing was processed.
  const std::vector<float> samples = {0.1f, 0.2f, 0.3f};  // with a partial frame
  auto out = Clip::convert(make(samples, 44100, 2, 16), 44100, 2, 32);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->samples, samples);
  EXPECT_EQ(out->sample_rate, 44100u);
  EXPECT_EQ(out->bits, 32);
}

TEST(Convert, RefusesImpossibleFormats) {
  struct Case {
    const char* name;
    Clip in;
    uint32_t rate;
    uint16_t channels;
    const char* message;
  };
  const Case cases[] = {
      {"to_zero_rate", make({0.1f}, 48000, 1), 0, 1, "Cannot convert audio to 0 Hz with 1 channel"},
      {"to_zero_channels", make({0.1f}, 48000, 1), 48000, 0,
       "Cannot convert audio to 48000 Hz with 0 channels"},
      {"from_zero_rate", make({0.1f}, 0, 1), 48000, 1, "Cannot resample audio of 0 Hz"},
      // Two frames at 1 Hz would become 8 billion frames: refused before anything is allocated.
      {"beyond_wav_limit", make({0.1f, 0.2f}, 1, 1), 4000000000u, 1,
       "Recording exceeds WAV size limits. Export shorter sections."},
  };
  for (const Case& c : cases) {
    auto out = Clip::convert(c.in, c.rate, c.channels, 24);
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error().text(), c.message) << c.name;
  }
}

// --- rate ---

struct RatePair {
  uint32_t from;
  uint32_t to;
};

std::vector<RatePair> rate_pairs() {
  const uint32_t rates[] = {44100, 48000, 96000, 24000, 16000};
  std::vector<RatePair> pairs;
  for (uint32_t a : rates) {
    // Both directions are wanted, since raising and lowering a rate are different work: five rates
    // give 20 ordered pairs.
    for (uint32_t b : rates) {
      if (a != b) pairs.push_back({a, b});
    }
  }
  return pairs;
}

class ConvertRate : public ::testing::TestWithParam<RatePair> {};

TEST_P(ConvertRate, GivesExactlyTheScaledFrameCount) {
  const auto [from, to] = GetParam();
  for (uint64_t frames : {uint64_t{from}, uint64_t{12345}, uint64_t{1}, uint64_t{0}}) {
    Clip in = testing::sine_clip(from, 24, frames, {1000.0, 1500.0}, 0.5);
    auto out = Clip::convert(std::move(in), to, 2, 24);
    ASSERT_TRUE(out) << out.error().joined();
    EXPECT_EQ(out->sample_rate, to);
    // The count is rounded down: 12345 frames from 44100 to 48000 Hz give 13436.73, so 13436. One
    // frame from 48000 to 16000 Hz gives none, which must still succeed. The 64-bit count matters,
    // as 96000 * 48000 does not fit in 32 bits.
    EXPECT_EQ(out->frames(), frames * to / from) << frames << " frames";
    EXPECT_EQ(out->samples.size(), out->frames() * 2);
  }
}

TEST_P(ConvertRate, KeepsTheSineInPlace) {
  // A sine below every Nyquist frequency must come out as the same sine, in phase: the
  // converter's delay is gone and the frequency is unchanged.
  const auto [from, to] = GetParam();
  const double hertz = 1000.0;
  Clip in = testing::sine_clip(from, 24, from / 2, {hertz}, 0.5);
  auto out = Clip::convert(std::move(in), to, 1, 24);
  ASSERT_TRUE(out);
  const uint64_t frames = out->frames();
  double worst = 0;
  // The first and last tenth are skipped, because near the ends the filter has no neighbouring
  // samples to work with.
  for (uint64_t f = frames / 10; f < frames - frames / 10; ++f) {
    const double expected =
        0.5 * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(f) / to);
    worst = std::max(worst, std::fabs(out->samples[f] - expected));
  }
  // Being one frame late at 48 kHz would already cause an error of about 0.5 * 2 * pi * 1000 /
  // 48000 = 0.065, far above this bound.
  EXPECT_LT(worst, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ConvertRate, ::testing::ValuesIn(rate_pairs()),
                         [](const auto& info) {
                           // Test names may hold letters, digits and underscores, and each must be
                           // unique, which the ordered pair ensures.
                           return std::to_string(info.param.from) + "_to_" +
                                  std::to_string(info.param.to);
                         });

TEST(ConvertRate, OneSecondOf44100BecomesExactly48000Frames) {
  Clip in = testing::sine_clip(44100, 16, 44100, {440.0}, 0.5);
  auto out = Clip::convert(std::move(in), 48000, 1, 16);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->frames(), 48000u);
  EXPECT_EQ(out->ms(), 1000u);
}

TEST(ConvertRate, ChannelsAndRateTogether) {
  // Both channels carry the same sine, so their mean keeps the level of 0.5 that is checked in the
  // middle of the result.
  Clip in = testing::sine_clip(48000, 16, 48000, {500.0, 500.0}, 0.5);
  auto out = Clip::convert(std::move(in), 16000, 1, 16);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->channels, 1);
  EXPECT_EQ(out->frames(), 16000u);
  EXPECT_NEAR(peak_of(std::span(out->samples).subspan(4000, 8000)), 0.5f, 0.01f);
}

// --- duration and level ---

TEST(ClipMs, WholeMillisecondsRoundedDown) {
  struct Case {
    size_t samples;
    uint32_t rate;
    uint16_t channels;
    uint64_t ms;
  };
  // 47999 samples are 999.98 ms and give 999. In stereo, 96001 samples are 48000 whole frames and
  // one left over, so 1000. A zero rate or channel count gives 0 instead of a division by zero.
  for (Case c :
       {Case{48000, 48000, 1, 1000}, Case{47999, 48000, 1, 999}, Case{96001, 48000, 2, 1000},
        Case{441, 44100, 1, 10}, Case{5, 0, 1, 0}, Case{5, 48000, 0, 0}}) {
    Clip clip = make(std::vector<float>(c.samples), c.rate, c.channels);
    EXPECT_EQ(clip.ms(), c.ms) << c.samples << " samples at " << c.rate;
  }
}

TEST(ClipLevel, PeakDbfsAndClipping) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The NaN is passed over, and the sign is ignored, so -0.7 sets the peak.
  EXPECT_EQ(peak_of(std::vector<float>{0.1f, nan, -0.7f, 0.3f}), 0.7f);
  EXPECT_EQ(peak_of(std::vector<float>{}), 0.0f);
  // Silence has no finite logarithm, so it is given the floor of -120. Half scale is 20 *
  // log10(0.5), about -6.02.
  EXPECT_DOUBLE_EQ(peak_dbfs(0.0f), -120.0);
  EXPECT_DOUBLE_EQ(peak_dbfs(1.0f), 0.0);
  EXPECT_NEAR(peak_dbfs(0.5f), -6.0206, 1e-4);
  EXPECT_FALSE(is_clipped(0.0f));
  EXPECT_TRUE(is_clipped(1.0f));
  EXPECT_TRUE(is_clipped(0.99999f));
  EXPECT_FALSE(is_clipped(0.99998f));
}

}  // namespace
}  // namespace quorvel_audio
