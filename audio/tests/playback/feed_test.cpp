// The feeder's side of queued playback without a device: what `sequence_feed` and
// `Queue::render` push into the ring, and how they stop.

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "playback_support.hpp"
#include "quorvel/audio/play_sequence.hpp"
#include "quorvel/audio/timeline.hpp"

namespace quorvel_audio::device::sequence {
namespace {

using playback_testing::noise;
using playback_testing::project_with;
using playback_testing::TempDir;
using playback_testing::tone;
using timeline::Timeline;

// A ring big enough for everything a test feeds, drained after the feed.
struct Drain {
  // The default of 65536 frames exceeds what any test here feeds before draining, so the feeder
  // does not have to wait for a reader. The two ends sit in separate pointers so that a test can
  // destroy the consumer alone.
  Drain(size_t capacity = 1 << 16) {
    auto ends = make_ring(capacity);
    EXPECT_TRUE(ends);
    producer = std::make_unique<Producer>(std::move(ends->first));
    consumer = std::make_unique<Consumer>(std::move(ends->second));
  }
  // Pops until the ring is empty, so a second call returns only what was pushed in between.
  std::vector<Frame> frames() {
    std::vector<Frame> out;
    Frame frame;
    while (consumer->try_pop(frame)) out.push_back(frame);
    return out;
  }
  std::unique_ptr<Producer> producer;
  std::unique_ptr<Consumer> consumer;
};

// The sample value encodes the frame number: frame 500 is 0.5 on the first channel and -0.5 on any
// other. A wrong frame or channel therefore shows up as a wrong value.
Clip ramp(uint32_t rate, uint64_t frames, uint16_t channels) {
  Clip clip;
  clip.sample_rate = rate;
  clip.channels = channels;
  for (uint64_t f = 0; f < frames; ++f)
    for (uint16_t c = 0; c < channels; ++c)
      clip.samples.push_back((c == 0 ? 1.0f : -1.0f) * static_cast<float>(f) / 1000.0f);
  return clip;
}

TEST(SequenceFeed, PositionsCountSourceFramesUpToTheEnd) {
  // 48 kHz played at 12 kHz: four source frames per pushed frame, in blocks of 3000.
  Drain ring;
  const auto line = Timeline::from(ramp(48000, 20000, 1));
  // The 16000 source frames from 1000 to 17000 become 4000 pushed frames, all tagged with item 7.
  const auto fed = sequence_feed(*ring.producer, {12000, 2, 24}, line, 7, 1000, 17000);
  ASSERT_TRUE(fed) << fed.error().joined();
  EXPECT_EQ(*fed, Fed::finished);
  const auto frames = ring.frames();
  ASSERT_EQ(frames.size(), 4000u);
  for (size_t n = 0; n < frames.size(); ++n) {
    ASSERT_EQ(frames[n].item, 7u);
    // A position is the source frame reached after the pushed frame has played: the first is 1000
    // + 4 = 1004 and the last 1000 + 16000 = 17000, exactly the end of the range.
    ASSERT_EQ(frames[n].position, 1000 + (n + 1) * 16000 / 4000) << n;
  }
  EXPECT_EQ(frames.back().position, 17000u);
}

TEST(SequenceFeed, LeftAndRightComeFromTheFirstAndLastChannel) {
  struct Case {
    uint16_t source_channels;
    uint16_t render_channels;
    float left;
    float right;
  };
  // Frame 500 of the ramp holds 0.5 and -0.5, so the mono mix is (0.5 - 0.5) / 2 = 0.
  const std::vector<Case> cases = {
      {1, 2, 0.5f, 0.5f},   // mono sounds on both sides
      {2, 2, 0.5f, -0.5f},  // stereo stays apart
      {2, 1, 0.0f, 0.0f},   // a mono device hears the mix
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.source_channels) + " to " + std::to_string(c.render_channels));
    Drain ring;
    const auto line = Timeline::from(ramp(48000, 1000, c.source_channels));
    ASSERT_TRUE(sequence_feed(*ring.producer, {48000, c.render_channels, 24}, line, 0, 0, 1000));
    const auto frames = ring.frames();
    ASSERT_EQ(frames.size(), 1000u);
    EXPECT_FLOAT_EQ(frames[500].left, c.left);
    EXPECT_FLOAT_EQ(frames[500].right, c.right);
    // At equal rates each pushed frame moves on by one, so index 500 carries position 501.
    EXPECT_EQ(frames[500].position, 501u);
  }
}

