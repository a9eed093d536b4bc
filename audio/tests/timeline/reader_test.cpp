#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/timeline.hpp"
#include "support.hpp"

namespace quorvel_audio::timeline {
namespace {

using quorvel_core::Format;

// A reader keeps its files, converters and buffers from read to read; each read must still give
// exactly what the plain read of its range gives, whether it continues the last one, jumps back
// or forward, overlaps it, or follows a read that failed.
TEST(Reader, EveryReadIsThePlainReadOfItsRange) {
  testing::CutTake take;
  ASSERT_NO_FATAL_FAILURE(testing::make_cut_take(take));

  struct Case {
    const char* name;
    Timeline timeline;
    std::optional<Format> format;  // read_as when set
  };
  const Case cases[] = {
      {"cut take", *take.cut, std::nullopt},
      {"cut take at 44.1 kHz, mixed down", *take.cut, Format{44100, 1, 24}},
      {"converted take, windowed", *take.windowed, std::nullopt},
      {"converted take up to 96 kHz", *take.converted, Format{96000, 2, 32}},
      {"file at 22.05 kHz", *take.file, Format{22050, 2, 16}},
  };
  for (const Case& c : cases) {
    auto total =
        c.timeline.frames_as(c.format ? c.format->sample_rate : c.timeline.format.sample_rate);
    ASSERT_TRUE(total) << c.name;
    const uint64_t n = *total;
    // Blocks in order that cross pieces and seams, then jumps: back to the start, into the middle,
    // overlapping the last read, single frames, the end, a range past the end, and on again.
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (uint64_t d = 0; d < n; d += 70001) ranges.emplace_back(d, std::min(n, d + 70001));
    ranges.insert(ranges.end(), {{0, 4096},
                                 {n / 2, n / 2 + 30000},
                                 {n / 2 - 1000, n / 2 + 1000},
                                 {n - 1, n},
                                 {7, 8},
                                 {n - 5, n + 5},
                                 {n / 3, n / 3 + 131072},
                                 {n / 3 + 131072, n}});

    auto reader = c.format ? c.timeline.reader_as(*c.format) : c.timeline.reader();
    for (const auto& [start, end] : ranges) {
      auto plain =
          c.format ? c.timeline.read_as(*c.format, start, end) : c.timeline.read(start, end);
      auto read = reader.read(start, end);
      ASSERT_EQ(read.has_value(), plain.has_value())
          << c.name << " [" << start << ", " << end << ")";
      if (!plain) continue;
      const Clip& block = **read;
      EXPECT_EQ(block.sample_rate, plain->sample_rate) << c.name;
      EXPECT_EQ(block.channels, plain->channels) << c.name;
      EXPECT_EQ(block.bits, plain->bits) << c.name;
      EXPECT_TRUE(block.samples == plain->samples) << c.name << " [" << start << ", " << end << ")";
    }
  }
}

}  // namespace
}  // namespace quorvel_audio::timeline
