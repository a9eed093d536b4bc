// The output callbacks against buffers of our own: what lands in each device channel, when the
// end is reported, and the level they publish.

#include "../../src/playback/render.hpp"

#include <soundio/soundio.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/meter.hpp"
#include "quorvel/audio/play_sequence.hpp"

namespace quorvel_audio::device {
namespace {

// An interleaved device buffer, prefilled with a value the callbacks must overwrite.
struct DeviceBuffer {
  DeviceBuffer(int channels, int frames)
      : samples(static_cast<size_t>(channels * frames), 7.0f), areas(channels) {
    for (int c = 0; c < channels; ++c) {
      // Each channel starts one float after the previous one and steps over a whole frame: with 3
      // channels, channel 1 starts at float 1 and moves 12 bytes at a time.
      areas[c].ptr = reinterpret_cast<char*>(samples.data() + c);
      areas[c].step = channels * static_cast<int>(sizeof(float));
    }
    // The view and the areas hold raw pointers into this object's vectors, so a copy would still
    // point at the original; pass the view and keep the buffer in place.
    view = {areas.data(), channels, frames};
  }
  float at(int frame, int channel) const { return samples[frame * view.channels + channel]; }

  std::vector<float> samples;
  std::vector<SoundIoChannelArea> areas;
  Buffer view;
};

Clip clip_of(std::vector<float> samples, uint16_t channels) {
  Clip clip;
  clip.samples = std::move(samples);
  clip.channels = channels;
  return clip;
}

RangeSource range_over(Clip clip, uint64_t start, uint64_t end) {
  // The second value is where reading begins, and the callback moves it on; the end is exclusive.
  // Both count frames, not samples.
  return {std::make_shared<const Clip>(std::move(clip)), start, end};
}

struct ChannelCase {
  uint16_t clip_channels;
  int device_channels;
  std::vector<float> expected;  // the first device frame
};

TEST(RangeRender, DeviceChannelsRepeatTheClipChannels) {
  // Device channel n takes clip channel n modulo the clip's count, so 3 on 5 reads channels 0, 1,
  // 2, 0, 1.
  const std::vector<ChannelCase> cases = {
      {1, 2, {0.1f, 0.1f}},
      {2, 4, {0.1f, 0.2f, 0.1f, 0.2f}},
      {2, 2, {0.1f, 0.2f}},
      {3, 5, {0.1f, 0.2f, 0.3f, 0.1f, 0.2f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.clip_channels) + " on " + std::to_string(c.device_channels));
    std::vector<float> samples;
    // The whole part of each sample is its frame number and the fraction tells its channel.
    // Starting at frame 1 therefore adds 1.0 to the expected values, and reading the wrong frame
    // or channel would show.
    for (int f = 0; f < 3; ++f)
      for (int ch = 0; ch < c.clip_channels; ++ch) samples.push_back(0.1f * (ch + 1) + f);
    auto source = range_over(clip_of(samples, c.clip_channels), 1, 3);
    Meter meter;
    DeviceBuffer buffer(c.device_channels, 1);
    range_render_callback(source, meter, buffer.view);
    for (int ch = 0; ch < c.device_channels; ++ch)
      EXPECT_FLOAT_EQ(buffer.at(0, ch), c.expected[ch] + 1.0f);
    EXPECT_EQ(source.position, 2u);
    EXPECT_EQ(meter.frames.load(), 1u);
  }
}

TEST(RangeRender, AnEndOnTheBufferEdgeIsReportedByTheNextBuffer) {
  auto source = range_over(clip_of({0.1f, 0.2f, 0.3f, 0.4f}, 1), 0, 4);
  Meter meter;
  DeviceBuffer exact(1, 4);
  range_render_callback(source, meter, exact.view);
  // All four frames fitted, so the callback has not yet come up short. Reporting the end now would
  // announce it with the last buffer still to be heard.
  EXPECT_FALSE(meter.done.load());
  EXPECT_FLOAT_EQ(exact.at(3, 0), 0.4f);
  DeviceBuffer after(1, 4);
  range_render_callback(source, meter, after.view);
  EXPECT_TRUE(meter.done.load());
  EXPECT_EQ(after.samples, std::vector<float>(4, 0.0f));
  // The silent buffer adds nothing to the count, which would otherwise carry the playhead past the
  // end of the range.
  EXPECT_EQ(meter.frames.load(), 4u);
}

TEST(RangeRender, AnEndInsideTheBufferLeavesTheRestSilent) {
  auto source = range_over(clip_of({0.1f, 0.2f, 0.3f, 0.4f}, 1), 1, 3);
  Meter meter;
  DeviceBuffer buffer(2, 4);
  range_render_callback(source, meter, buffer.view);
  EXPECT_TRUE(meter.done.load());
  // Frames 1 and 2 go to both channels, then zeros replace the prefilled 7.0 in the other two
  // frames. The count is 2, the frames played, not the 4 of the buffer.
  EXPECT_EQ(buffer.samples, (std::vector<float>{0.2f, 0.2f, 0.3f, 0.3f, 0, 0, 0, 0}));
  EXPECT_EQ(meter.frames.load(), 2u);
}

TEST(RangeRender, HaltedOrFailedPlaysSilenceWithoutMoving) {
  // The first pass sets halted and the second sets failed; either one alone must silence the
  // output and hold the position.
  for (const bool halted : {true, false}) {
    auto source = range_over(clip_of({0.5f, 0.5f}, 1), 0, 2);
    Meter meter;
    (halted ? meter.halted : meter.failed).store(true);
    DeviceBuffer buffer(2, 2);
    range_render_callback(source, meter, buffer.view);
    EXPECT_EQ(buffer.samples, std::vector<float>(4, 0.0f));
    EXPECT_EQ(source.position, 0u);
    EXPECT_EQ(meter.frames.load(), 0u);
  }
}

TEST(RangeRender, PublishesPeakRmsAndClipping) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto source = range_over(clip_of({0.5f, -1.0f, nan, 0.5f}, 1), 0, 4);
  Meter meter;
  DeviceBuffer buffer(1, 4);
  range_render_callback(source, meter, buffer.view);
  // The peak is taken from absolute values, so -1.0 reads as 1.0, and full scale already counts as
  // clipped.
  EXPECT_FLOAT_EQ(Meter::read(meter.peak), 1.0f);
  EXPECT_TRUE(meter.clipped.load());
  // The NaN sample adds nothing; the mean is over every sample of the buffer.
  EXPECT_FLOAT_EQ(meter.rms.load(), std::sqrt(1.5f / 4.0f));

