/*
 * Checks that converting a source straight into a file descriptor gives, byte for byte, the WAV
 * file got by decoding it whole, converting it and writing it out. `in_memory` makes the reference
 * and `streamed` the result under test, each into a path of its own. Both return frames and peak
 * or an error, so the tests compare the numbers and the files for sources that convert, and the
 * error text for those that are refused.
 */
#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/conversion.hpp"
#include "quorvel/audio/wav.hpp"
#include "test_support.hpp"

namespace quorvel_audio {
namespace {

using testing::read_bytes;
using testing::run_tool;
using testing::TempDir;

struct Target {
  uint32_t rate;
  uint16_t channels;
  uint16_t bits;
};

std::string describe(const Target& t) {
  return std::to_string(t.rate) + "/" + std::to_string(t.channels) + "/" + std::to_string(t.bits);
}

// What the in-memory clip gives: the file decoded whole, converted, written with our writer.
Result<Streamed> in_memory(const std::filesystem::path& source, const Target& t,
                           const std::filesystem::path& out) {
  auto clip = Clip::read(source);
  // Runs only when the read succeeded, so the check below covers both steps and passes on the
  // message of whichever failed first.
  if (clip) clip = Clip::convert(std::move(*clip), t.rate, t.channels, t.bits);
  if (!clip) return quorvel_core::fail(std::move(clip.error()));
  auto writer = WavWriter::create(out, t.rate, t.channels, t.bits);
  if (!writer) return quorvel_core::fail(std::move(writer.error()));
  if (auto written = write_samples(*writer, t.bits, clip->samples); !written) {
    return quorvel_core::fail(std::move(written.error()));
  }
  if (auto finished = writer->finalize(); !finished) {
    return quorvel_core::fail(std::move(finished.error()));
  }
  // The peak comes from the converted floats, not from values rounded to the target's bits, so the
  // streamed peak has to match before rounding too.
  return Streamed{clip->frames(), peak_of(clip->samples)};
}

Result<Streamed> streamed(const std::filesystem::path& source, const Target& t,
                          const std::filesystem::path& out) {
  // O_EXCL makes the open fail on a path that exists, so each call needs a fresh name for its
  // output.
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // An ASSERT here would not compile, since it returns nothing from a function that has a result
  // to give.
  EXPECT_GE(fd, 0);
  // The descriptor stays this function's to close, on success and on failure alike, and it is
  // closed before the test reads the file back.
  auto written = write_converted(source, t.rate, t.channels, t.bits, fd);
  ::close(fd);
  return written;
}

// ffmpeg applies options to the file named after them, so `args` stand between the input and `out`
// to describe the output.
std::vector<std::string> ffmpeg(const std::string& in, std::vector<std::string> args,
                                const std::string& out) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel",
                                   "error",  "-y",       "-i",           in};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(out);
  return argv;
}

