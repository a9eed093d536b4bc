/*
 * Checks what a timeline does with its samples: walking them in blocks, writing a WAV file,
 * reducing them to waveform peaks, previewing an insert and extracting a range. Most inputs are
 * constant or computed clips, so expected values follow from simple arithmetic. Lengths are often
 * chosen just past 131072 frames, the block size the first test fixes, so that results have to
 * carry over from one block to the next. Several tests run the same request on a clip in memory
 * and on another source and expect equal answers.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/timeline.hpp"
#include "quorvel/audio/wav.hpp"
#include "support.hpp"

namespace quorvel_audio::timeline {
namespace {

using quorvel_core::Format;
using testing::make_clip;
using testing::take_over;
using testing::write_wav;
using testing::TempDir;

Clip constant(uint32_t rate, uint16_t channels, uint64_t frames, float value) {
  return make_clip(rate, channels, 32, frames, [=](uint64_t) { return value; });
}

TEST(EachBlock, WalksInBlocksOf131072Frames) {
  // One frame more than a block, so the walk has to deliver a second block holding the single
  // frame left over.
  const auto timeline = Timeline::from(constant(48000, 2, 131073, 0.1f));
  std::vector<uint64_t> sizes;
  auto walked = timeline.each_block(timeline.format, [&](const Clip& block) -> Status {
    sizes.push_back(block.frames());
    return {};
  });
  ASSERT_TRUE(walked) << walked.error().joined();
  EXPECT_EQ(sizes, (std::vector<uint64_t>{131072, 1}));

  // At another rate the blocks count frames of that rate.
  sizes.clear();
  ASSERT_TRUE(timeline.each_block(Format{24000, 1, 16}, [&](const Clip& block) -> Status {
    sizes.push_back(block.frames());
    EXPECT_EQ(block.channels, 1);
    return {};
  }));
  // Halving the rate turns 131073 frames into 65536.5, and the walk gives 65536. That is less than
  // one block, so the step runs once.
  EXPECT_EQ(sizes, (std::vector<uint64_t>{65536}));
}

TEST(EachBlock, AFailingStepEndsTheWalkWithItsError) {
  // Three full blocks, so stopping at the second call shows that the third block is never handed
  // out.
  const auto timeline = Timeline::from(constant(48000, 1, 3 * 131072, 0.1f));
  int calls = 0;
  auto walked = timeline.each_block(timeline.format, [&](const Clip&) -> Status {
    if (++calls == 2) return quorvel_core::fail("Export cancelled");
    return {};
  });
  ASSERT_FALSE(walked);
  EXPECT_EQ(walked.error().text(), "Export cancelled");
  EXPECT_EQ(calls, 2);

  // An exception from the step has to come back as a failed status. If it escaped each_block, it
  // would end the test here.
  auto thrown = timeline.each_block(
      timeline.format, [&](const Clip&) -> Status { throw std::runtime_error("boom"); });
  EXPECT_FALSE(thrown);

  // A timeline without frames is walked successfully without calling the step, so callers cannot
  // count on receiving at least one block.
  const auto empty = Timeline::from(constant(48000, 1, 0, 0));
  EXPECT_TRUE(empty.each_block(empty.format, [&](const Clip&) -> Status {
    ADD_FAILURE() << "no block expected";
    return {};
  }));
}

class WriteWav : public ::testing::TestWithParam<uint16_t> {};

TEST_P(WriteWav, WritesEverySampleAtTheTimelinesBits) {
  const uint16_t bits = GetParam();
  TempDir dir;
  // The values climb from -1.0 to 0.99 in steps of 0.01 and then repeat, so full-scale negative is
  // covered while +1.0 is never reached. 140000 frames are more than one block of 131072.
  Clip clip = make_clip(44100, 2, bits, 140000,
                        [](uint64_t n) { return static_cast<float>((n % 200) / 100.0 - 1.0); });
  const auto timeline = Timeline::from(clip);
  const auto path = dir.path() / "out.wav";
  // O_EXCL makes the open fail if the file already exists, so the bytes read back can only come
  // from this write.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // The descriptor stays the test's own: it is closed right after the write and before the
  // assertion, so a failed write does not leak it.
  auto written = timeline.write_wav(fd);
  ::close(fd);
  ASSERT_TRUE(written) << written.error().joined();

  auto reader = WavReader::open(path);
  ASSERT_TRUE(reader) << reader.error().joined();
  EXPECT_EQ(reader->sample_rate(), 44100u);
  EXPECT_EQ(reader->channels(), 2);
  EXPECT_EQ(reader->bits(), bits);
  EXPECT_EQ(reader->frames(), 140000u);
  std::vector<float> back(clip.samples.size());
  // A failed read counts as 0 samples and so trips the same assertion as a short one. The count is
  // in samples, 280000 here, not in frames.
  ASSERT_EQ(reader->read(back).value_or(0), back.size());
  // One quantization step: 2^-15 at 16 bits and 2^-23 at 24. At 32 bits the tolerance is 0, so the
  // samples have to come back exactly.
  const float step = bits == 32 ? 0.0f : std::ldexp(1.0f, 1 - bits);
  // The stride is odd, so the checked indexes alternate between the left and right channels.
  for (size_t i = 0; i < back.size(); i += 997) {
    EXPECT_NEAR(back[i], clip.samples[i], step) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Bits, WriteWav, ::testing::Values(16, 24, 32));

TEST(WriteWavLimit, RefusesTimelinesOneWavFileCannotHold) {
  const auto inner = Timeline::from(constant(48000, 2, 10, 0.1f));
  // (2^32 - 130) / 4 frames of 16-bit stereo fit; one more does not.
  const uint64_t limit = (uint64_t{1} << 32) - 130;
  // limit / 4 is 1073741791, and one frame more needs 4294967168 bytes, 2 over the limit. The
  // window merely declares this length over a 10-frame source, so no such amount of audio has to
  // exist. The conversion to 16 bits is what makes a frame 4 bytes.
  const auto too_long = Timeline::window(Timeline::converted(inner, Format{48000, 2, 16}).value(),
                                         0, limit / 4 + 1, false, 1.0f);
  TempDir dir;
  const int fd = ::open((dir.path() / "big.wav").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  auto written = too_long.write_wav(fd);
  ::close(fd);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "Recording exceeds WAV size limits. Export shorter sections.");
  // The refusal has to come before the header is written, so the file stays empty.
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "big.wav"), 0u);
}

// Frame i holds i / 1000 on one channel and its negative on the other.
Clip signed_ramp(uint64_t frames) {
  return make_clip(48000, 2, 32, frames, [](uint64_t n) {
    const float v = static_cast<float>(n / 2) / 1000.0f;
    return n % 2 ? -v : v;
  });
}

// The same peaks come from a clip in memory and from any other source.
class Peaks : public ::testing::TestWithParam<bool> {
 protected:
  Timeline make(const Clip& clip) {
    const auto memory = Timeline::from(clip);
    if (!GetParam()) return memory;
    // A gain of -1 flips every sign and leaves the magnitudes alone, so the expected peaks hold
    // for both parameters.
    return Timeline::window(memory, 0, memory.frames, false, -1.0f);  // not a clip source
  }
};

TEST_P(Peaks, BucketsCoverEqualRunsWithAShorterLastOne) {
  const auto timeline = make(signed_ramp(1000));
  auto three = timeline.peaks(0, 1000, 3);
  ASSERT_TRUE(three) << three.error().joined();
  // Runs of 334, 334 and 332 frames end at frames 333, 667 and 999.
  ASSERT_EQ(three->size(), 3u);
  EXPECT_FLOAT_EQ((*three)[0], 0.333f);
  EXPECT_FLOAT_EQ((*three)[1], 0.667f);
  EXPECT_FLOAT_EQ((*three)[2], 0.999f);

  // Two frames cannot fill five buckets, so the result has one bucket per frame. Callers have to
  // use the size of the result, not the count they asked for.
  auto two = timeline.peaks(10, 12, 5);
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_FLOAT_EQ((*two)[0], 0.010f);
  EXPECT_FLOAT_EQ((*two)[1], 0.011f);

  // An empty or reversed range is no error and gives no peaks, whereas zero buckets or an end past
  // the last frame is refused.
  EXPECT_TRUE(timeline.peaks(500, 500, 4)->empty());
  EXPECT_TRUE(timeline.peaks(600, 500, 4)->empty());
  EXPECT_EQ(timeline.peaks(0, 1000, 0).error().text(), "Invalid waveform range");
  EXPECT_EQ(timeline.peaks(0, 1001, 3).error().text(), "Invalid waveform range");
}

TEST_P(Peaks, SkipsNotANumberAndSpansManyBlocks) {
  // Each bucket covers 150000 frames, more than one block, so its maximum has to survive a block
  // boundary. The NaN sits right before the loudest sample of the first bucket, and the peak of
  // the second is negative and in the very last frame.
  Clip clip = constant(48000, 1, 300000, 0.25f);
  clip.samples[5] = std::numeric_limits<float>::quiet_NaN();
  clip.samples[6] = 0.75f;
  clip.samples[299999] = -0.5f;
  auto peaks = make(clip).peaks(0, 300000, 2);
  ASSERT_TRUE(peaks) << peaks.error().joined();
  ASSERT_EQ(peaks->size(), 2u);
  EXPECT_FLOAT_EQ((*peaks)[0], 0.75f);
  EXPECT_FLOAT_EQ((*peaks)[1], 0.5f);

  // A bucket holding nothing but NaN reports 0, so NaN never reaches the caller.
  Clip all_nan = constant(48000, 1, 4, std::numeric_limits<float>::quiet_NaN());
  auto none = make(all_nan).peaks(0, 4, 4);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, (std::vector<float>{0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Sources, Peaks, ::testing::Values(false, true));

// A take read from its file gives the peaks of its samples read into memory, at every width,
// including full-scale negative samples and a file shorter than its take says.
TEST(PeaksOfATake, MatchTheSamplesOfItsFile) {
  TempDir dir;
  for (const uint16_t bits : {8, 16, 24, 32}) {
    for (const uint16_t channels : {1, 2}) {
      const uint64_t frames = 150001;
      // The seed differs for each width and channel count but is fixed, so each combination has
      // its own repeatable noise.
      uint32_t state = bits * 7u + channels;
      Clip clip = make_clip(48000, channels, bits, frames, [&](uint64_t n) {
        state = state * 1664525u + 1013904223u;
        if (n % 40000 == 7) return -1.0f;
        // The upper 24 bits divided by 2^23, less 1, give values from -1 up to just below 1.
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
      });
      const std::string file =
          "takes/w" + std::to_string(bits) + "_" + std::to_string(channels) + ".wav";
      write_wav(dir.path() / file, clip);
      const quorvel_core::Format format{48000, channels, bits};
      auto take = Timeline::take(dir.path(), take_over("t001", file, format));
      ASSERT_TRUE(take) << take.error().joined();
      // The file is read back instead of reusing `clip`, because writing at a low width rounds the
      // samples. Both sides then start from the same values and can be compared exactly.
      auto read = Clip::read(dir.path() / file);
      ASSERT_TRUE(read) << read.error().joined();
      const auto memory = Timeline::from(std::move(*read));
      // The last range has 11 frames for 4 buckets, which makes runs of 3, 3, 3 and 2.
      for (const auto& [start, end, buckets] :
           {std::tuple<uint64_t, uint64_t, uint64_t>{0, frames, 2000},
            {3, 140000, 7},
            {149990, frames, 4}}) {
        auto from_file = take->peaks(start, end, buckets);
        auto from_memory = memory.peaks(start, end, buckets);
        ASSERT_TRUE(from_file) << from_file.error().joined();
        ASSERT_TRUE(from_memory) << from_memory.error().joined();
        EXPECT_EQ(*from_file, *from_memory) << bits << " bits, " << channels << " channels";
      }
    }
  }

  // A take longer than its file: the read that falls short says so.
  const quorvel_core::Format format{48000, 1, 16};
  auto take = Timeline::take(dir.path(), take_over("t002", "takes/w16_1.wav", format));
  ASSERT_TRUE(take);
  Timeline longer = *take;
  // Only the declared length grows, to 150011 frames over a file of 150001, so the shortfall shows
  // up while reading. Peaks and a plain read have to report it in the same words.
  longer.frames += 10;
  auto short_read = longer.peaks(0, longer.frames, 3);
  ASSERT_FALSE(short_read);
  auto rendered = longer.read(0, longer.frames);
  ASSERT_FALSE(rendered);
  EXPECT_EQ(short_read.error().joined(), rendered.error().joined());
}

TEST(PeaksToken, ADroppedTokenCancelsBeforeTheNextBlock) {
  const auto timeline =
      Timeline::window(Timeline::from(constant(48000, 1, 300000, 0.5f)), 0, 300000, true, 1.0f);
  auto token = std::make_shared<int>(0);
  const CancelToken handle = token;
  EXPECT_TRUE(timeline.peaks(0, 300000, 10, handle));
  // `token` is the only owner, so resetting it is the cancel signal. The handle does not keep it
  // alive.
  token.reset();
  auto cancelled = timeline.peaks(0, 300000, 10, handle);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().text(), "Waveform cancelled");
  EXPECT_TRUE(timeline.peaks(0, 300000, 10));  // no token, no check
}

TEST(Audition, PutsTheClipBetweenThreeQuartersOfASecondOfContext) {
  const auto timeline = Timeline::from(constant(48000, 1, 200000, 0.5f));
  const Clip insert = constant(48000, 2, 1000, -0.5f);  // converted to the timeline's mono
  // The 10000 frames of the range are left out and the 1000 of the insert take their place. The
  // context is 0.75 * 48000 = 36000 frames on each side.
  auto middle = timeline.audition(insert, 100000, 110000);
  ASSERT_TRUE(middle) << middle.error().joined();
  ASSERT_EQ(middle->frames(), 36000u + 1000 + 36000);
  EXPECT_EQ(middle->channels, 1);
  const auto& s = middle->samples;
  EXPECT_FLOAT_EQ(s[0], 0.5f);
  EXPECT_FLOAT_EQ(s[36000 - 241], 0.5f);  // the crossfade stays within 5 ms (240 frames)
  EXPECT_FLOAT_EQ(s[36500], -0.5f);
  EXPECT_FLOAT_EQ(s[37000 + 240], 0.5f);

  // No audio precedes frame 0, so the leading context is dropped rather than padded with silence.
  // The same goes for the trailing context at the end below.
  auto at_start = timeline.audition(insert, 0, 10);
  ASSERT_TRUE(at_start);
  EXPECT_EQ(at_start->frames(), 1000u + 36000);
  EXPECT_FLOAT_EQ(at_start->samples[0], -0.5f);  // begins directly with the clip

  auto at_end = timeline.audition(insert, 199990, 200000);
  ASSERT_TRUE(at_end);
  EXPECT_EQ(at_end->frames(), 36000u + 1000);
  EXPECT_FLOAT_EQ(at_end->samples.back(), -0.5f);

  EXPECT_EQ(timeline.audition(insert, 10, 5).error().text(), "Choose a range in the take");
  EXPECT_EQ(timeline.audition(insert, 10, 200001).error().text(), "Choose a range in the take");
}

TEST(Extract, GivesTheRangeWithTheWordsInside) {
  const auto timeline = Timeline::from(constant(48000, 1, 10000, 0.5f));
  quorvel_core::transcript::Transcript words;
  words.words.resize(2);
  words.words[0].text = "inside";
  words.words[0].start_sample = 1200;
  words.words[0].end_sample = 1800;
  words.words[1].text = "outside";
  words.words[1].start_sample = 4000;
  words.words[1].end_sample = 5000;
  // The word at 1200 to 1800 lies inside the range and is shifted by its start, so it begins at
  // 1200 - 1000 = 200.
  auto fragment = timeline.extract(words, 1000, 3000);
  ASSERT_TRUE(fragment) << fragment.error().joined();
  EXPECT_EQ(fragment->clip.frames(), 2000u);
  ASSERT_TRUE(fragment->transcript);
  ASSERT_EQ(fragment->transcript->words.size(), 1u);
  EXPECT_EQ(fragment->transcript->words[0].start_sample, 200u);
  EXPECT_FALSE(fragment->voice);

  auto bare = timeline.extract(std::nullopt, 0, 10);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->transcript);
  // One frame past the end fails; the range is not shortened to fit.
  EXPECT_FALSE(timeline.extract(std::nullopt, 0, 10001));
}

}  // namespace
}  // namespace quorvel_audio::timeline
