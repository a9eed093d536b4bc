// The device callback's routing, levels, counters and device clock, fed with made-up buffers.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "input_stream.hpp"
#include "quorvel/audio/capture.hpp"

namespace quorvel_audio::device {
namespace {

// Interleaved device frames and the channel areas over them.
struct Buffer {
  std::vector<float> samples;
  // Points into samples: resizing samples would leave these addresses stale, and a copied Buffer
  // would still read the original's data.
  std::vector<ChannelArea> areas;

  Buffer(std::vector<float> interleaved, uint16_t channels) : samples(std::move(interleaved)) {
    for (uint16_t c = 0; c < channels; ++c)
      areas.push_back({reinterpret_cast<const char*>(samples.data() + c),
                       static_cast<int>(channels * sizeof(float))});
  }
  size_t frames() const { return areas.empty() ? 0 : samples.size() / areas.size(); }
};

// Holds both ends of the ring: the callback writes through state, the test reads through ring. The
// meter is shared with state, so a test sees what the callback stored.
struct Rig {
  std::shared_ptr<Meter> meter = std::make_shared<Meter>();
  InputState state;
  RingConsumer ring;

  Rig(uint16_t device_channels, uint16_t routed, std::array<uint32_t, 2> route,
      size_t capacity = 64) {
    // The capacity is in frames. A test that feeds more than it holds without draining loses
    // frames, so long buffers need a larger ring.
    auto [producer, consumer] = make_ring(capacity);
    state.meter = meter;
    state.ring = std::move(producer);
    state.rate = 48000;
    state.device_channels = device_channels;
    state.routed = routed;
    state.route = route;
    ring = std::move(consumer);
  }
  std::vector<Frame> drain() {
    std::vector<Frame> out;
    Frame frame;
    while (ring.pop(&frame, 1) == 1) out.push_back(frame);
    return out;
  }
  void feed(const Buffer& buffer, Instant at = {}) {
    capture_input_callback(state, buffer.areas.data(), buffer.frames(), at);
  }
};

struct Route {
  const char* name;
  uint16_t routed;
  // Device channels counted from 1; 0 in the first place means the mean of all channels for a mono
  // take.
  std::array<uint32_t, 2> route;
  std::vector<Frame> expected;
};

TEST(InputCallback, RoutesEachDeviceFrame) {
  // Two frames of a three-channel device.
  const Buffer buffer({0.1f, 0.2f, 0.6f, -0.3f, 0.0f, 0.9f}, 3);
  // The means are (0.1 + 0.2 + 0.6) / 3 = 0.3 and (-0.3 + 0.0 + 0.9) / 3 = 0.2. A mono frame
  // leaves its second place at zero.
  const Route routes[] = {
      {"mono mean of all channels", 1, {0, 0}, {{0.3f, 0.0f}, {0.2f, 0.0f}}},
      {"mono from channel 2", 1, {2, 0}, {{0.2f, 0.0f}, {0.0f, 0.0f}}},
      {"stereo 3 and 1", 2, {3, 1}, {{0.6f, 0.1f}, {0.9f, -0.3f}}},
  };
  for (const auto& r : routes) {
    SCOPED_TRACE(r.name);
    Rig rig(3, r.routed, r.route);
    rig.feed(buffer);
    const auto frames = rig.drain();
    ASSERT_EQ(frames.size(), r.expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_FLOAT_EQ(frames[i][0], r.expected[i][0]) << i;
      EXPECT_FLOAT_EQ(frames[i][1], r.expected[i][1]) << i;
    }
    EXPECT_EQ(rig.meter->frames.load(), 2u);
  }
}

TEST(InputCallback, MeterTakesPeaksRmsAndClipsPerBuffer) {
  Rig rig(2, 2, {1, 2});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The NaN does not disturb the peak of channel 1, which stays at the 0.5 before it. Peaks go by
  // magnitude and stay below full scale here, so nothing has clipped.
  rig.feed(Buffer({0.5f, -0.25f, nan, 0.75f}, 2));
  EXPECT_FLOAT_EQ(Meter::read(rig.meter->peaks[0]), 0.5f);
  EXPECT_FLOAT_EQ(Meter::read(rig.meter->peaks[1]), 0.75f);
  EXPECT_FLOAT_EQ(Meter::read(rig.meter->peak), 0.75f);
  EXPECT_FALSE(rig.meter->clipped.load());

  // A reader takes the levels; a quieter buffer raises them again only to its own values.
  EXPECT_FLOAT_EQ(Meter::take(rig.meter->peaks[0]), 0.5f);
  EXPECT_EQ(Meter::take(rig.meter->peaks[0]), 0.0f);
  rig.feed(Buffer({0.125f, 0.0f, -1.0f, 0.0f}, 2));
  EXPECT_FLOAT_EQ(Meter::read(rig.meter->peaks[0]), 1.0f);
  EXPECT_FLOAT_EQ(Meter::read(rig.meter->peaks[1]), 0.75f);  // never lowered by the callback
  EXPECT_TRUE(rig.meter->clipped.load());
  // Root mean square of the last buffer's routed samples.
  EXPECT_FLOAT_EQ(rig.meter->rms.load(), std::sqrt((0.125f * 0.125f + 1.0f) / 4.0f));
}

TEST(InputCallback, FullRingLosesFramesAndCountsThem) {
  Rig rig(1, 1, {1, 0}, 3);
  // The ring takes three of the five frames and the newest two are lost. The meter's frames counts
  // only those stored, so stored and dropped add up to five.
  rig.feed(Buffer({0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, 1));
  EXPECT_EQ(rig.meter->frames.load(), 3u);
  EXPECT_EQ(rig.meter->dropped.load(), 2u);
  const auto frames = rig.drain();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_FLOAT_EQ(frames[2][0], 0.3f);
}

TEST(InputCallback, GapInTheBufferIsSilence) {
  Rig rig(2, 1, {0, 0});
  // Null areas still count as four frames, written as zeros, so what follows a gap keeps its place
  // in time.
  capture_input_callback(rig.state, nullptr, 4, {});
  const auto frames = rig.drain();
  ASSERT_EQ(frames.size(), 4u);
  for (const auto& frame : frames) EXPECT_EQ(frame[0], 0.0f);
}

TEST(InputCallback, DeviceClockFollowsCaptureTimes) {
  Rig rig(1, 1, {1, 0}, 100000);
  const Buffer buffer(std::vector<float>(480, 0.1f), 1);  // 10 ms at 48 kHz
  EXPECT_FALSE(rig.meter->first_instant());

  // The clock grows by the time since the previous buffer, or by the buffer's own length when that
  // cannot be used: 10 ms, then 10 + 25 = 35 ms, then 35 + 10 = 45 ms.
  rig.feed(buffer, {5, 0});  // no previous buffer: its own length
  EXPECT_EQ(rig.meter->clock_ns.load(), 10000000u);
  rig.feed(buffer, {5, 25000000});  // 25 ms after the previous one
  EXPECT_EQ(rig.meter->clock_ns.load(), 35000000u);
  rig.feed(buffer, {5, 20000000});  // running backwards: its own length
  EXPECT_EQ(rig.meter->clock_ns.load(), 45000000u);

  // Halted: the buffer is lost and the previous time forgotten.
  rig.meter->halted.store(true);
  rig.feed(buffer, {9, 0});
  EXPECT_EQ(rig.meter->frames.load(), 3 * 480u);
  rig.meter->halted.store(false);
  // About five seconds have passed since the last stored buffer, but with the previous time
  // forgotten only the 10 ms of this buffer are added: 45 + 10 = 55 ms.
  rig.feed(buffer, {10, 0});
  EXPECT_EQ(rig.meter->clock_ns.load(), 55000000u);

  EXPECT_EQ(rig.meter->first_instant(), (Instant{5, 0}));
}

TEST(InputCallback, FirstInstantIsTheFirstBufferNotDropped) {
  Rig rig(1, 1, {1, 0});
  rig.meter->halted.store(true);
  rig.feed(Buffer({0.1f}, 1), {1, 5});
  EXPECT_FALSE(rig.meter->first_instant());
  rig.meter->halted.store(false);
  rig.feed(Buffer({0.1f}, 1), {2, 7});
  rig.feed(Buffer({0.1f}, 1), {3, 9});
  EXPECT_EQ(rig.meter->first_instant(), (Instant{2, 7}));
}

struct Pick {
  const char* name;
  bool has_float;
  uint32_t rate;
  uint32_t channels;
  std::optional<int> found;  // index of the range picked
};

TEST(InputRange, FirstFloatRangeWithTheRateAndEnoughChannels) {
  // Both ends of a rate range count: 48000 fits the first range and 96000 the last. Mono at 48 kHz
  // fits all three, and the first one is taken.
  const std::vector<ConfigRange> ranges = {{1, 8000, 48000}, {2, 44100, 48000}, {4, 8000, 96000}};
  const Pick cases[] = {
      {"mono at 48 kHz", true, 48000, 1, 0},
      {"channel 0 needs one channel", true, 44100, 0, 0},
      {"two channels", true, 44100, 2, 1},
      {"a rate only the last covers", true, 96000, 1, 2},
      {"more channels than any range", true, 48000, 5, std::nullopt},
      {"no float samples", false, 48000, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto picked = pick_input_range(ranges, c.has_float, c.rate, c.channels);
    ASSERT_EQ(picked.has_value(), c.found.has_value());
    if (picked) {
      // The channel count differs in each range, so it tells which was picked; the lowest rate
      // alone would not, being 8000 in two.
      EXPECT_EQ(picked->channels, ranges[*c.found].channels);
      EXPECT_EQ(picked->min_rate, ranges[*c.found].min_rate);
    }
  }
}

}  // namespace
}  // namespace quorvel_audio::device