// Every kind of source and target gives the very file the in-memory clip gives: long enough for
// many decoded buffers and converter calls, with mix-downs, up-mixes and both directions of rate.
TEST(WriteConverted, GivesTheFileTheInMemoryClipGives) {
  TempDir dir;
  const auto wav = dir / "source.wav";
  testing::write_clip(
      wav, testing::sweep_clip(44100, 16, 2 * 44100, {{200.0, 2000.0}, {3000.0, 500.0}}, 0.5));
  struct Source {
    const char* name;
    std::vector<std::string> args;
  };
  // The sources have one, two or three channels and rates from 22050 to 96000. Where no rate or
  // channel option is given the source keeps 44100 stereo, so stereo.flac to 44100/2/16 needs
  // neither a new rate nor a mix.
  const Source sources[] = {
      {"stereo.flac", {"-c:a", "flac"}},
      {"stereo.mp3", {"-c:a", "libmp3lame"}},
      {"mono8.wav", {"-ac", "1", "-ar", "22050", "-c:a", "pcm_u8"}},
      {"three.flac", {"-ac", "3", "-ar", "32000", "-sample_fmt", "s32", "-c:a", "flac"}},
      {"float.wav", {"-ar", "96000", "-c:a", "pcm_f32le"}},
      {"mono24.wav", {"-ac", "1", "-ar", "48000", "-c:a", "pcm_s24le"}},
  };
  // Two MP3s of different rates one after the other: the last buffer's rate is the clip's, so
  // this one is converted in memory.
  const auto low = dir / "low.mp3";
  const auto high = dir / "high.mp3";
  // Without the Xing frame and the ID3v2 tag, the joined file is plain MPEG audio from one part to
  // the next, with no frame count that covers the first part alone.
  ASSERT_TRUE(
      run_tool(ffmpeg(wav.string(), {"-ar", "32000", "-write_xing", "0", "-id3v2_version", "0"},
                      low.string()),
               dir));
  // No rate is given here, so this part keeps the 44100 of the WAV and differs from the 32000
  // before it.
  ASSERT_TRUE(run_tool(
      ffmpeg(wav.string(), {"-write_xing", "0", "-id3v2_version", "0"}, high.string()), dir));
  auto joined = read_bytes(low);
  const auto tail = read_bytes(high);
  joined.insert(joined.end(), tail.begin(), tail.end());
  testing::write_bytes(dir / "two-rates.mp3", joined);

  std::vector<std::string> names = {"two-rates.mp3"};
  for (const Source& s : sources) {
    ASSERT_TRUE(run_tool(ffmpeg(wav.string(), s.args, (dir / s.name).string()), dir)) << s.name;
    names.push_back(s.name);
  }
  const Target targets[] = {{48000, 1, 24}, {44100, 2, 16}, {96000, 1, 32}, {22050, 3, 8}};
  for (const std::string& name : names) {
    for (const Target& t : targets) {
      const std::string what = name + " to " + describe(t);
      // The stem joins its parts with dashes because the slashes `describe` puts in would name
      // directories. Target and source together make it unique, as in 48000-1-24-stereo.flac,
      // which the exclusive open in `streamed` relies on.
      const std::string stem = std::to_string(t.rate) + "-" + std::to_string(t.channels) + "-" +
                               std::to_string(t.bits) + "-" + name;
      const auto expected_path = dir / ("expected-" + stem + ".wav");
      const auto got_path = dir / ("got-" + stem + ".wav");
      auto expected = in_memory(dir / name, t, expected_path);
      ASSERT_TRUE(expected) << what << ": " << expected.error().joined();
      auto got = streamed(dir / name, t, got_path);
      ASSERT_TRUE(got) << what << ": " << got.error().joined();
      EXPECT_EQ(got->frames, expected->frames) << what;
      EXPECT_EQ(got->peak, expected->peak) << what;
      // Comparing inside EXPECT_TRUE keeps the bytes of both files out of the failure message.
      EXPECT_TRUE(read_bytes(got_path) == read_bytes(expected_path)) << what;
    }
  }
}

// A file the in-memory clip refuses is refused with the same message.
TEST(WriteConverted, RefusesWhatTheInMemoryClipRefuses) {
  TempDir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto float_wav = [&](const char* name, const std::vector<float>& samples) {
    const auto path = dir / name;
    auto writer = WavWriter::create(path, 44100, 1, 32);
    EXPECT_TRUE(writer && write_samples(*writer, 32, samples) && writer->finalize());
    return path;
  };
  // The only bad sample is the last of 20000, so a check that looked at the first buffer alone
  // would miss it.
  std::vector<float> late_nan(20000, 0.25f);
  late_nan.back() = nan;
  const auto text = dir / "notes.txt";
  testing::write_bytes(text, std::vector<uint8_t>(4000, 'a'));
  struct Case {
    const char* name;
    std::filesystem::path source;
    Target target;
  };
  // The last two sources are good audio, and only the zero in the target can get them refused.
  const Case cases[] = {
      {"nan after many samples", float_wav("late.wav", late_nan), {48000, 1, 24}},
      {"no samples", float_wav("empty.wav", {}), {48000, 1, 24}},
      {"not audio", text, {48000, 1, 24}},
      {"missing file", dir / "missing.flac", {48000, 1, 24}},
      {"no channels", float_wav("ok.wav", {0.5f, 0.25f}), {48000, 0, 24}},
      {"no rate", float_wav("ok2.wav", {0.5f, 0.25f}), {0, 1, 24}},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto expected = in_memory(c.source, c.target, dir / ("expected" + std::to_string(n) + ".wav"));
    auto got = streamed(c.source, c.target, dir / ("got" + std::to_string(n) + ".wav"));
    // The number, not the case's name, keeps the output paths apart, and it moves on before an
    // assertion can end the test.
    ++n;
    ASSERT_FALSE(expected) << c.name;
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().joined(), expected.error().joined()) << c.name;
  }
}

}  // namespace
}  // namespace quorvel_audio
