#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/timeline.hpp"
#include "support.hpp"

namespace quorvel_audio::timeline {
namespace {

using quorvel_core::Format;
using quorvel_core::Piece;

// A walk keeps its files, converters and buffers from block to block; every block must still be
// exactly what reading its range alone gives, whatever the block before it left behind: a take
// cut from two files with muted pieces and seams, at its own rate and converted, windowed and
// mixed down, ending in a short block.
TEST(BlockReuse, EveryBlockOfAWalkIsWhatReadingItAloneGives) {
  testing::CutTake take;
  ASSERT_NO_FATAL_FAILURE(
      testing::make_cut_take(take, {Piece{false, "takes/L1/b.wav", 0, 131073}}));
  const Timeline& cut = *take.cut;

  struct Case {
    const char* name;
    Timeline timeline;
    Format format;
  };
  const Case cases[] = {
      {"cut take at its rate", cut, Format{48000, 2, 16}},
      {"cut take mixed down", cut, Format{48000, 1, 24}},
      {"cut take at 44.1 kHz", cut, Format{44100, 2, 24}},
      {"converted and windowed, up to 96 kHz", *take.windowed, Format{96000, 2, 32}},
      {"file at 22.05 kHz", *take.file, Format{22050, 1, 16}},
  };
  for (const Case& c : cases) {
    auto total = c.timeline.frames_as(c.format.sample_rate);
    ASSERT_TRUE(total) << c.name;
    uint64_t d = 0;
    int blocks = 0;
    auto walked = c.timeline.each_block(c.format, [&](const Clip& block) -> Status {
      const uint64_t end = std::min(d + kBlockFrames, *total);
      auto alone = c.timeline.read_as(c.format, d, end);
      EXPECT_TRUE(alone) << c.name;
      if (alone) {
        EXPECT_EQ(block.channels, alone->channels) << c.name;
        EXPECT_EQ(block.sample_rate, alone->sample_rate) << c.name;
        EXPECT_TRUE(block.samples == alone->samples) << c.name << ", block " << blocks;
      }
      d = end;
      ++blocks;
      return {};
    });
    ASSERT_TRUE(walked) << c.name << ": " << walked.error().joined();
    EXPECT_EQ(d, *total) << c.name;
    EXPECT_GE(blocks, 2) << c.name;
  }

  // Waveform peaks of the cut take, block by block, against the samples read in one go.
  auto whole = cut.read(0, cut.frames);
  ASSERT_TRUE(whole) << whole.error().joined();
  for (uint64_t buckets : {1u, 7u, 2000u}) {
    auto peaks = cut.peaks(123, cut.frames - 45, buckets);
    ASSERT_TRUE(peaks) << peaks.error().joined();
    const uint64_t span = cut.frames - 45 - 123;
    const uint64_t per = (span + buckets - 1) / buckets;
    ASSERT_EQ(peaks->size(), (span + per - 1) / per);
    for (size_t b = 0; b < peaks->size(); ++b) {
      float peak = 0.0f;
      for (uint64_t f = 123 + b * per; f < std::min(123 + (b + 1) * per, cut.frames - 45); ++f) {
        for (uint64_t ch = 0; ch < 2; ++ch)
          peak = std::max(peak, std::fabs(whole->samples[f * 2 + ch]));
      }
      ASSERT_EQ((*peaks)[b], peak) << buckets << " buckets, bucket " << b;
    }
  }
}

}  // namespace
}  // namespace quorvel_audio::timeline
