/*
 * Encodes short signals to WAV and MP3 and checks the results by reading them back as raw bytes,
 * decoded clips and tags. An Output is created for a target, takes blocks of interleaved samples
 * through push, and is closed by finish, which hands over a temporary file and its digest. Moving
 * that file to the target is left to the caller, who must then release it. An output or finished
 * file that is dropped before that removes its temporary file, and several tests count files to
 * prove it.
 */
#include <commentsframe.h>
#include <gtest/gtest.h>
#include <id3v2tag.h>
#include <mpegfile.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/encoder.hpp"
#include "quorvel/core/fd.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/leftovers.hpp"
#include "quorvel/core/records.hpp"

namespace {

namespace fs = std::filesystem;
using quorvel_audio::export_::Settings;
using namespace quorvel_audio::export_::encoder;

// Gives each test its own temporary folder, so that counting the files under `root_` sees only
// what that test made.
class EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string, and afterwards
    // `pattern` holds the real path.
    std::string pattern = (fs::temp_directory_path() / "quorvel-encode-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // The fields used here come back in the MP3 tags. The é checks that text beyond ASCII survives.
  static quorvel_core::Line line() {
    quorvel_core::Line l;
    l.id = "intro_01";
    l.text = "Welcome to the café.";
    l.character = "Ann";
    l.chapter = "ch1";
    return l;
  }

  // Files left in a folder, recursively (folders not counted).
  size_t files_under(const fs::path& folder) const {
    // Hidden files count too, which matters because the encoder's temporary names start with a
    // dot.
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) ++count;
    }
    return count;
  }

  // Samples are interleaved, with the same value in every channel: frame f, channel c is at f *
  // channels + c. The peak of 0.5 stays well clear of clipping.
  static std::vector<float> sine(uint32_t rate, uint16_t channels, uint64_t frames) {
    std::vector<float> samples;
    for (uint64_t f = 0; f < frames; ++f) {
      const float v = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * f / rate));
      for (uint16_t c = 0; c < channels; ++c) samples.push_back(v);
    }
    return samples;
  }

  // Encodes `frames` of a sine in blocks and publishes the file at `relative` under the root.
  quorvel_core::Result<fs::path> encode(const std::string& extension, const Settings& settings,
                                        uint64_t frames, const std::string& relative) {
    const fs::path target = root_ / relative;
    const Audio audio{settings.sample_rate, settings.channels, settings.bit_depth, frames};
    auto output = Output::create(extension, relative, target, line(), settings, audio);
    if (!output) return quorvel_core::fail(output.error());
    const auto samples = sine(settings.sample_rate, settings.channels, frames);
    // The block size is counted in frames and multiplied by the channels, so a block can't end in
    // the middle of a frame. The last block takes whatever is left.
    const size_t block = 131072u * settings.channels;
    for (size_t at = 0; at < samples.size(); at += block) {
      const size_t n = std::min(block, samples.size() - at);
      if (auto pushed =
              output->push({{samples.data() + at, n}, settings.channels, settings.bit_depth});
          !pushed) {
        return quorvel_core::fail(pushed.error());
      }
    }
    auto finished = output->finish();
    if (!finished) return quorvel_core::fail(finished.error());
    EXPECT_EQ(finished->target, target);
    EXPECT_EQ(finished->relative, relative);
    EXPECT_FALSE(fs::exists(target));  // publishing is someone else's job
    auto bytes = quorvel_core::read_file(finished->temporary.path());
    EXPECT_TRUE(bytes);
    if (bytes) {
      EXPECT_EQ(finished->sha256, quorvel_core::hash(*bytes));
    }
    // Rename first, then release: if the rename throws, the temporary file is still owned and gets
    // removed. After release its owner no longer deletes anything.
    fs::rename(finished->temporary.path(), target);
    finished->temporary.release();
    return target;
  }

  fs::path root_;
};

// The factor is 32768 and the fraction is cut off towards zero: 0.99999 gives 32767.67 and becomes
// 32767, while -0.00001 gives -0.33 and becomes 0. 1.0 would give 32768, one more than an int16_t
// holds, so it is clamped. NaN becomes silence.
TEST(Mp3Sample, ScalesClampsAndTruncates) {
  struct Case {
    float in;
    int16_t out;
  };
  const std::vector<Case> cases = {
      {1.0f, 32767},
      {-1.0f, -32768},
      {0.99999f, 32767},
      {0.5f, 16384},
      {-0.5f, -16384},
      {2.0f, 32767},
      {-7.0f, -32768},
      {-0.00001f, 0},
      {0.00004f, 1},
      {-0.00004f, -1},
      {0.0f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 32767},
      {-std::numeric_limits<float>::infinity(), -32768},
  };
  for (const auto& c : cases) EXPECT_EQ(mp3_sample(c.in), c.out) << c.in;
}

