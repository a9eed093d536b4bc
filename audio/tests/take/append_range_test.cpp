/*
 * Checks how a clip grows when a range of frames from a WAV file is appended to it. The tests
 * write their source into a temporary project folder, call append_range on a destination clip
 * whose rate and channels decide the form of the new samples, then compare the result. Range ends
 * are counted in frames at the destination's rate. An end past the source is refused with the
 * destination unchanged, while an error met during reading keeps the frames appended before it.
 */
#include <unistd.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "take_fixtures.hpp"

namespace quorvel_audio {
namespace {

using take_testing::make_clip;
using take_testing::ramp;
using take_testing::write_wav;

class AppendRange : public ::testing::Test {
 protected:
  std::filesystem::path file(const std::string& name) { return project.root() / name; }
  take_testing::TempProject project;
};

TEST_F(AppendRange, ReadsExactFramesOfAMatchingWav) {
  const Clip source = ramp(1000, 2);
  write_wav(file("a.wav"), source);
  Clip destination = make_clip({9, 9}, 2);  // keeps what it had
  ASSERT_TRUE(destination.append_range(file("a.wav"), 100, 103, false));
  // The end frame is exclusive: 100 to 103 is three frames, and with two channels these are
  // samples 200 to 205, placed after the two nines.
  const std::vector<float> expected = {9,
                                       9,
                                       source.samples[200],
                                       source.samples[201],
                                       source.samples[202],
                                       source.samples[203],
                                       source.samples[204],
                                       source.samples[205]};
  EXPECT_EQ(destination.samples, expected);
}

TEST_F(AppendRange, ScalesIntegerSamples) {
  // These values are whole steps of 1/32768, for example 0.5 is 16384, so the 16-bit round trip is
  // exact and plain equality can be used.
  write_wav(file("a.wav"), make_clip({0.5f, -1.0f, 0.25f}, 1, 48000, 16));
  Clip destination = make_clip({});
  ASSERT_TRUE(destination.append_range(file("a.wav"), 0, 3, false));
  EXPECT_EQ(destination.samples, (std::vector<float>{0.5f, -1.0f, 0.25f}));
}

TEST_F(AppendRange, MutedRangeIsSilenceButNeedsTheFile) {
  write_wav(file("a.wav"), ramp(100));
  Clip destination = make_clip({});
  ASSERT_TRUE(destination.append_range(file("a.wav"), 10, 60, true));
  EXPECT_EQ(destination.samples, std::vector<float>(50, 0.0f));

  // The file has 100 frames, so end 101 is refused even though a muted range needs no sample from
  // it.
  auto past = destination.append_range(file("a.wav"), 10, 101, true);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().text(), "Edit extends past source audio");
  EXPECT_FALSE(destination.append_range(file("missing.wav"), 0, 1, true));
  EXPECT_EQ(destination.samples.size(), 50u);
}

TEST_F(AppendRange, EmptyOrReversedRangeAppendsNothing) {
  write_wav(file("a.wav"), ramp(100));
  Clip destination = make_clip({});
  ASSERT_TRUE(destination.append_range(file("a.wav"), 40, 40, false));
  // A reversed range succeeds like an empty one, so its length must not be taken as an unsigned 40
  // - 60.
  ASSERT_TRUE(destination.append_range(file("a.wav"), 60, 40, false));
  EXPECT_TRUE(destination.samples.empty());
}

TEST_F(AppendRange, RefusesAnEndPastTheSourceAndKeepsTheDestination) {
  write_wav(file("a.wav"), ramp(100));
  Clip destination = make_clip({1, 2});
  auto result = destination.append_range(file("a.wav"), 0, 101, false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Edit extends past source audio");
  EXPECT_EQ(destination.samples, (std::vector<float>{1, 2}));
}

TEST_F(AppendRange, CutFileKeepsWhatWasRead) {
  write_wav(file("a.wav"), ramp(100));
  // The header (68 bytes for float) still promises 100 frames; the file holds 60.
  ASSERT_EQ(::truncate(file("a.wav").c_str(), 68 + 60 * 4), 0);
  Clip destination = make_clip({});
  // The range starts inside the 60 frames that remain, so frames 50 to 59 are read before the data
  // runs out, and those ten stay in the clip.
  auto result = destination.append_range(file("a.wav"), 50, 100, false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Source audio ended unexpectedly");
  EXPECT_EQ(destination.samples.size(), 10u);
}

TEST_F(AppendRange, NonFiniteFloatSampleStopsTheRead) {
  auto source = ramp(10);
  source.samples[6] = std::numeric_limits<float>::quiet_NaN();
  write_wav(file("a.wav"), source);
  Clip destination = make_clip({});
  auto result = destination.append_range(file("a.wav"), 2, 10, false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Invalid audio sample");
  EXPECT_EQ(destination.samples.size(), 4u);  // frames 2..5
}

TEST_F(AppendRange, ConvertsAnotherFormat) {
  // Mono 24 kHz into a stereo 48 kHz clip: decoded, resampled and duplicated.
  write_wav(file("a.wav"), make_clip(std::vector<float>(2400, 0.25f), 1, 24000, 16));
  // The destination's 48 kHz sets the unit of the range: frames 1000 to 3000 come from source
  // frames 500 to 1500, and 2000 stereo frames make 4000 samples.
  Clip destination = make_clip({}, 2, 48000, 24);
  ASSERT_TRUE(destination.append_range(file("a.wav"), 1000, 3000, false));
  ASSERT_EQ(destination.samples.size(), 4000u);
  EXPECT_NEAR(destination.samples[2000], 0.25f, 1e-3f);
  EXPECT_EQ(destination.samples[2000], destination.samples[2001]);

  // The 2400 source frames last 4800 frames at 48 kHz, so 4800 is the highest end allowed and 4801
  // is one too far.
  auto past = destination.append_range(file("a.wav"), 0, 4801, false);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().text(), "Edit extends past source audio");
  ASSERT_TRUE(destination.append_range(file("a.wav"), 0, 4800, true));
  EXPECT_EQ(destination.samples.size(), 4000u + 9600u);
}

}  // namespace
}  // namespace quorvel_audio
