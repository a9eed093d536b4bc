/*
 * Tests splitting a two-host recording into one mono WAV file per host. Audio comes in either as a
 * stereo file through HostPair::open or as two timelines with their own clocks and offsets, and
 * both kinds of pair go to HostPair::prepare; some tests drive write_clocked and Destination
 * directly. A successful result owns its files on disk, so samples are read back while it is still
 * held, and replacing it with an error removes them. Refused and cancelled runs must leave no host
 * file in the project.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <regex>

#include <gtest/gtest.h>

#include "quorvel/audio/split.hpp"
#include "split_fixtures.hpp"

namespace quorvel_audio::split {
namespace {

using testing::EpisodeProject;
using testing::make_clip;
using testing::read_samples;
using testing::sine;
using testing::sine_at;
using testing::write_wav;

// Distinct values per host that 24 bits hold exactly.
float host_value(uint64_t frame, uint16_t channel) {
  // The remainder becomes signed before 1000 is taken off, as unsigned arithmetic would wrap below
  // zero. Frame 0 gives -1000/2048 for channel 0 and -997/2048 for channel 1, so swapped hosts
  // show at once.
  return static_cast<float>(static_cast<int64_t>((frame * 7 + channel * 3) % 2001) - 1000) /
         2048.0f;
}

// Builds a pair by the two-track route, leaving the stereo part unset. Index 0 of each array
// belongs to the first host: clocks hold the frame count its audio must come out at, offsets the
// silent frames before it.
HostPair tracks(Timeline first, Timeline second, std::array<uint64_t, 2> clocks,
                std::array<uint64_t, 2> offsets) {
  HostPair pair;
  pair.audio = HostPair::Tracks{{std::move(first), std::move(second)}, clocks, offsets};
  return pair;
}

// Each test gets a project folder of its own. Results held in a test body are destroyed before
// this member, so their files go before the folder is removed.
class Prepare : public ::testing::Test {
 protected:
  EpisodeProject project;
};

TEST_F(Prepare, StereoFileSplitsIntoTwoHostFiles) {
  const uint64_t frames = 131072 + 1000;  // two blocks
  write_wav(project / "import.wav", make_clip(48000, 2, 24, frames, host_value));
  auto pair = HostPair::open(project / "import.wav");
  ASSERT_TRUE(pair) << pair.error().joined();
  EXPECT_TRUE(pair->sources.empty());
  EXPECT_EQ(pair->dropped, (std::array<uint64_t, 2>{0, 0}));

  Progress progress;
  auto files = HostPair::prepare(std::move(*pair), project.store, "ep_001", &progress);
  ASSERT_TRUE(files) << files.error().joined();
  EXPECT_EQ(progress.percent.load(), 100u);
  EXPECT_EQ(files->episode, "ep_001");
  EXPECT_EQ(files->tracks, (std::array<std::string, 2>{"ep_001_a", "ep_001_b"}));
  EXPECT_EQ(files->format, (Format{48000, 1, 24}));
  for (uint16_t host = 0; host < 2; ++host) {
    const auto& file = files->files[host];
    EXPECT_EQ(file.file.path().parent_path(), project / ".quorvel");
    EXPECT_TRUE(
        std::regex_match(file.file.path().filename().string(), std::regex("host-[a-z0-9]{6}")))
        << file.file.path();
    EXPECT_EQ(file.frames, frames);
    // 7 and 2001 share no factor, so any 2001 frames in a row run through every value, and both
    // hosts reach the full 1000/2048.
    EXPECT_FLOAT_EQ(file.peak, 1000.0f / 2048.0f);
    WavHeader header;
    const auto samples = read_samples(file.file.path(), &header);
    EXPECT_EQ(header.channels, 1);
    EXPECT_EQ(header.bits, 24);
    EXPECT_EQ(header.sample_rate, 48000u);
    ASSERT_EQ(samples.size(), frames);
    for (uint64_t f = 0; f < frames; ++f) ASSERT_EQ(samples[f], host_value(f, host)) << f;
  }
  EXPECT_EQ(project.host_files().size(), 2u);
  // Assigning an error destroys the held result, and its two files must disappear with it.
  files = quorvel_core::fail("dropped");
  EXPECT_TRUE(project.host_files().empty());
}

TEST_F(Prepare, StereoAtAnotherRateIsReadAtTheProjectRate) {
  write_wav(project / "import.wav", make_clip(44100, 2, 16, 44100, host_value));
  auto pair = HostPair::open(project / "import.wav");
  ASSERT_TRUE(pair);
  auto files = HostPair::prepare(std::move(*pair), project.store, "ep_001");
  ASSERT_TRUE(files) << files.error().joined();
  // 44100 frames at 44100 Hz last one second, which is 48000 frames at the project's rate.
  EXPECT_EQ(files->files[0].frames, 48000u);
  EXPECT_EQ(files->files[1].frames, 48000u);
}

TEST_F(Prepare, OpenRefusesAudioThatIsNotTwoChannel) {
  write_wav(project / "mono.wav", make_clip(48000, 1, 16, 100, host_value));
  auto pair = HostPair::open(project / "mono.wav");
  ASSERT_FALSE(pair);
  EXPECT_EQ(pair.error().text(), kNotStereoMessage);
}

// The later host starts 960 frames in; its 479479 frames of a slightly fast clock become 479000,
// then silence fills both files to 480000.
TEST_F(Prepare, TwoTracksAreAlignedAndClockCorrected) {
  const double hertz = 440.0;
  Clip first = make_clip(48000, 1, 24, 480000, host_value);
  // A sine has a known value between frames too, which the check of the resampled host below
  // relies on.
  const Clip second_clip = sine(48000, 479479, hertz, 0.5);
  auto pair =
      tracks(Timeline::from(first), Timeline::from(second_clip), {480000, 479000}, {0, 960});
  Progress progress;
  auto files = HostPair::prepare(std::move(pair), project.store, "ep_001", &progress);
  ASSERT_TRUE(files) << files.error().joined();
  EXPECT_EQ(progress.percent.load(), 100u);
  EXPECT_EQ(files->format, (Format{48000, 1, 24}));

  const auto a = read_samples(files->files[0].file.path());
  const auto b = read_samples(files->files[1].file.path());
  ASSERT_EQ(a.size(), 480000u);
  ASSERT_EQ(b.size(), 480000u);
  EXPECT_EQ(files->files[1].frames, 480000u);
  // The first host's clock equals its own length, so its samples must come through untouched, not
  // merely close.
  for (uint64_t f = 0; f < 480000; ++f) ASSERT_EQ(a[f], first.samples[f]) << f;
  for (uint64_t f = 0; f < 960; ++f) ASSERT_EQ(b[f], 0.0f) << f;
  // The second host's audio ends at 960 + 479000 = 479960, leaving 40 frames of silence.
  for (uint64_t f = 479960; f < 480000; ++f) ASSERT_EQ(b[f], 0.0f) << f;

  // Output m of the host's audio stands for input position (m + delay) x n / clock - 64.
  const double step = 479479.0 / 479000.0;
  // Whole-number division drops the fraction: 64 x 479000 / 479479 is about 63.94, so delay is 63.
  // With a step of 1.001, output 1000 then stands for input position 1063 x 1.001 - 64 = 1000.063.
  const uint64_t delay = 64 * 479000ull / 479479;
  double worst = 0.0;
  // Leaves out 1000 frames at either end, where the filter mixes in the silence around the clip,
  // and samples every seventh frame in between.
  for (uint64_t m = 1000; m < 478000; m += 7) {
    const double position = static_cast<double>(m + delay) * step - 64.0;
    worst = std::max(worst, std::fabs(b[960 + m] - sine_at(position, hertz, 48000, 0.5)));
  }
  EXPECT_LT(worst, 1e-3);
}

TEST_F(Prepare, EqualClockCopiesSampleForSample) {
  const Clip host = make_clip(48000, 1, 24, 3000, host_value);
  write_wav(project / "host.wav", host);
  auto timeline = Timeline::file(project / "host.wav");
  ASSERT_TRUE(timeline);
  auto to = Destination::create(project.root(), Format{48000, 1, 24});
  ASSERT_TRUE(to);
  ASSERT_TRUE(write_clocked(*timeline, 3000, *to));
  auto done = Destination::finish(std::move(*to));
  ASSERT_TRUE(done);
  EXPECT_EQ(read_samples(done->file.path()), host.samples);
}

TEST_F(Prepare, ClockedWritesGiveExactlyTheClock) {
  struct Case {
    // Covers small stretches and shrinks, lengths just past the 131072-frame block, an equal
    // clock, and extremes such as 10 frames squeezed into 1.
    uint64_t frames, clock;
  } cases[] = {{1000, 1010}, {1000, 990}, {131077, 131200}, {140000, 139000},
               {4096, 4096}, {1, 3},      {10, 1},          {5000, 20000}};
  for (const auto& c : cases) {
    const Timeline timeline = Timeline::from(sine(48000, c.frames, 300.0, 0.25));
    // A new destination for each case, because its frame count adds up over everything written to
    // it.
    auto to = Destination::create(project.root(), Format{48000, 1, 32});
    ASSERT_TRUE(to);
    uint64_t blocks = 0;
    ASSERT_TRUE(write_clocked(timeline, c.clock, *to, [&]() -> Status {
      ++blocks;
      return {};
    }));
    EXPECT_EQ(to->frames, c.clock) << c.frames << " -> " << c.clock;
    EXPECT_GE(blocks, 1u);
  }
}

TEST_F(Prepare, ClockedWriteErrors) {
  auto to = Destination::create(project.root(), Format{48000, 1, 32});
  ASSERT_TRUE(to);
  auto zero = write_clocked(Timeline::from(sine(48000, 100, 300.0, 0.25)), 0, *to);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().text(), "Invalid clock correction ratio");

  // The clock equals the frame count here, so only the channel count can cause the refusal.
  auto stereo = write_clocked(Timeline::from(make_clip(48000, 2, 32, 100, host_value)), 100, *to);
  ASSERT_FALSE(stereo);
  EXPECT_EQ(stereo.error().text(), "Choose a single input channel per host");

  // An error from the callback must end the write and come back with its text unchanged.
  auto stopped = write_clocked(Timeline::from(sine(48000, 100, 300.0, 0.25)), 120, *to,
                               []() -> Status { return quorvel_core::fail("stop here"); });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().text(), "stop here");
}

TEST_F(Prepare, DestinationCountsFramesAndPeak) {
  auto to = Destination::create(project.root(), Format{48000, 1, 16});
  ASSERT_TRUE(to);
  // The NaN still counts as a frame but is stored as silence and leaves the peak alone; the peak
  // is a magnitude, so -0.5 gives 0.5.
  for (float v : {0.25f, -0.5f, std::nanf(""), 0.125f}) ASSERT_TRUE(to->sample(v));
  EXPECT_EQ(to->frames, 4u);
  EXPECT_EQ(to->peak, 0.5f);
  // Taken now, since the destination is moved from on the next line.
  const auto path = to->file.path();
  auto done = Destination::finish(std::move(*to));
  ASSERT_TRUE(done) << done.error().joined();
  EXPECT_EQ(read_samples(path), (std::vector<float>{0.25f, -0.5f, 0.0f, 0.125f}));
  done = quorvel_core::fail("dropped");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Prepare, RefusalsLeaveNoFilesBehind) {
  // A 24-bit stereo timeline one frame longer than a 24-bit mono WAV file holds; its source is
  // never read, as the length is refused first.
  Timeline too_long = Timeline::from(make_clip(48000, 2, 24, 1, host_value));
  // At 3 bytes a frame this is 4294967169 bytes, still under 2^32, so the limit has to be tighter
  // than the bare 32-bit range.
  too_long.frames = 1431655723;
  Timeline empty = Timeline::from(make_clip(48000, 2, 24, 0, host_value));
  const Timeline host = Timeline::from(sine(48000, 1000, 300.0, 0.25));
  const uint64_t max = std::numeric_limits<uint64_t>::max();

  struct Case {
    const char* name;
    std::function<HostPair()> pair;
    std::string episode;
    std::string message;
  } cases[] = {
      {"too long",
       [&] {
         return HostPair{{}, {}, HostPair::Stereo{too_long}};
       },
       "ep_001", kWavSizeLimitMessage},
      {"empty",
       [&] {
         return HostPair{{}, {}, HostPair::Stereo{empty}};
       },
       "ep_001", kNoSyncMessage},
      {"no episode",
       [&] {
         // The timeline is empty as well, so this message shows that the episode is looked up
         // before the length is judged.
         return HostPair{{}, {}, HostPair::Stereo{empty}};
       },
       "ep_404", kNoEpisodeMessage},
      {"tracks too long",
       [&] {
         return tracks(host, host, {1000, 1000}, {0, 1431655722});
       },
       "ep_001", kWavSizeLimitMessage},
      {"offset overflows",
       [&] {
         // The largest clock plus an offset of 1 would wrap to 0 and look like an empty pair; it
         // must count as too long instead.
         return tracks(host, host, {1000, max}, {0, 1});
       },
       "ep_001", kWavSizeLimitMessage},
      {"no frames",
       [&] {
         return tracks(Timeline::from(Clip{}), Timeline::from(Clip{}), {0, 0}, {0, 0});
       },
       "ep_001", kNoSyncMessage},
      {"clock 0",
       [&] {
         // Both hosts end at frame 1000 (0 + 1000 and 1000 + 0), so the pair is not empty and the
         // zero clock itself has to be refused.
         return tracks(host, host, {0, 1000}, {1000, 0});
       },
       "ep_001", "Invalid clock correction ratio"},
  };
  for (auto& c : cases) {
    auto files = HostPair::prepare(c.pair(), project.store, c.episode);
    ASSERT_FALSE(files) << c.name;
    EXPECT_EQ(files.error().text(), c.message) << c.name;
    EXPECT_TRUE(project.host_files().empty()) << c.name;
  }
}

TEST_F(Prepare, CancelledSplitStopsAndRemovesItsFiles) {
  write_wav(project / "import.wav", make_clip(48000, 2, 24, 1000, host_value));
  auto pair = HostPair::open(project / "import.wav");
  ASSERT_TRUE(pair);
  Progress progress;
  // Set before the call, so the outcome does not depend on timing between threads.
  progress.cancelled = true;
  auto files = HostPair::prepare(std::move(*pair), project.store, "ep_001", &progress);
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().text(), kCancelledMessage);
  EXPECT_TRUE(project.host_files().empty());
}

}  // namespace
}  // namespace quorvel_audio::split