TEST(SequenceFeed, AMixOfTracksIsSharedOutEqually) {
  // The tone only supplies a clip of 4800 frames; every sample is then overwritten with a
  // constant.
  Clip half = tone(48000, 4800, 0.0, 0.0f);
  for (float& sample : half.samples) sample = 0.5f;
  const auto one = Timeline::from(half);
  // The same timeline is used twice. A plain sum would give 1.0, so the 0.5 expected below shows
  // that the mix divides by the number of tracks.
  const Timeline mix{
      std::make_shared<const timeline::Source>(timeline::Source{timeline::Source::Mix{{one, one}}}),
      one.format, one.frames};
  Drain ring;
  ASSERT_TRUE(sequence_feed(*ring.producer, {48000, 2, 24}, mix, 0, 0, 4800));
  const auto frames = ring.frames();
  ASSERT_EQ(frames.size(), 4800u);
  EXPECT_FLOAT_EQ(frames[100].left, 0.5f);  // (0.5 + 0.5) / 2
}

TEST(SequenceFeed, RefusesRangesItCannotPlay) {
  const auto line = Timeline::from(ramp(48000, 1000, 1));
  Timeline huge = line;
  // The frame count is raised to 2^33 so that a range of 2^32 frames lies inside the timeline and
  // is refused for its length, not for its end.
  huge.frames = uint64_t{1} << 33;  // never read: the range is refused first
  struct Case {
    const Timeline* line;
    uint32_t render_rate;
    uint64_t start;
    uint64_t end;
    std::string message;
  };
  // An empty range, a reversed one and one that ends a single frame too late share a message. In
  // the last row 40 frames at 48 kHz come to 0.83 of a frame at 1 kHz, less than one frame to
  // push.
  const std::vector<Case> cases = {
      {&line, 48000, 500, 500, "Move the playhead inside the recording"},
      {&line, 48000, 600, 500, "Move the playhead inside the recording"},
      {&line, 48000, 0, 1001, "Move the playhead inside the recording"},
      {&huge, 48000, 0, (uint64_t{1} << 32), "This take is too long to play in sequence"},
      {&line, 1000, 0, 40, "The playback selection is too short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    Drain ring;
    const auto fed =
        sequence_feed(*ring.producer, {c.render_rate, 2, 24}, *c.line, 0, c.start, c.end);
    ASSERT_FALSE(fed);
    EXPECT_EQ(fed.error().joined(), c.message);
    // A refusal must come before the first push, so the ring is still empty.
    EXPECT_TRUE(ring.frames().empty());
  }
}

TEST(SequenceFeed, StopsSoonAfterTheOutputSideIsGone) {
  // A full ring and nobody reading: the feeder waits in 2 ms sleeps until the reader goes.
  Drain ring(100);
  const auto line = Timeline::from(tone(48000, 48000, 440.0, 0.5f));
  std::chrono::steady_clock::time_point dropped;
  std::thread reader_goes([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    dropped = std::chrono::steady_clock::now();
    // Destroying the consumer is the only signal the feeder gets; nothing has been popped from the
    // ring.
    ring.consumer.reset();
  });
  const auto fed = sequence_feed(*ring.producer, {48000, 2, 24}, line, 0, 0, 48000);
  const auto took = std::chrono::steady_clock::now() - dropped;
  reader_goes.join();
  ASSERT_TRUE(fed);
  // Losing the reader counts as a normal stop and not as an error. The 100 frames that filled the
  // ring stay queued, and none are added.
  EXPECT_EQ(*fed, Fed::stopped);
  EXPECT_LT(took, std::chrono::milliseconds(30));
  EXPECT_EQ(ring.producer->queued(), 100u);
}

TEST(QueueRender, TakesFollowEachOtherWithTheGapBetween) {
  TempDir dir;
  const auto store = project_with(dir.path(), {{"L1", tone(48000, 300, 440.0, 0.5f)},
                                               {"L2", noise(48000, 200, 0.5f, 2)},
                                               {"L3", tone(48000, 100, 220.0, 0.5f)}});
  Queue queue;
  queue.root = dir.path();
  for (const auto& line : store.project.lines) queue.items.push_back({line.id, *line.active()});
  // The gap is counted in pushed frames, 50 here, while `Playback::sequence_of` takes
  // milliseconds.
  queue.gap = 50;
  Drain ring;
  const auto rendered = queue.render(*ring.producer, {48000, 2, 24});
  ASSERT_TRUE(rendered) << rendered.error().joined();
  const auto frames = ring.frames();
  // The takes cover indexes 0 to 299, 350 to 549 and 600 to 699. The total of 700 leaves no room
  // for a gap after the last take.
  ASSERT_EQ(frames.size(), 300u + 50 + 200 + 50 + 100);
  // During a gap the playhead rests on the finished take's last position.
  EXPECT_EQ(frames[299].item, 0u);
  EXPECT_EQ(frames[299].position, 300u);
  for (size_t i = 300; i < 350; ++i) {
    ASSERT_EQ(frames[i].item, 0u);
    ASSERT_EQ(frames[i].position, 300u);
    ASSERT_EQ(frames[i].left, 0.0f);
  }
  EXPECT_EQ(frames[350].item, 1u);
  EXPECT_EQ(frames[350].position, 1u);
  EXPECT_EQ(frames[600].item, 2u);
  EXPECT_EQ(frames.back().item, 2u);
  EXPECT_EQ(frames.back().position, 100u);
}

TEST(QueueRender, AMissingTakeEndsTheSequenceNamingItsLine) {
  TempDir dir;
  const auto store = project_with(
      dir.path(), {{"L1", tone(48000, 300, 440.0, 0.5f)}, {"L2", tone(48000, 300, 440.0, 0.5f)}});
  // The queue still lists the take; only its file is gone, so the failure appears when rendering
  // reaches the second item.
  std::filesystem::remove(dir.path() / "takes/L2/t001.wav");
  Queue queue;
  queue.root = dir.path();
  for (const auto& line : store.project.lines) queue.items.push_back({line.id, *line.active()});
  queue.gap = 40;
  Drain ring;
  const auto rendered = queue.render(*ring.producer, {48000, 2, 24});
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().text(), "Cannot play line L2");
  // The text names the line, and the further entries of the chain carry the cause.
  EXPECT_GT(rendered.error().chain.size(), 1u);
  // The first take and the gap after it were queued before the failure.
  EXPECT_EQ(ring.frames().size(), 340u);
}

