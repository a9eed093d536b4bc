#include <gtest/gtest.h>

#include "take_fixtures.hpp"

namespace quorvel_audio {
namespace {

using take_testing::make_clip;
using take_testing::words;

// One second at 48 kHz: silence with a tone at 0.5 over [from, to).
Clip voiced(uint64_t from, uint64_t to, uint64_t frames = 48000) {
  std::vector<float> samples(frames, 0.0f);
  for (uint64_t f = from; f < to; ++f) samples[f] = (f % 2) ? 0.5f : -0.5f;
  return make_clip(std::move(samples));
}

TEST(VoiceRange, AddsMarginsAroundTheVoice) {
  EXPECT_EQ(voiced(4800, 20000).voice_range(), (FrameRange{4320, 20960}));
  // Margins stay inside the clip.
  EXPECT_EQ(voiced(100, 47990).voice_range(), (FrameRange{0, 48000}));
}

TEST(VoiceRange, ThresholdFollowsThePeak) {
  // Peak 0.5 gives a threshold of 0.003: 0.002 is quiet, 0.004 is voice.
  auto clip = voiced(10000, 20000);
  clip.samples[5000] = 0.002f;
  clip.samples[6000] = 0.004f;
  EXPECT_EQ(clip.voice_range(), (FrameRange{5520, 20960}));
  // A faint clip still counts anything above 0.0003.
  auto faint = make_clip(std::vector<float>(48000, 0.0f));
  faint.samples[24000] = 0.0004f;
  EXPECT_EQ(faint.voice_range(), (FrameRange{23520, 24961}));
}

TEST(VoiceRange, WidensToTheTranscript) {
  const auto transcript = words({{2000, 3000}, {25000, 30000}});
  EXPECT_EQ(voiced(4800, 20000).voice_range(transcript), (FrameRange{1520, 30960}));
}

TEST(VoiceRange, NoneForSilenceOrNoFrames) {
  EXPECT_EQ(voiced(0, 0).voice_range(words({{100, 200}})), std::nullopt);
  EXPECT_EQ(make_clip({}).voice_range(), std::nullopt);
  EXPECT_EQ(make_clip({0.5f}, 2).voice_range(), std::nullopt);  // no whole frame
}

TEST(VoiceRange, StereoVoiceInEitherChannel) {
  std::vector<float> samples(2 * 48000, 0.0f);
  samples[2 * 10000 + 1] = 0.5f;  // right channel only
  EXPECT_EQ(make_clip(samples, 2).voice_range(), (FrameRange{9520, 10961}));
}

TEST(FindPause, WidestGapBetweenWordsShrunkBy10Ms) {
  const auto clip = voiced(0, 48000, 96000);
  // Gaps of 500 ms and 100 ms.
  const auto transcript = words({{0, 4800}, {4800 + 24000, 40000}, {44800, 50000}});
  EXPECT_EQ(clip.find_pause(transcript), (FrameRange{4800 + 480, 28800 - 480}));
}

TEST(FindPause, EqualGapsGiveTheLaterOne) {
  const auto clip = voiced(0, 48000, 96000);
  const auto transcript = words({{0, 1000}, {11000, 20000}, {30000, 40000}});
  EXPECT_EQ(clip.find_pause(transcript), (FrameRange{20480, 29520}));
}

TEST(FindPause, GapsTooNarrowOrPastTheClipFallBackToWindows) {
  // Window of 1600 frames; loud everywhere except frames [16000, 17600).
  auto clip = voiced(0, 48000);
  for (uint64_t f = 16000; f < 17600; ++f) clip.samples[f] = 0.01f;
  // 20 ms gap (qualifies only above 20 ms) and a gap that ends past the clip.
  const auto transcript = words({{0, 1000}, {1960, 2000}, {60000, 70000}});
  EXPECT_EQ(clip.find_pause(transcript), (FrameRange{16000, 17600}));
}

TEST(FindPause, QuietestMiddleWindowAvoidingWords) {
  auto clip = voiced(0, 48000);
  for (uint64_t f = 0; f < 1600; ++f) clip.samples[f] = 0.0f;        // first window: never chosen
  for (uint64_t f = 8000; f < 9600; ++f) clip.samples[f] = 0.0f;     // silent, but holds a word
  for (uint64_t f = 16000; f < 17600; ++f) clip.samples[f] = 0.02f;  // quiet
  for (uint64_t f = 30400; f < 32000; ++f) clip.samples[f] = 0.01f;  // quieter
  EXPECT_EQ(clip.find_pause(words({{9000, 9100}})), (FrameRange{30400, 32000}));
  EXPECT_EQ(clip.find_pause(), (FrameRange{8000, 9600}));
}

TEST(FindPause, NoneWhenTooShortOrNothingQuiet) {
  EXPECT_EQ(voiced(0, 0, 4799).find_pause(), std::nullopt);  // under three windows
  EXPECT_EQ(voiced(0, 48000).find_pause(), std::nullopt);    // no quiet window
  EXPECT_EQ(voiced(0, 0).find_pause(), std::nullopt);        // silence: nothing is below 0
  auto slow = make_clip(std::vector<float>(1000, 0.5f), 1, 29);
  EXPECT_EQ(slow.find_pause(), std::nullopt);
}

TEST(AppendWithSeam, CrossfadesUpTo5Ms) {
  auto clip = make_clip(std::vector<float>(1000, 1.0f));
  clip.append_with_seam(std::vector<float>(1000, 0.0f));
  ASSERT_EQ(clip.samples.size(), 2000u);
  EXPECT_EQ(clip.samples[759], 1.0f);
  EXPECT_FLOAT_EQ(clip.samples[999], 0.5f);
  EXPECT_FLOAT_EQ(clip.samples[1000], 0.5f);
  EXPECT_EQ(clip.samples[1240], 0.0f);
}

TEST(AppendWithSeam, ShortSidesLimitTheFade) {
  auto clip = make_clip({1, 1, 1, 1});
  clip.append_with_seam(std::vector<float>{0, 0});
  EXPECT_EQ(clip.samples, (std::vector<float>{1, 1, 1, 0.5f, 0.5f, 0}));

  auto empty = make_clip({});
  empty.append_with_seam(std::vector<float>{0.25f, 0.5f});
  EXPECT_EQ(empty.samples, (std::vector<float>{0.25f, 0.5f}));  // plain join
}

TEST(AppendWithSeam, DropsATrailingPartialFrameFirst) {
  auto clip = make_clip({1, 1, 7}, 2);
  clip.append_with_seam(std::vector<float>{0, 0});
  EXPECT_EQ(clip.samples, (std::vector<float>{1, 1, 0, 0}));
}

}  // namespace
}  // namespace quorvel_audio
