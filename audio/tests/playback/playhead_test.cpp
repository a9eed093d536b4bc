// The render rate for a speed and where the caller's playhead is, without a device.

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/playback.hpp"

namespace quorvel_audio::device {
namespace {

TEST(RenderRate, DeviceRateOverSpeedRoundedHalfAwayFromZero) {
  struct Case {
    uint32_t device_rate;
    float speed;
    uint32_t expected;
  };
  // The last row of cases holds the edges: 5 / 2 = 2.5 goes up to 3, where rounding half to even
  // would give 2; 1 / 4 = 0.25 goes down to 0; and the largest rate at a quarter speed exceeds 32
  // bits and stays at the maximum.
  const std::vector<Case> cases = {
      {48000, 2.0f, 24000},   {48000, 1.0f, 48000}, {44100, 4.0f, 11025},
      {44100, 0.25f, 176400}, {44100, 3.0f, 14700}, {48000, 0.3f, 160000},
      {5, 2.0f, 3},           {1, 4.0f, 0},         {4294967295u, 0.25f, 4294967295u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_rate(c.device_rate, c.speed), c.expected)
        << c.device_rate << " at " << c.speed;
  }
}

TEST(Playhead, RangePlaybackCountsClipFramesFromItsOrigin) {
  Playback playback;
  playback.meter = std::make_shared<Meter>();
  playback.meter->frames.store(1000);
  playback.origin = 500;
  playback.scale = 2.0;  // speed 2: two clip frames per played frame
  // 500 + 1000 * 2 = 2500.
  EXPECT_EQ(playback.playhead(), (Playhead{0, 2500}));

  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  playback.origin = kMax - 10;
  // The origin is 10 below the limit and 2000 frames are added, so the sum must stop at the limit
  // instead of wrapping to a small position.
  EXPECT_EQ(playback.playhead(), (Playhead{0, kMax}));
  playback.meter->frames.store(kMax);
  playback.origin = 0;
  EXPECT_EQ(playback.playhead(), (Playhead{0, kMax}));
}

TEST(Playhead, QueuedPlaybackReadsTheSequence) {
  Playback playback;
  playback.meter = std::make_shared<Meter>();
  playback.sequence = std::make_shared<sequence::Sequence>(sequence::Now{0, 700}, true);
  EXPECT_EQ(playback.playhead(), (Playhead{0, 700}));
  playback.sequence->now.store(sequence::pack({3, 42}));
  EXPECT_EQ(playback.playhead(), (Playhead{0, 42}));  // one take: the item means nothing

  playback.sequence = std::make_shared<sequence::Sequence>(sequence::Now{0, 0}, false);
  // The largest 32-bit position must come back whole, without disturbing the item packed beside
  // it.
  playback.sequence->now.store(sequence::pack({2, 4294967295u}));
  EXPECT_EQ(playback.playhead(), (Playhead{2, 4294967295u}));
}

TEST(SequenceError, KeepsTheFirstErrorOnly) {
  sequence::Sequence shared({0, 0}, false);
  EXPECT_FALSE(shared.error());
  shared.set_error("Cannot play line L2: gone");
  // A later failure is often a consequence of the first, so the second call must leave the stored
  // text alone.
  shared.set_error("later");
  EXPECT_EQ(shared.error(), "Cannot play line L2: gone");
}

}  // namespace
}  // namespace quorvel_audio::device