TEST(QueueRender, AReadFailureOfAnEditedTakeAlsoNamesItsLine) {
  TempDir dir;
  auto store = project_with(dir.path(), {{"L1", tone(48000, 300, 440.0, 0.5f)}});
  quorvel_core::Take take = *store.project.lines[0].active();
  // The take's own file exists. The edit covers all 300 frames from a source that does not, so the
  // failure has to come from reading the edit.
  take.edits.push_back({});
  take.edits.back().source = "takes/L1/gone.wav";
  take.edits.back().start_sample = 0;
  take.edits.back().end_sample = 300;
  Queue queue;
  queue.root = dir.path();
  queue.items.push_back({"L1", take});
  Drain ring;
  const auto rendered = queue.render(*ring.producer, {48000, 2, 24});
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().text(), "Cannot play line L1");
}

TEST(QueueRender, StopsWithoutErrorWhenTheOutputSideIsGone) {
  TempDir dir;
  const auto store = project_with(dir.path(), {{"L1", tone(48000, 300, 440.0, 0.5f)}});
  Queue queue;
  queue.root = dir.path();
  queue.items.push_back({"L1", *store.project.lines[0].active()});
  Drain ring;
  ring.consumer.reset();
  // With the reader gone from the start, the render succeeds and queues nothing, unlike the
  // missing take above, which is an error.
  EXPECT_TRUE(queue.render(*ring.producer, {48000, 2, 24}));
  EXPECT_EQ(ring.producer->queued(), 0u);
}

}  // namespace
}  // namespace quorvel_audio::device::sequence
