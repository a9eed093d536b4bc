/*
 * Checks Clip::read on real files: what it returns for each supported format, which track and rate
 * it picks, and how it refuses what it cannot use. Most tests write a known clip as WAV into a
 * temporary directory, let sox or ffmpeg turn it into another format, read that back and compare
 * it with the known samples. Lossless formats must match sample by sample, while lossy ones are
 * first lined up with the source and then judged by their signal-to-error ratio. Others damage
 * bytes or write headers by hand, and the last test reads back what WavWriter produces.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/wav.hpp"
#include "test_support.hpp"

namespace quorvel_audio {
namespace {

using testing::read_bytes;
using testing::run_tool;
using testing::TempDir;
using testing::write_bytes;

// Builds the argument list without running it; callers pass it to run_tool. The fixed options keep
// ffmpeg from waiting on standard input or asking before it overwrites a file.
std::vector<std::string> ffmpeg(std::vector<std::string> args) {
  std::vector<std::string> argv = {"ffmpeg",    "-nostdin", "-hide_banner",
                                   "-loglevel", "error",    "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// One short stereo source every format is made from: 0.5 s at 48 kHz, 16 bits, two different
// sweeps at half scale, on the 16-bit grid so that lossless formats give it back exactly.
Clip source_clip() {
  Clip clip = testing::sweep_clip(48000, 16, 24000, {{200.0, 2000.0}, {3000.0, 500.0}}, 0.5);
  // Rounds each sample to a multiple of 1/32768. Without this, the first 16-bit file would already
  // differ from the clip in memory, and a comparison with zero tolerance could not hold. The
  // result is the same on each call, so tests can simply call again to get the expected samples.
  for (float& s : clip.samples) s = static_cast<float>(quantize_sample(s, 16)) / 32768.0f;
  return clip;
}

// With a lag of 2, decoded frame 12 holds what was source frame 10: the decoded audio starts late.
struct Alignment {
  long lag = 0;  // decoded frame = source frame + lag
  double snr_db = 0;
};

// The lag within ±max_lag frames that makes the decoded audio closest to the source, and the
// signal-to-error ratio there, over the middle of the source.
Alignment align(const Clip& decoded, const Clip& source, long max_lag) {
  // Signed counts, because a frame number plus a negative lag can fall below zero.
  const long frames = static_cast<long>(source.frames());
  const long channels = source.channels;
  // Leaves out a tenth at each end, where codecs fade in or pad: of 24000 frames, 2400 to 21599
  // are compared.
  const long from = frames / 10;
  const long to = frames - frames / 10;
  Alignment best;
  double best_error = std::numeric_limits<double>::infinity();
  // The compared stretch of the source is the same for each lag, so its energy is summed once.
  double signal = 0;
  for (long f = from; f < to; ++f) {
    for (long c = 0; c < channels; ++c) signal += std::pow(source.samples[f * channels + c], 2);
  }
  for (long lag = -max_lag; lag <= max_lag; ++lag) {
    double error = 0;
    // Errors only add up, so a lag that has reached the best error so far cannot win and is given
    // up early.
    for (long f = from; f < to && error < best_error; ++f) {
      const long g = f + lag;
      for (long c = 0; c < channels; ++c) {
        // Frames outside the decoded audio count as silence, so a shift past either end costs
        // error instead of reading out of bounds. Both clips are indexed with the source's channel
        // count and must agree on it.
        const double d = g >= 0 && g < static_cast<long>(decoded.frames())
                             ? decoded.samples[g * channels + c]
                             : 0.0;
        error += std::pow(d - source.samples[f * channels + c], 2);
      }
    }
    // Strictly smaller, so a lag given up early is never taken, and among equal lags the first one
    // tried stays.
    if (error < best_error) {
      best_error = error;
      best.lag = lag;
    }
  }
  // A perfect match has an error of zero; the tiny lower bound keeps the ratio finite. A result of
  // 20 dB means the error has a hundredth of the signal's energy.
  best.snr_db = 10 * std::log10(signal / std::max(best_error, 1e-30));
  return best;
}

// One format to decode: how to make the file from the source WAV, what the clip must state and how
// far its samples may stray. A null command means that the source WAV itself is read.
struct FormatCase {
  const char* name;
  const char* file;
  // Arguments that turn "in" (the source WAV) into "out"; the first names the tool.
  std::vector<std::string> (*command)(const std::string& in, const std::string& out);
  uint16_t bits;
  float max_error;    // lossless and PCM formats: largest sample difference at lag 0
  double min_snr_db;  // lossy formats (max_error < 0): after the best alignment
  long max_lag;       // frames the lossy decode may be shifted by
};

// A negative max_error sends a case to the alignment check instead of the sample-by-sample one.
constexpr float kLossy = -1;

const FormatCase kFormats[] = {
    {"wav16", "s16.wav", nullptr, 16, 0, 0, 0},
    {"wav24", "s24.wav",
     [](const std::string& in, const std::string& out) {
       // Widening 16-bit samples to 24 bits loses nothing, so no error is allowed.
       return std::vector<std::string>{"sox", in, "-b", "24", out};
     },
     24, 0, 0, 0},
    {"wav_unsigned8", "u8.wav",
     [](const std::string& in, const std::string& out) {
       // -D turns dithering off, so what remains is the rounding to 8 bits. One step of 8-bit
       // audio is 1/128, which is the error allowed.
       return std::vector<std::string>{"sox", in, "-D", "-b", "8", "-e", "unsigned-integer", out};
     },
     8, 1.0f / 128, 0, 0},
    {"wav_float", "f32.wav",
     [](const std::string& in, const std::string& out) {
       // A 32-bit float holds each 16-bit sample exactly, so this must match without error as
       // well.
       return std::vector<std::string>{"sox", in, "-e", "floating-point", "-b", "32", out};
     },
     32, 0, 0, 0},
    // Doubles: a clip states 32 bits for any float source, the one float width a WAV file of
    // ours holds.
    {"wav_double", "f64.wav",
     [](const std::string& in, const std::string& out) {
       return std::vector<std::string>{"sox", in, "-e", "floating-point", "-b", "64", out};
     },
     32, 0, 0, 0},
    {"aiff", "s16.aiff",
     [](const std::string& in, const std::string& out) {
       return std::vector<std::string>{"sox", in, out};
     },
     16, 0, 0, 0},
    {"caf_pcm", "s16.caf",
     [](const std::string& in, const std::string& out) {
       // Stores the samples with the high byte first, so a decoder that mixed up the byte order
       // would fail this case.
       return ffmpeg({"-i", in, "-c:a", "pcm_s16be", out});
     },
     16, 0, 0, 0},
    {"caf_adpcm", "ima.caf",
     [](const std::string& in, const std::string& out) {
       // A lossy codec inside the container that also holds plain PCM above. As with the other
       // lossy cases, the clip states 32 bits whatever the coded size.
       return ffmpeg({"-i", in, "-c:a", "adpcm_ima_qt", out});
     },
     32, kLossy, 20, 2},
    {"flac16", "s16.flac",
     [](const std::string& in, const std::string& out) {
       return std::vector<std::string>{"sox", in, out};
     },
     16, 0, 0, 0},
    {"flac24", "s24.flac",
     [](const std::string& in, const std::string& out) {
       return std::vector<std::string>{"sox", in, "-b", "24", out};
     },
     24, 0, 0, 0},
    {"mp3", "lame.mp3",
     [](const std::string& in, const std::string& out) {
       return ffmpeg({"-i", in, "-c:a", "libmp3lame", "-b:a", "192k", out});
     },
     32, kLossy, 20, 2},
    {"m4a_aac", "aac.m4a",
     [](const std::string& in, const std::string& out) {
       return ffmpeg({"-i", in, "-c:a", "aac", "-b:a", "192k", out});
     },
     32, kLossy, 20, 2},
    {"m4a_alac", "alac.m4a",
     [](const std::string& in, const std::string& out) {
       // Shares its container with the AAC case but is lossless, so the codec and not the file
       // extension has to decide the stated width.
       return ffmpeg({"-i", in, "-c:a", "alac", out});
     },
     16, 0, 0, 0},
    {"adts_aac", "raw.aac",
     [](const std::string& in, const std::string& out) {
       // The same encoder settings as for the M4A file, so the wider lag comes from the bare
       // stream alone.
       return ffmpeg({"-i", in, "-c:a", "aac", "-b:a", "192k", out});
     },
     32, kLossy, 20, 2048},  // no container to say how many priming frames to drop
    {"ogg_vorbis", "vorbis.ogg",
     [](const std::string& in, const std::string& out) {
       return ffmpeg({"-i", in, "-c:a", "libvorbis", "-q:a", "6", out});
     },
     32, kLossy, 20, 2},
    {"ogg_opus", "opus.opus",
     [](const std::string& in, const std::string& out) {
       // Opus works at 48 kHz, the rate of the source, so no rate conversion blurs the comparison.
       return ffmpeg({"-i", in, "-c:a", "libopus", "-b:a", "160k", out});
     },
     32, kLossy, 20, 2},
    {"matroska_flac", "flac.mka",
     [](const std::string& in, const std::string& out) {
       return ffmpeg({"-i", in, "-c:a", "flac", out});
     },
     16, 0, 0, 0},
    {"webm_opus", "opus.webm",
     [](const std::string& in, const std::string& out) {
       return ffmpeg({"-i", in, "-c:a", "libopus", "-b:a", "160k", out});
     },
     32, kLossy, 20, 2},
};

class DecodeFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecodeFormat, GivesTheSourceSamples) {
  const FormatCase& c = GetParam();
  TempDir dir;
  const Clip source = source_clip();
  const auto in = dir / "s16.wav";
  testing::write_clip(in, source);
  const auto out = dir / c.file;
  // Without a command, out is the WAV just written, which works because that case names the same
  // file, s16.wav.
  if (c.command) {
    ASSERT_TRUE(run_tool(c.command(in.string(), out.string()), dir));
  }

  auto clip = Clip::read(out);
  ASSERT_TRUE(clip) << clip.error().joined();
  EXPECT_EQ(clip->sample_rate, 48000u);
  EXPECT_EQ(clip->channels, 2);
  EXPECT_EQ(clip->bits, c.bits);
  if (c.max_error >= 0) {
    // The counts must agree before the loop, which indexes both clips by the source's size.
    ASSERT_EQ(clip->frames(), source.frames());
    float worst = 0;
    for (size_t i = 0; i < source.samples.size(); ++i) {
      worst = std::max(worst, std::fabs(clip->samples[i] - source.samples[i]));
    }
    EXPECT_LE(worst, c.max_error);
  } else {
    // Signed arithmetic, since the decoded clip may be shorter or longer. Codecs work in blocks
    // and may pad the last one, so up to 2048 frames are allowed on top of the lag.
    const long difference = static_cast<long>(clip->frames()) - static_cast<long>(source.frames());
    EXPECT_LE(std::labs(difference), c.max_lag + 2048) << "frames " << clip->frames();
    const Alignment a = align(*clip, source, c.max_lag);
    EXPECT_LE(std::labs(a.lag), c.max_lag);
    EXPECT_GE(a.snr_db, c.min_snr_db) << "lag " << a.lag;
  }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, DecodeFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeTrack, TakesTheDefaultAudioTrackElseTheFirst) {
  TempDir dir;
  const auto stereo = dir / "stereo.wav";
  const auto mono = dir / "mono.wav";
  testing::write_clip(stereo, source_clip());
  testing::write_clip(mono, testing::sine_clip(48000, 16, 4800, {1000.0}, 0.5));

  const auto second_default = dir / "second.mka";
  // The flags of both tracks are spelled out, so the test does not depend on what ffmpeg would
  // mark as default by itself. The tracks differ in channels and length, which shows which one was
  // read.
  ASSERT_TRUE(run_tool(ffmpeg({"-i", stereo.string(), "-i", mono.string(), "-map", "0:a", "-map",
                               "1:a", "-c:a", "flac", "-disposition:a:0", "0", "-disposition:a:1",
                               "default", second_default.string()}),
                       dir));
  auto clip = Clip::read(second_default);
  ASSERT_TRUE(clip) << clip.error().joined();
  EXPECT_EQ(clip->channels, 1);
  EXPECT_EQ(clip->frames(), 4800u);

  const auto none_default = dir / "none.mka";
  ASSERT_TRUE(run_tool(
      ffmpeg({"-i", stereo.string(), "-i", mono.string(), "-map", "0:a", "-map", "1:a", "-c:a",
              "flac", "-disposition:a:0", "0", "-disposition:a:1", "0", none_default.string()}),
      dir));
  clip = Clip::read(none_default);
  ASSERT_TRUE(clip) << clip.error().joined();
  // With no track marked, the first one wins: the stereo source with its 24000 frames.
  EXPECT_EQ(clip->channels, 2);
  EXPECT_EQ(clip->frames(), 24000u);
}

TEST(DecodeTrack, VideoBeforeTheAudioIsPassedOver) {
  TempDir dir;
  const auto audio = dir / "a.wav";
  testing::write_clip(audio, source_clip());
  const auto movie = dir / "movie.mkv";
  // The mapping puts the video first, so taking the first stream without looking at its type would
  // fail.
  ASSERT_TRUE(run_tool(
      ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=16x16:d=0.5", "-i", audio.string(), "-map",
              "0:v", "-map", "1:a", "-c:v", "ffv1", "-c:a", "flac", movie.string()}),
      dir));
  auto clip = Clip::read(movie);
  ASSERT_TRUE(clip) << clip.error().joined();
  EXPECT_EQ(clip->frames(), 24000u);

  const auto silent_movie = dir / "silent.mkv";
  // A readable file that holds no audio gets a message of its own, not the general read error.
  ASSERT_TRUE(run_tool(ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=16x16:d=0.5", "-c:v", "ffv1",
                               silent_movie.string()}),
                       dir));
  auto none = Clip::read(silent_movie);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "No audio track");
}

TEST(DecodeRate, TheLastBufferDecidesTheRate) {
  TempDir dir;
  const auto source = dir / "s.wav";
  testing::write_clip(source, source_clip());
  const auto low = dir / "low.mp3";
  const auto high = dir / "high.mp3";
  // Leaving out the Xing frame and the ID3 tag makes each file a bare run of MP3 frames, so
  // joining the bytes gives one stream whose rate changes halfway.
  ASSERT_TRUE(run_tool(ffmpeg({"-i", source.string(), "-ar", "44100", "-c:a", "libmp3lame",
                               "-write_xing", "0", "-id3v2_version", "0", low.string()}),
                       dir));
  ASSERT_TRUE(run_tool(ffmpeg({"-i", source.string(), "-ar", "48000", "-c:a", "libmp3lame",
                               "-write_xing", "0", "-id3v2_version", "0", high.string()}),
                       dir));
  auto joined = read_bytes(low);
  const auto tail = read_bytes(high);
  joined.insert(joined.end(), tail.begin(), tail.end());
  const auto both = dir / "both.mp3";
  write_bytes(both, joined);

  auto clip = Clip::read(both);
  ASSERT_TRUE(clip) << clip.error().joined();
  EXPECT_EQ(clip->sample_rate, 48000u);
  EXPECT_EQ(clip->bits, 32);
  // Half a second is 22050 frames at 44100 Hz or 24000 at 48000 Hz. Either part alone stays far
  // below this bound, while both together pass it.
  EXPECT_GT(clip->frames(), 44100u);  // both halves are in it
}

TEST(DecodeSamples, NonFiniteOrMissingSamplesAreRefused) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<float> samples;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const Case& c :
       {Case{"nan", {0.1f, nan, 0.2f, 0.3f}}, Case{"inf", {0.1f, 0.2f, -inf}}, Case{"empty", {}}}) {
    const auto path = dir / (std::string(c.name) + ".wav");
    // 32-bit files hold floats, so NaN and infinity survive the writing and reach the decoder. One
    // such sample is enough to refuse the whole file, and a valid file without samples is refused
    // the same way.
    auto writer = WavWriter::create(path, 48000, 1, 32);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(write_samples(*writer, 32, c.samples));
    ASSERT_TRUE(writer->finalize());
    auto clip = Clip::read(path);
    ASSERT_FALSE(clip) << c.name;
    EXPECT_EQ(clip.error().text(), "No usable samples") << c.name;
  }
}

// The 16-bit stereo source as our writer stores it, with `extra` bytes of a sample beyond the
// last whole frame and the header's sizes counting them, as a cut-off copy of a longer file has.
std::filesystem::path with_partial_frame(const TempDir& dir, size_t extra) {
  const auto path = dir / ("partial" + std::to_string(extra) + ".wav");
  testing::write_clip(path, source_clip());
  auto bytes = read_bytes(path);
  // The filler bytes would decode to a loud sample near full scale, so a partial frame that
  // slipped through would be noticed.
  bytes.resize(bytes.size() + extra, 0x7f);
  // WAV sizes are stored with the lowest byte first.
  const auto put_le32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  // The RIFF size leaves out the 8 bytes of its own tag and size field. With 3 extra bytes the
  // file has 44 + 96000 + 3 = 96047 bytes, so the fields say 96039 here and 96003 below.
  put_le32(4, static_cast<uint32_t>(bytes.size() - 8));    // RIFF
  put_le32(40, static_cast<uint32_t>(bytes.size() - 44));  // data, after a 44-byte header
  write_bytes(path, bytes);
  return path;
}

TEST(DecodeSamples, AWavEndingInsideAFrameGivesEveryWholeFrame) {
  TempDir dir;
  const Clip source = source_clip();
  // Half a sample, and one whole sample of a two-sample frame.
  for (const size_t extra : {1u, 2u, 3u}) {
    auto clip = Clip::read(with_partial_frame(dir, extra));
    ASSERT_TRUE(clip) << extra << ": " << clip.error().joined();
    EXPECT_EQ(clip->channels, 2) << extra;
    // Compares the whole vector, so a surplus sample at the end fails as surely as a wrong one.
    EXPECT_EQ(clip->samples, source.samples) << extra;
  }
}

TEST(DecodeRate, RatesBelowAThousandHertzAreRefused) {
  TempDir dir;
  // 999 and 1000 sit on either side of the limit. The tone is an eighth of the rate, so it fits
  // even into a file of 1 Hz.
  for (const uint32_t rate : {1u, 999u, 1000u}) {
    const auto path = dir / ("r" + std::to_string(rate) + ".wav");
    testing::write_clip(path, testing::sine_clip(rate, 16, 2000, {rate / 8.0}, 0.5));
    auto clip = Clip::read(path);
    if (rate < 1000) {
      ASSERT_FALSE(clip) << rate;
      EXPECT_EQ(clip.error().text(), "Unsupported audio settings") << clip.error().joined();
    } else {
      ASSERT_TRUE(clip) << clip.error().joined();
      EXPECT_EQ(clip->sample_rate, rate);
    }
  }
}

TEST(DecodeErrors, BadFilesGiveClearErrors) {
  TempDir dir;
  const auto source = dir / "s.wav";
  testing::write_clip(source, source_clip());
  const auto flac = dir / "whole.flac";
  ASSERT_TRUE(run_tool({"sox", source.string(), flac.string()}, dir));
  auto flac_bytes = read_bytes(flac);
  // The marker, the block header and the 34 bytes of stream information take 42 bytes, so 30
  // leaves a file that is recognisable as FLAC but lacks its basic data.
  flac_bytes.resize(30);  // inside the stream information block
  write_bytes(dir / "cut.flac", flac_bytes);
  write_bytes(dir / "empty.mp3", {});
  write_bytes(dir / "notes.wav", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
  std::vector<uint8_t> noise(5000);
  // A fixed formula instead of random numbers, so a failure can be repeated.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 7919) >> 3);
  write_bytes(dir / "noise.ogg", noise);
  std::filesystem::create_directory(dir / "folder.wav");

  for (const char* name : {"cut.flac", "empty.mp3", "notes.wav", "noise.ogg", "folder.wav"}) {
    auto clip = Clip::read(dir / name);
    ASSERT_FALSE(clip) << name;
    EXPECT_EQ(clip.error().text(), "Cannot read audio from " + (dir / name).string())
        << name << ": " << clip.error().joined();
    // The outer message names the path; at least one more entry must say what went wrong
    // underneath.
    EXPECT_GE(clip.error().chain.size(), 2u) << name;
  }
  auto missing = Clip::read(dir / "absent.wav");
  ASSERT_FALSE(missing);
  // A file that cannot be opened is marked as an I/O error, which callers can tell apart from bad
  // content.
  EXPECT_TRUE(missing.error().io);
}

TEST(DecodeSafety, PlaylistsAndScriptsNamingOtherFilesAreRefused) {
  TempDir dir;
  const auto source = dir / "s.wav";
  testing::write_clip(source, source_clip());
  // The path inside is real and its audio is readable, so the refusal can come only from the
  // playlist format and not from a missing file.
  const std::string playlist =
      "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.5,\n" + source.string() +
      "\n#EXT-X-ENDLIST\n";
  write_bytes(dir / "list.m3u8", std::vector<uint8_t>(playlist.begin(), playlist.end()));
  const std::string script = "ffconcat version 1.0\nfile '" + source.string() + "'\n";
  write_bytes(dir / "script.ffconcat", std::vector<uint8_t>(script.begin(), script.end()));
  for (const char* name : {"list.m3u8", "script.ffconcat"}) {
    auto clip = Clip::read(dir / name);
    ASSERT_FALSE(clip) << name;
    EXPECT_NE(clip.error().joined().find("Unsupported audio format"), std::string::npos)
        << clip.error().joined();
  }
  // A name that looks like a protocol is only a file name.
  auto url = Clip::read("concat:" + source.string() + "|" + source.string());
  // Had the name been taken as a protocol, both copies of the source would have been read. As a
  // plain name it leads to no file, hence the I/O error.
  ASSERT_FALSE(url);
  EXPECT_TRUE(url.error().io);
}

TEST(DecodeSafety, NothingReachesStandardOutputOrError) {
  TempDir dir;
  const auto source = dir / "s.wav";
  testing::write_clip(source, source_clip());
  const auto mp3 = dir / "s.mp3";
  ASSERT_TRUE(run_tool(ffmpeg({"-i", source.string(), "-c:a", "libmp3lame", mp3.string()}), dir));
  auto bytes = read_bytes(mp3);
  // The first third stays intact, so the decoder gets going and meets the damage midway, where it
  // would be inclined to print warnings.
  for (size_t i = bytes.size() / 3; i < bytes.size() / 2; ++i) bytes[i] = 0xFF;  // broken frames
  write_bytes(dir / "broken.mp3", bytes);

  const auto captured = dir / "captured.txt";
  const int sink = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(sink, 0);
  // Text still buffered from earlier would otherwise be written into the capture file and look
  // like output of the decoder.
  fflush(stdout);
  fflush(stderr);
  // Descriptors 1 and 2 are redirected, not just the C streams, so output that a library writes
  // directly is caught too. No assertion stands between here and the restoring calls, because an
  // early return would leave the test program without its output.
  const int saved_out = ::dup(1);
  const int saved_err = ::dup(2);
  ::dup2(sink, 1);
  ::dup2(sink, 2);
  auto clip = Clip::read(dir / "broken.mp3");
  auto garbage = Clip::read(dir / "s.wav.missing");
  // Flushes again before the descriptors are put back, so that text buffered during the two reads
  // still lands in the file.
  fflush(stdout);
  fflush(stderr);
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  ::close(sink);
  // Checked after the restoring, so that the report of a failure goes to the real output.
  EXPECT_TRUE(read_bytes(captured).empty())
      << std::string(read_bytes(captured).begin(), read_bytes(captured).end());
}

}  // namespace
}  // namespace quorvel_audio

namespace quorvel_audio {
namespace {

TEST(DecodeOurWav, EveryWriterFormatReadsBackThroughTheDecoder) {
  // The decoder is an independent reader of the files our writer makes.
  TempDir dir;
  struct Case {
    uint16_t channels;
    uint16_t bits;
    uint16_t decoded_bits;  // the decoder states the width a sample occupies
  };
  // A 20-bit sample is stored in 3 bytes, so the decoder states 24 bits for it; the other widths
  // fill their bytes and come back unchanged.
  for (Case c : {Case{1, 8, 8}, Case{1, 16, 16}, Case{2, 16, 16}, Case{3, 16, 16}, Case{1, 20, 24},
                 Case{2, 24, 24}, Case{1, 32, 32}, Case{4, 32, 32}}) {
    Clip clip;
    clip.sample_rate = 44100;
    clip.channels = c.channels;
    clip.bits = c.bits;
    clip.samples.resize(3000 * c.channels);
    for (size_t i = 0; i < clip.samples.size(); ++i) {
      // Values every width from 8 bits up holds exactly.
      clip.samples[i] = static_cast<float>(static_cast<int>(i % 251) - 125) / 128.0f;
    }
    const auto path =
        dir / ("ours" + std::to_string(c.channels) + "x" + std::to_string(c.bits) + ".wav");
    testing::write_clip(path, clip);
    auto decoded = Clip::read(path);
    ASSERT_TRUE(decoded) << decoded.error().joined();
    EXPECT_EQ(decoded->channels, c.channels);
    EXPECT_EQ(decoded->sample_rate, 44100u);
    EXPECT_EQ(decoded->bits, c.decoded_bits) << c.channels << "x" << c.bits;
    // Equality without tolerance is possible because no sample needed rounding in any of the
    // widths.
    EXPECT_EQ(decoded->samples, clip.samples) << c.channels << "x" << c.bits;
  }
}

}  // namespace
}  // namespace quorvel_audio