TEST_F(EncoderTest, WavBytesAndDigest) {
  Settings settings;
  settings.bit_depth = 16;
  const fs::path target = root_ / "out" / "deeper" / "a.wav";
  // Neither "out" nor "deeper" exists yet, so create has to make the whole path for its temporary
  // file.
  auto output = Output::create("wav", "deeper/a.wav", target, line(), settings, {48000, 1, 16, 4});
  ASSERT_TRUE(output) << output.error().joined();
  // Hidden, beside its target, in the folder just made.
  const fs::path temporary = output->temporary_path();
  EXPECT_EQ(temporary.parent_path(), target.parent_path());
  EXPECT_EQ(temporary.filename().string().front(), '.');
  const std::vector<float> samples = {0.0f, 0.5f, -1.0f, 1.0f};
  ASSERT_TRUE(output->push({samples, 1, 16}));
  auto finished = output->finish();
  ASSERT_TRUE(finished) << finished.error().joined();

  auto bytes = quorvel_core::read_file(finished->temporary.path()).value();
  // A header of 44 bytes, then 4 mono frames of 2 bytes each.
  ASSERT_EQ(bytes.size(), 44u + 8u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  // The length is given because the data contains zero bytes, which would end a plain C string.
  // Low bytes come first: 0.5 is 0x4000, -1.0 is 0x8000 and 1.0 is clamped to 0x7fff.
  const std::string data("\x00\x00\x00\x40\x00\x80\xff\x7f", 8);
  EXPECT_EQ(bytes.substr(44), data);
  EXPECT_EQ(finished->sha256, quorvel_core::hash(bytes));

  // The digest is that of the published file.
  fs::rename(finished->temporary.path(), target);
  finished->temporary.release();
  EXPECT_EQ(quorvel_core::hash(quorvel_core::read_file(target).value()), finished->sha256);
}

TEST_F(EncoderTest, WavDecodesInEveryDepth) {
  for (uint16_t bits : {16, 24, 32}) {
    Settings settings;
    settings.bit_depth = bits;
    settings.channels = 2;
    settings.sample_rate = 44100;
    const std::string name = "w" + std::to_string(bits) + ".wav";
    auto target = encode("wav", settings, 50000, name);
    ASSERT_TRUE(target) << target.error().joined();
    auto clip = quorvel_audio::Clip::read(*target);
    ASSERT_TRUE(clip) << clip.error().joined();
    EXPECT_EQ(clip->sample_rate, 44100u);
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->frames(), 50000u);
    const auto expected = sine(44100, 2, 50000);
    // Index 2001 in stereo is frame 1000, second channel, so swapped or shifted channels would
    // show as well. The tolerance of 1e-4 is about three steps of 16-bit audio.
    EXPECT_NEAR(clip->samples[2001], expected[2001], 1e-4) << bits;
  }
}

TEST_F(EncoderTest, WavSizeLimit) {
  Settings settings;
  const fs::path target = root_ / "big.wav";
  // Two channels of 24 bits take 6 bytes per frame, so this is 4,294,967,166 bytes of sound, just
  // under the 4 GiB that WAV's 32-bit sizes can express. One frame more is refused from the
  // announced length alone, with no sample pushed.
  auto largest =
      Output::create("wav", "big.wav", target, line(), settings, {48000, 2, 24, 715827861});
  EXPECT_TRUE(largest) << largest.error().joined();
  largest = Output::create("wav", "big.wav", target, line(), settings, {48000, 2, 24, 715827862});
  ASSERT_FALSE(largest);
  EXPECT_EQ(largest.error().text(), "Recording exceeds WAV size limits. Export shorter sections.");
  // Assigning the refused result destroyed the first output, and its temporary file went with it.
  EXPECT_EQ(files_under(root_), 0u);
}