  // A quieter buffer leaves the peak where it was until a reader takes it.
  auto quiet = range_over(clip_of({0.25f, 0.25f}, 1), 0, 2);
  Meter kept;
  // The peak is an atomic integer holding the bits of a float, so a value has to be cast before it
  // is stored.
  kept.peak.store(std::bit_cast<uint32_t>(0.75f));
  DeviceBuffer small(1, 2);
  range_render_callback(quiet, kept, small.view);
  EXPECT_FLOAT_EQ(Meter::read(kept.peak), 0.75f);
  EXPECT_FLOAT_EQ(kept.rms.load(), 0.25f);
  EXPECT_FALSE(kept.clipped.load());

  // With no samples there is no mean to take: the level must become 0, not the NaN of 0 / 0, and
  // not stay at 0.25.
  DeviceBuffer empty(1, 0);
  range_render_callback(quiet, kept, empty.view);
  EXPECT_EQ(kept.rms.load(), 0.0f);
}

struct Queued {
  Queued() {
    auto ends = sequence::make_ring(16);
    // A constructor cannot use ASSERT_TRUE, which returns a value from the enclosing function, so
    // a failure is only recorded here.
    EXPECT_TRUE(ends);
    producer = std::make_unique<sequence::Producer>(std::move(ends->first));
    source = std::make_unique<QueuedSource>(QueuedSource{
        std::move(ends->second), std::make_shared<sequence::Sequence>(sequence::Now{0, 0}, false)});
  }
  void push(float left, float right, uint32_t item, uint32_t position) {
    // Asserting the push makes a full ring fail the test instead of quietly losing a frame.
    ASSERT_TRUE(producer->try_push({left, right, item, position}));
  }
  // Held by pointer so that a test can destroy it alone, which is how the callback learns that the
  // feeder has ended.
  std::unique_ptr<sequence::Producer> producer;
  std::unique_ptr<QueuedSource> source;
  Meter meter;
};

TEST(QueuedRender, LeftOnEvenRightOnOddChannelsAndThePlayheadOfTheLastFrame) {
  Queued q;
  q.push(0.1f, 0.2f, 1, 10);
  q.push(0.3f, 0.4f, 2, 20);
  DeviceBuffer buffer(3, 2);
  queued_render_callback(*q.source, q.meter, buffer.view);
  // Channel 2 is even and takes the left sample again, so the first frame reads 0.1, 0.2, 0.1.
  EXPECT_EQ(buffer.samples, (std::vector<float>{0.1f, 0.2f, 0.1f, 0.3f, 0.4f, 0.3f}));
  EXPECT_EQ(q.source->sequence->position(), (sequence::Now{2, 20}));
  EXPECT_FLOAT_EQ(Meter::read(q.meter.peak), 0.4f);
  // The ring is empty by now, but the producer still exists, so this is not the end.
  EXPECT_FALSE(q.meter.done.load());
  EXPECT_EQ(q.meter.frames.load(), 0u);  // not counted in queued playback
}

TEST(QueuedRender, AnEmptyRingIsSilenceUntilTheFeederHasEnded) {
  Queued q;
  q.push(0.5f, 0.5f, 0, 1);
  DeviceBuffer short_of_frames(1, 3);
  queued_render_callback(*q.source, q.meter, short_of_frames.view);
  EXPECT_EQ(short_of_frames.samples, (std::vector<float>{0.5f, 0.0f, 0.0f}));

  // Empty while the feeder still runs (a slow disk): silence, nothing reported, playhead kept.
  DeviceBuffer starved(1, 2);
  queued_render_callback(*q.source, q.meter, starved.view);
  EXPECT_EQ(starved.samples, std::vector<float>(2, 0.0f));
  EXPECT_FALSE(q.meter.done.load());
  EXPECT_EQ(q.source->sequence->position(), (sequence::Now{0, 1}));

  // The feeder's last frames still play after it ended; the end follows once they are out.
  q.push(0.25f, 0.25f, 0, 2);
  // The frame is pushed before the producer goes away, so the callback meets an ended feeder with
  // one frame still waiting.
  q.producer.reset();
  DeviceBuffer last(1, 2);
  queued_render_callback(*q.source, q.meter, last.view);
  EXPECT_EQ(last.samples, (std::vector<float>{0.25f, 0.0f}));
  // Unlike range playback, a buffer that comes up short after playing a frame does not report the
  // end; the next one, which finds no frame, does.
  EXPECT_FALSE(q.meter.done.load());
  DeviceBuffer after(1, 2);
  queued_render_callback(*q.source, q.meter, after.view);
  EXPECT_TRUE(q.meter.done.load());
  EXPECT_EQ(q.source->sequence->position(), (sequence::Now{0, 2}));
}

TEST(QueuedRender, HaltedTakesNothingFromTheRing) {
  Queued q;
  q.push(0.5f, 0.5f, 0, 1);
  q.meter.halted.store(true);
  DeviceBuffer buffer(2, 1);
  queued_render_callback(*q.source, q.meter, buffer.view);
  EXPECT_EQ(buffer.samples, std::vector<float>(2, 0.0f));
  q.meter.halted.store(false);
  // The frame pushed before the halt comes out now, which shows that the halted call left it in
  // the ring instead of discarding it.
  queued_render_callback(*q.source, q.meter, buffer.view);
  EXPECT_EQ(buffer.samples, std::vector<float>(2, 0.5f));
}

}  // namespace
}  // namespace quorvel_audio::device
