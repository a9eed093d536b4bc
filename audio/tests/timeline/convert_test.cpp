/*
 * Checks conversion of a timeline to another format when only part of it is read. The span
 * calculation is tested as plain arithmetic: a range of output frames maps to the input frames
 * needed for it, cut at conversion block edges or at the input's end. The read tests then compare
 * partial reads with a conversion of the whole clip, and cover range limits, a zero rate and reads
 * that keep the sample rate.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "../../src/timeline/frame_math.hpp"
#include "quorvel/audio/timeline.hpp"
#include "support.hpp"

namespace quorvel_audio::timeline {
namespace {

using detail::conversion_span;
using quorvel_core::Format;

// 48000 and 44100 share a period of 160 and 147 frames; seven periods make a conversion block
// of 1120 input and 1029 output frames.
TEST(ConversionSpan, StartsOneBlockEarlyAndEndsOneBlockLate) {
  // Here skip is the output frame that input frame first corresponds to. Output 2065 to 2067 lies
  // in block 2, so reading starts at block 1 (first 1120, skip 1029) and ends after block 3, at 4
  // * 1120 = 4480.
  struct Case {
    uint64_t start, end, first, last, skip;
  };
  const Case cases[] = {
      {5, 10, 0, 2240, 0},                             // inside the first block: from frame 0
      {1028, 1029, 0, 2240, 0},                        // last frame of the first block
      {2 * 1029 + 7, 2 * 1029 + 9, 1120, 4480, 1029},  // third block: from the second
      {3 * 1029, 4 * 1029, 2240, 5600, 2058},          // block boundaries exactly
  };
  for (const auto& c : cases) {
    const auto span = conversion_span(48000, 44100, 1000000, c.start, c.end);
    EXPECT_EQ(span.first, c.first) << c.start;
    EXPECT_EQ(span.end, c.last) << c.start;
    EXPECT_EQ(span.skip, c.skip) << c.start;
  }
  // The end never passes the input.
  EXPECT_EQ(conversion_span(48000, 44100, 3000, 5, 10).end, 2240u);
  EXPECT_EQ(conversion_span(48000, 44100, 2000, 5, 10).end, 2000u);
  // Rates without a common period still give whole periods of at least 1024 input frames.
  const auto odd = conversion_span(44100, 11, 1000000, 3, 8);
  // 44100 and 11 share no factor, so one period is 44100 input and 11 output frames. Output 3 to 8
  // is in the first block, and the block after it ends at 88200.
  EXPECT_EQ(odd.first, 0u);
  EXPECT_EQ(odd.end, 2 * 44100u);
}

TEST(TimelineReadAs, BlockAlignedReadsMatchConvertingTheWhole) {
  const Clip clip = testing::sine(48000, 48000, 440.0, 0.5, 2);
  const auto timeline = Timeline::from(clip);
  auto whole = Clip::convert(clip, 44100, 1, 16);
  ASSERT_TRUE(whole) << whole.error().joined();
  ASSERT_EQ(whole->frames(), 44100u);

  const Format target{44100, 1, 16};
  for (const auto& [start, end] :
       {std::pair<uint64_t, uint64_t>{5, 10}, {3000, 3100}, {20000, 30000}, {44000, 44100}}) {
    auto part = timeline.read_as(target, start, end);
    ASSERT_TRUE(part) << part.error().joined();
    EXPECT_EQ(part->sample_rate, 44100u);
    EXPECT_EQ(part->channels, 1);
    EXPECT_EQ(part->bits, 16);
    ASSERT_EQ(part->samples.size(), end - start);
    float worst = 0;
    for (uint64_t i = start; i < end; ++i) {
      // The part begins at output frame start, so its index is shifted against the whole
      // conversion.
      worst = std::max(worst, std::fabs(part->samples[i - start] - whole->samples[i]));
    }
    EXPECT_LT(worst, 2e-3) << start;
  }
}

TEST(TimelineReadAs, RefusesRangesOutsideTheConvertedLength) {
  const auto timeline = Timeline::from(testing::sine(48000, 4800, 440.0, 0.5));
  const Format target{44100, 1, 32};
  // 4800 frames become 4800 * 44100 / 48000 = 4410, the last end accepted.
  EXPECT_TRUE(timeline.read_as(target, 0, 4410));
  EXPECT_EQ(timeline.read_as(target, 0, 4411).error().text(),
            "Choose a range inside the recording");
  EXPECT_EQ(timeline.read_as(target, 7, 7).error().text(), "Choose a range inside the recording");
  EXPECT_FALSE(timeline.read_as(Format{0, 1, 32}, 0, 10));
}

TEST(TimelineReadAs, SameRateMapsChannelsAndRelabels) {
  const auto timeline = Timeline::from(
      testing::make_clip(48000, 2, 32, 10, [](uint64_t n) { return n % 2 ? 0.5f : 0.25f; }));
  auto mono = timeline.read_as(Format{48000, 1, 24}, 2, 6);
  ASSERT_TRUE(mono) << mono.error().joined();
  ASSERT_EQ(mono->samples.size(), 4u);
  // Samples alternate 0.25 left and 0.5 right, and mono takes their mean.
  EXPECT_FLOAT_EQ(mono->samples[0], 0.375f);
  EXPECT_EQ(mono->bits, 24);
}

}  // namespace
}  // namespace quorvel_audio::timeline