TEST_F(EncoderTest, NothingIsLeftBehind) {
  Settings settings;
  {
    auto output =
        Output::create("wav", "a.wav", root_ / "a.wav", line(), settings, {48000, 1, 24, 10});
    ASSERT_TRUE(output);
    const std::vector<float> samples(10, 0.25f);
    ASSERT_TRUE(output->push({samples, 1, 24}));
    EXPECT_EQ(files_under(root_), 1u);
    // A block of another layout fails the output; it cannot be finished afterwards.
    EXPECT_FALSE(output->push({samples, 2, 24}));
    // The failure sticks: a finish after a bad block must not deliver a file that lacks part of
    // the sound. Leaving the scope then removes the temporary file.
    EXPECT_FALSE(output->finish());
  }
  {
    settings.format = "mp3";
    auto output =
        Output::create("mp3", "a.mp3", root_ / "a.mp3", line(), settings, {48000, 1, 24, 10});
    ASSERT_TRUE(output);
  }
  {
    // A finished file that is never published goes too.
    auto output =
        Output::create("wav", "b.wav", root_ / "b.wav", line(), settings, {48000, 1, 24, 0});
    ASSERT_TRUE(output);
    auto finished = output->finish();
    ASSERT_TRUE(finished);
    // The finished result now owns the file, so it is still there until this scope ends.
    EXPECT_EQ(files_under(root_), 1u);
  }
  EXPECT_EQ(files_under(root_), 0u);

  // A bare file name has no parent folder in which the temporary file could be placed.
  auto bare = Output::create("wav", "a.wav", "a.wav", line(), settings, {48000, 1, 24, 0});
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().text(), "Choose an export folder");
}

// An export sweeping the folder for leftovers runs beside other exports staging there: a staging
// file it sees just created, before its writer holds it, must not be lost to that writer.
TEST_F(EncoderTest, StagingFilesSurviveASweepRunningBeside) {
  std::atomic<bool> done{false};
  std::thread sweeper([&] {
    while (!done.load()) {
      (void)quorvel_core::sweep_leftovers(root_, quorvel_core::export_staging_name,
                                          quorvel_core::Liveness::file_claimed);
    }
  });
  int lost = 0;
  // The gap between creating a file and claiming it is short, so many rounds are needed to give
  // the sweep a chance to land in it. The file of each round is removed as the round ends.
  for (int i = 0; i < 3000; ++i) {
    auto file = TempFile::create(root_);
    ASSERT_TRUE(file) << file.error().joined();
    // With an error code, a missing file is counted as lost instead of throwing.
    std::error_code error;
    if (!fs::is_regular_file(file->path(), error)) ++lost;
  }
  // The sweeper loops until it sees this flag, so it must be set before join().
  done = true;
  sweeper.join();
  EXPECT_EQ(lost, 0);
}

TEST_F(EncoderTest, Mp3DecodesToTheRightLength) {
  // Without `vbr` the file has the constant rate `kbps`. With it, the quality level rules and
  // `kbps` is ignored.
  struct Case {
    const char* name;
    uint32_t rate;
    uint16_t channels;
    uint32_t kbps;
    std::optional<uint64_t> vbr;
  };
  const std::vector<Case> cases = {
      {"cbr192-mono", 48000, 1, 192, std::nullopt},
      {"cbr320-stereo", 44100, 2, 320, std::nullopt},
      {"v2-stereo", 48000, 2, 192, 2},
      {"v0-ignores-bitrate", 44100, 1, 100, 0},
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.format = "mp3";
    settings.sample_rate = c.rate;
    settings.channels = c.channels;
    settings.bitrate_kbps = c.kbps;
    settings.vbr = c.vbr;
    // Three seconds at 44100 Hz are 132300 frames, just over the block of 131072, so even the
    // lower rate needs two pushes.
    const uint64_t frames = c.rate * 3;  // more than one pushed block
    auto target = encode("mp3", settings, frames, std::string(c.name) + ".mp3");
    ASSERT_TRUE(target) << c.name << ": " << target.error().joined();
    auto clip = quorvel_audio::Clip::read(*target);
    ASSERT_TRUE(clip) << c.name << ": " << clip.error().joined();
    EXPECT_EQ(clip->sample_rate, c.rate) << c.name;
    EXPECT_EQ(clip->channels, c.channels) << c.name;
    // An MP3 holds whole frames of 1152 samples, so the decoded length may differ by up to one of
    // them.
    EXPECT_NEAR(static_cast<double>(clip->frames()), static_cast<double>(frames), 1152.0) << c.name;
    if (!c.vbr) {
      // For example, 192 kbps is 24000 bytes a second, so 72000 bytes for three seconds, give or
      // take 3600. A variable rate has no such fixed size and is not checked.
      const double expected_bytes = c.kbps * 1000.0 / 8 * 3;
      EXPECT_NEAR(static_cast<double>(fs::file_size(*target)), expected_bytes,
                  expected_bytes * 0.05)
          << c.name;
    }
    // The tone survives: the decoded level is near the encoded one.
    double energy = 0;
    for (float s : clip->samples) energy += static_cast<double>(s) * s;
    // The root mean square of a sine is its peak divided by the square root of two, here about
    // 0.354.
    EXPECT_NEAR(std::sqrt(energy / clip->samples.size()), 0.5 / std::sqrt(2.0), 0.02) << c.name;
  }
}

