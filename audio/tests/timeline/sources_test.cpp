/*
 * Checks each kind of timeline source: files, clips in memory, takes cut into pieces, windows and
 * conversions. Sources nest, so a read of the outer timeline is mapped to a range of the inner
 * one, and its samples are changed on the way back. A timeline holds a description and a shared
 * source, and file audio is opened when it is read. Copies are therefore cheap and can be read
 * from several threads, but the files must still exist at that time.
 */
#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "quorvel/audio/timeline.hpp"
#include "quorvel/audio/wav.hpp"
#include "support.hpp"

namespace quorvel_audio::timeline {
namespace {

using quorvel_core::Format;
using quorvel_core::Piece;
using testing::make_clip;
using testing::TempDir;
using testing::write_wav;

// Gives a success a text of its own, so comparing it with an expected message fails cleanly
// instead of asking a good result for its error.
template <typename T>
std::string error_of(const Result<T>& result) {
  return result ? std::string("(no error)") : result.error().text();
}

// The value counts interleaved samples, not frames: in stereo, frame 100 starts at sample 200 and
// reads 0.200 and 0.201. It repeats after 1000 samples, so it identifies a position only within
// that span.
Clip ramp(uint32_t rate, uint16_t channels, uint64_t frames) {
  return make_clip(rate, channels, 32, frames,
                   [](uint64_t n) { return static_cast<float>(n % 1000) / 1000.0f; });
}

TEST(TimelineFile, TenSecondsOfMonoAtFortyEightKilohertz) {
  TempDir dir;
  const auto path = dir.path() / "ten.wav";
  write_wav(path, make_clip(48000, 1, 16, 480000, [](uint64_t) { return 0.25f; }));
  auto timeline = Timeline::file(path);
  ASSERT_TRUE(timeline) << timeline.error().joined();
  EXPECT_EQ(timeline->frames, 480000u);
  EXPECT_EQ(timeline->format, (Format{48000, 1, 16}));
  EXPECT_TRUE(std::holds_alternative<Source::File>(timeline->source->kind));

  auto whole = timeline->read(0, 480000);
  ASSERT_TRUE(whole) << whole.error().joined();
  EXPECT_EQ(whole->frames(), 480000u);
  EXPECT_EQ(whole->bits, 16);
  EXPECT_FLOAT_EQ(whole->samples.back(), 0.25f);
  // Ends are exclusive, so 480000 is the last valid end. An empty range is refused like one that
  // runs past the end.
  EXPECT_EQ(error_of(timeline->read(0, 480001)), "Choose a range inside the recording");
  EXPECT_EQ(error_of(timeline->read(10, 10)), "Choose a range inside the recording");
}

TEST(TimelineFile, ReadsOpenTheFileAnew) {
  TempDir dir;
  const auto path = dir.path() / "gone.wav";
  write_wav(path, ramp(48000, 1, 100));
  auto timeline = Timeline::file(path);
  ASSERT_TRUE(timeline);
  // The length and format are already known from opening the file, yet the read fails, because no
  // handle or samples are kept from then.
  std::filesystem::remove(path);
  EXPECT_FALSE(timeline->read(0, 10));
}

TEST(TimelineFile, WithoutOneWholeFrameIsNoUsableAudio) {
  TempDir dir;
  const auto path = dir.path() / "half.wav";
  {
    // The block closes the writer before the file is opened for reading. One sample in a stereo
    // file is half a frame, so the file has a valid header but no frame to read.
    auto writer = WavWriter::create(path, 48000, 2, 32);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write_float(0.5f));
    ASSERT_TRUE(writer->finalize());
  }
  EXPECT_EQ(error_of(Timeline::file(path)), "No usable audio");
}

TEST(TimelineFile, AFileThatIsNotAudioFailsWithTheDecodersError) {
  TempDir dir;
  const auto path = dir.path() / "notes.wav";
  std::ofstream(path) << "not audio at all";
  EXPECT_FALSE(Timeline::file(path));
  EXPECT_FALSE(Timeline::file(dir.path() / "missing.wav"));
}

TEST(TimelineClip, ReadsCopiesOfTheClipsFrames) {
  const auto timeline = Timeline::from(ramp(8000, 2, 50));
  EXPECT_EQ(timeline.frames, 50u);
  EXPECT_EQ(timeline.format, (Format{8000, 2, 32}));
  auto part = timeline.read(10, 20);
  ASSERT_TRUE(part);
  ASSERT_EQ(part->samples.size(), 20u);
  // Frames 10 to 20 in stereo are samples 20 to 39, hence 0.020 to 0.039.
  EXPECT_FLOAT_EQ(part->samples[0], 0.020f);
  EXPECT_FLOAT_EQ(part->samples[19], 0.039f);
  EXPECT_EQ(part->sample_rate, 8000u);
  EXPECT_EQ(part->channels, 2);

  // A copy whose length was changed by hand cannot read past the clip.
  Timeline stretched = timeline;
  stretched.frames = 60;
  EXPECT_EQ(error_of(stretched.read(40, 60)), "Choose a range inside the recording");
  EXPECT_EQ(error_of(stretched.peaks(0, 60, 4)), "Invalid waveform range");
}

TEST(EditLength, SumsPiecesOrReadsTheHeader) {
  TempDir dir;
  write_wav(dir.path() / "takes/L1/t001.wav", ramp(48000, 2, 300));
  auto plain = testing::take_over("t001", "takes/L1/t001.wav", Format{48000, 2, 32});
  auto frames = edit_length(dir.path(), plain);
  ASSERT_TRUE(frames) << frames.error().joined();
  EXPECT_EQ(*frames, 300u);

  auto edited = plain;
  // The lengths are 30, 0 and 5. A piece whose end lies before its start counts as empty instead
  // of wrapping to a huge unsigned number. None of these files exist, so with pieces present the
  // length comes from them alone.
  edited.edits = {Piece{false, "a.wav", 10, 40}, Piece{true, "b.wav", 50, 20},
                  Piece{false, "c.wav", 0, 5}};
  EXPECT_EQ(edit_length(dir.path(), edited).value_or(0), 35u);

  // The sum would be one more than 64 bits can hold and would wrap to 0, so it is reported as an
  // error.
  edited.edits = {Piece{false, "a.wav", 0, std::numeric_limits<uint64_t>::max()},
                  Piece{false, "a.wav", 0, 1}};
  EXPECT_EQ(error_of(edit_length(dir.path(), edited)), "Invalid edit length");

  auto missing = testing::take_over("t002", "takes/L1/t002.wav", Format{});
  EXPECT_FALSE(edit_length(dir.path(), missing));
  auto outside = testing::take_over("t003", "../t001.wav", Format{});
  EXPECT_FALSE(edit_length(dir.path(), outside));
}

TEST(TimelineTake, EmptyPiecesGiveAnEmptyRecording) {
  TempDir dir;
  auto take = testing::take_over("t001", "takes/L1/t001.wav", Format{48000, 1, 24});
  // One piece is empty and the other reversed, so the total is 0. No file was written, which shows
  // that the empty length is reported before a missing file could be.
  take.edits = {Piece{false, "takes/L1/t001.wav", 5, 5}, Piece{false, "takes/L1/t001.wav", 9, 2}};
  EXPECT_EQ(error_of(Timeline::take(dir.path(), take)), "This recording is empty");
}

TEST(TimelineTake, ReadsThroughThePiecesAndKeepsItsOwnCopy) {
  TempDir dir;
  write_wav(dir.path() / "takes/L1/t001.wav", ramp(48000, 1, 2000));
  auto take = testing::take_over("t001", "takes/L1/t001.wav", Format{48000, 1, 32});
  take.edits = {Piece{false, "takes/L1/t001.wav", 100, 200}};
  auto timeline = Timeline::take(dir.path(), take);
  ASSERT_TRUE(timeline) << timeline.error().joined();
  EXPECT_EQ(timeline->frames, 100u);
  take.edits.clear();  // later edits of the record do not reach the timeline
  auto part = timeline->read(0, 10);
  ASSERT_TRUE(part) << part.error().joined();
  ASSERT_EQ(part->samples.size(), 10u);
  // Frame 5 of the take is frame 105 of the file, whose ramp value is 0.105.
  EXPECT_NEAR(part->samples[5], 0.105f, 1e-6);
}

// The two takes differ by one sample around the limit. At the limit the audio is decoded into
// memory; one sample more and it stays a take read from disk. Both are mono, so here samples and
// frames are the same count.
TEST(TimelineEditor, LoadsTakesOfAtMostOneAndAHalfMillionSamples) {
  TempDir dir;
  const auto small = make_clip(48000, 1, 16, 1500000, [](uint64_t n) { return n % 2 ? 0.5f : 0; });
  write_wav(dir.path() / "takes/L1/t001.wav", small);
  auto bigger = small;
  bigger.samples.push_back(0.5f);
  write_wav(dir.path() / "takes/L1/t002.wav", bigger);

  auto in_memory = Timeline::editor(
      dir.path(), testing::take_over("t001", "takes/L1/t001.wav", Format{48000, 1, 16}));
  ASSERT_TRUE(in_memory) << in_memory.error().joined();
  EXPECT_TRUE(std::holds_alternative<Source::Memory>(in_memory->source->kind));
  EXPECT_EQ(in_memory->frames, 1500000u);
  EXPECT_EQ(in_memory->format, (Format{48000, 1, 16}));

  auto on_disk = Timeline::editor(
      dir.path(), testing::take_over("t002", "takes/L1/t002.wav", Format{48000, 1, 16}));
  ASSERT_TRUE(on_disk) << on_disk.error().joined();
  EXPECT_TRUE(std::holds_alternative<Source::Take>(on_disk->source->kind));
  EXPECT_EQ(on_disk->frames, 1500001u);
}

TEST(TimelineWindow, WholeRangeWithoutFadeOrGainIsTheSameTimeline) {
  const auto inner = Timeline::from(ramp(48000, 1, 1000));
  const auto same = Timeline::window(inner, 0, 1000, false, 1.0f);
  // Comparing the source pointers shows that no extra layer was added, so reads of an unchanged
  // window cost nothing more.
  EXPECT_EQ(same.source, inner.source);
  EXPECT_NE(Timeline::window(inner, 0, 1000, false, 0.5f).source, inner.source);
  // A start behind the end gives a length of 0 and not a wrapped unsigned difference.
  EXPECT_EQ(Timeline::window(inner, 700, 300, false, 1.0f).frames, 0u);
}

TEST(TimelineWindow, ReadsItsRangeOfTheInnerTimeline) {
  const auto inner = Timeline::from(ramp(48000, 2, 1000));
  const auto window = Timeline::window(inner, 100, 200, false, 2.0f);
  EXPECT_EQ(window.frames, 100u);
  auto part = window.read(0, 2);
  ASSERT_TRUE(part);
  ASSERT_EQ(part->samples.size(), 4u);
  EXPECT_FLOAT_EQ(part->samples[0], 0.4f);  // inner sample 200, doubled
  EXPECT_FLOAT_EQ(part->samples[3], 0.406f);
  // The range is checked by the inner timeline, not when the window is made.
  const auto beyond = Timeline::window(inner, 900, 1100, false, 1.0f);
  // The window is 200 frames long, so 0 to 150 fits it, but it maps to inner frames 900 to 1050 of
  // 1000.
  EXPECT_EQ(error_of(beyond.read(0, 150)), "Choose a range inside the recording");
}

// The checked points fit a gain of f / 240 at the start and (4999 - f) / 480 at the end, at most
// 1. Both samples of a frame get the same gain, so the stereo image does not shift.
TEST(TimelineWindow, FadesStartAndEndAtZero) {
  const auto inner = Timeline::from(make_clip(48000, 2, 32, 10000, [](uint64_t) { return 1.0f; }));
  const auto window = Timeline::window(inner, 1000, 6000, true, 1.0f);
  auto all = window.read(0, 5000);
  ASSERT_TRUE(all);
  const auto& s = all->samples;
  EXPECT_EQ(s[0], 0.0f);
  EXPECT_EQ(s[1], 0.0f);
  EXPECT_NEAR(s[2 * 120], 0.5f, 1e-6);  // halfway through the 240-frame fade-in
  EXPECT_EQ(s[2 * 240], 1.0f);
  EXPECT_EQ(s[2 * 2500], 1.0f);
  EXPECT_NEAR(s[2 * (4999 - 240)], 0.5f, 1e-6);  // halfway through the 480-frame fade-out
  EXPECT_EQ(s[2 * 4999], 0.0f);
  EXPECT_EQ(s[2 * 4999 + 1], 0.0f);
  // A part of the window is faded by where it lies in the whole window.
  auto tail = window.read(4998, 5000);
  ASSERT_TRUE(tail);
  // Frame 4998 is one step before the last: (4999 - 4998) / 480. Were the fade placed by the part
  // being read, reading in blocks would fade at every block edge.
  EXPECT_NEAR(tail->samples[0], 1.0f / 480, 1e-6);
  EXPECT_EQ(tail->samples[2], 0.0f);
}

TEST(FramesAs, ScalesWith128BitArithmeticRoundingDown) {
  const auto timeline = Timeline::from(make_clip(44100, 1, 32, 44100, [](uint64_t) { return 0; }));
  EXPECT_EQ(timeline.frames_as(48000).value_or(0), 48000u);
  EXPECT_EQ(timeline.frames_as(44100).value_or(0), 44100u);
  EXPECT_EQ(timeline.frames_as(22050).value_or(0), 22050u);
  EXPECT_EQ(timeline.frames_as(1).value_or(9), 1u);

  const auto huge = Timeline::window(timeline, 0, std::numeric_limits<uint64_t>::max(), false, 1);
  // Scaling up by 48000 / 44100 gives more frames than 64 bits can hold, so it fails. Halving the
  // rate succeeds, although the product before the division is also too large for 64 bits.
  EXPECT_FALSE(huge.frames_as(48000));
  EXPECT_EQ(huge.frames_as(22050).value_or(0), std::numeric_limits<uint64_t>::max() / 2);

  Timeline rateless = timeline;
  // The timeline's own rate is the divisor, so zero has to be refused.
  rateless.format.sample_rate = 0;
  EXPECT_FALSE(rateless.frames_as(48000));
}

TEST(TimelineConverted, ChangesFormatOrReturnsTheSameTimeline) {
  const auto inner = Timeline::from(ramp(48000, 2, 4800));
  EXPECT_EQ(Timeline::converted(inner, Format{48000, 2, 32})->source, inner.source);
  auto mono = Timeline::converted(inner, Format{44100, 1, 16});
  ASSERT_TRUE(mono);
  // 4800 * 44100 / 48000 = 4410 frames.
  EXPECT_EQ(mono->frames, 4410u);
  EXPECT_TRUE(std::holds_alternative<Source::Converted>(mono->source->kind));
  auto part = mono->read(0, 4410);
  ASSERT_TRUE(part) << part.error().joined();
  EXPECT_EQ(part->samples.size(), 4410u);
  EXPECT_EQ(part->bits, 16);

  const auto tiny = Timeline::from(ramp(48000, 1, 1));
  // One frame at 48000 Hz is a sixth of a frame at 8000 Hz, which rounds down to 0, so the
  // conversion is refused when it is made.
  EXPECT_EQ(error_of(Timeline::converted(tiny, Format{8000, 1, 16})),
            "Audio is too short to convert");
}

TEST(TimelineSharing, ThreadsReadOneTimelineAtOnce) {
  TempDir dir;
  write_wav(dir.path() / "takes/L1/t001.wav", ramp(48000, 1, 200000));
  auto take = testing::take_over("t001", "takes/L1/t001.wav", Format{48000, 1, 32});
  // The cut leaves out file frames 100000 to 150000, so each thread's read goes through two pieces
  // as well as the converter.
  take.edits = {Piece{false, "takes/L1/t001.wav", 0, 100000},
                Piece{false, "takes/L1/t001.wav", 150000, 200000}};
  auto timeline = Timeline::take(dir.path(), take);
  ASSERT_TRUE(timeline) << timeline.error().joined();
  const auto shared = Timeline::converted(*timeline, Format{44100, 2, 16}).value();
  const auto expected = shared.read(0, shared.frames).value().samples;
  std::vector<std::thread> readers;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    // Each thread copies the timeline, but the copies point to one source. Converter or file state
    // kept in that source would be mixed up between the threads and change their samples.
    readers.emplace_back([&, copy = shared] {
      auto samples = copy.read(0, copy.frames);
      // A failed read counts as a mismatch too. The counter is atomic because several threads may
      // raise it at once.
      if (!samples || samples->samples != expected) ++mismatches;
    });
  }
  // All threads must have ended before the count is final and before the locals they refer to go
  // away.
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace quorvel_audio::timeline