TEST_F(EncoderTest, Mp3RefusesUnsupportedRates) {
  struct Case {
    uint32_t kbps;
    std::optional<uint64_t> vbr;
    const char* message;
  };
  // The first case has a bitrate that works elsewhere in these tests, so its refusal must come
  // from the quality level 5.
  const std::vector<Case> cases = {
      {192, 5, "Audio MP3 encoding error: Use V0–V4"},
      {224, std::nullopt, "Audio MP3 encoding error: Invalid MP3 bitrate"},
      {0, std::nullopt, "Audio MP3 encoding error: Invalid MP3 bitrate"},
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.bitrate_kbps = c.kbps;
    settings.vbr = c.vbr;
    auto output =
        Output::create("mp3", "a.mp3", root_ / "a.mp3", line(), settings, {48000, 1, 24, 0});
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().joined(), c.message);
  }
  // A refused setting must not leave a temporary file behind.
  EXPECT_EQ(files_under(root_), 0u);
}

TEST_F(EncoderTest, Mp3TagsReadBack) {
  Settings settings;
  settings.format = "mp3";
  auto target = encode("mp3", settings, 4800, "tagged.mp3");
  ASSERT_TRUE(target) << target.error().joined();
  {
    TagLib::MPEG::File file(target->c_str());
    ASSERT_TRUE(file.isValid());
    ASSERT_TRUE(file.hasID3v2Tag());
    auto* tag = file.ID3v2Tag();
    EXPECT_EQ(tag->header()->majorVersion(), 4u);
    const auto& frames = tag->frameListMap();
    // The list is checked first, because front() on an empty one is not allowed.
    ASSERT_FALSE(frames["TIT2"].isEmpty());
    EXPECT_EQ(frames["TIT2"].front()->toString().to8Bit(true), "intro_01");
    EXPECT_EQ(frames["TPE1"].front()->toString().to8Bit(true), "Ann");
    EXPECT_EQ(frames["TALB"].front()->toString().to8Bit(true), "ch1");
    ASSERT_EQ(frames["COMM"].size(), 1u);
    // The base frame type offers only the text. The language and description need the cast to the
    // comment frame.
    auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frames["COMM"].front());
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->language(), TagLib::ByteVector("eng"));
    EXPECT_TRUE(comment->description().isEmpty());
    EXPECT_EQ(comment->text().to8Bit(true), "Welcome to the café.");
  }
  // The tag does not disturb decoding.
  auto clip = quorvel_audio::Clip::read(*target);
  ASSERT_TRUE(clip) << clip.error().joined();
  EXPECT_NEAR(static_cast<double>(clip->frames()), 4800.0, 1152.0);

  // Without `id3`, and in WAV files, there is no tag at all.
  settings.id3 = false;
  auto plain = encode("mp3", settings, 4800, "plain.mp3");
  ASSERT_TRUE(plain);
  // An ID3v2 tag sits at the very start of the file and begins with these three letters, so their
  // absence there shows that no tag was written.
  EXPECT_NE(quorvel_core::read_file(*plain).value().substr(0, 3), "ID3");
  settings.id3 = true;
  auto wav = encode("wav", settings, 4800, "plain.wav");
  ASSERT_TRUE(wav);
  EXPECT_EQ(quorvel_core::read_file(*wav).value().substr(0, 4), "RIFF");
}

TEST_F(EncoderTest, Mp3LineWithoutCharacterOrChapter) {
  Settings settings;
  quorvel_core::Line bare;
  bare.id = "x";
  auto output = Output::create("mp3", "x.mp3", root_ / "x.mp3", bare, settings, {48000, 1, 24, 0});
  ASSERT_TRUE(output) << output.error().joined();
  // Finishing without a single push must still give a valid file, and the line's empty fields must
  // not keep the tag from being written. The title comes from the line's id.
  auto finished = output->finish();
  ASSERT_TRUE(finished) << finished.error().joined();
  TagLib::MPEG::File file(finished->temporary.path().c_str());
  ASSERT_TRUE(file.hasID3v2Tag());
  EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), "x");
}

}  // namespace
