/*
 * Pins down what WavWriter puts on disk: the exact header bytes, when its sizes are updated, how
 * samples are rounded and stored, and how much a file may hold. Samples go in through write_sample
 * or write_samples, wait in a buffer, and reach the file when that fills or on flush or finalize.
 * The tests therefore read the file back with plain byte access, not with WavReader, so a mistake
 * shared by reader and writer cannot hide. After finalize the writer takes no more samples.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "quorvel/audio/wav.hpp"
#include "test_support.hpp"

namespace quorvel_audio {
namespace {

using testing::read_bytes;
using testing::TempDir;

// Builds an expected header piece by piece. Each method appends and returns the same object, so
// calls chain in file order, and reading .data at the end of the chain copies the bytes out before
// the temporary object dies.
struct Bytes {
  std::vector<uint8_t> data;
  Bytes& text(const char* t) {
    // strlen leaves out the terminating zero, so "RIFF" adds exactly four bytes.
    data.insert(data.end(), t, t + std::strlen(t));
    return *this;
  }
  Bytes& u16(uint16_t v) {
    // Lowest byte first, so 0xFFFE is stored as FE FF.
    for (int i = 0; i < 2; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& u32(uint32_t v) {
    // Shifts rather than copies memory, so the order does not depend on the host: 48000 is 0xBB80
    // and becomes 80 BB 00 00.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& raw(std::initializer_list<uint8_t> b) {
    data.insert(data.end(), b);
    return *this;
  }
};

// The min keeps the copy in bounds when the file is shorter than n. The comparison then fails on
// length instead of reading past the end.
std::vector<uint8_t> head_of(const std::vector<uint8_t>& file, size_t n) {
  return std::vector<uint8_t>(file.begin(),
                              file.begin() + static_cast<long>(std::min(n, file.size())));
}

// --- header layout ---

struct HeaderCase {
  const char* name;
  uint32_t rate;
  uint16_t channels;
  uint16_t bits;
  // Counts frames, not samples; the test multiplies by the channels.
  uint32_t frames;
  // Holds the header only, up to and including the data size. The sample bytes are not compared.
  std::vector<uint8_t> expected;
};

// The numbers follow from each other. The RIFF size is the whole file less 8 bytes, so 36 or 60
// plus the data. Bytes per second are the rate times the frame size, as in 44100 * 8 = 352800 for
// stereo float. The extensible form adds 22 bytes after the common fields, with a channel mask of
// 0x4 for one channel, 0x3 for two and 0x7 for three.
std::vector<HeaderCase> header_cases() {
  std::vector<HeaderCase> cases;
  // 16-bit mono: 44-byte PCM header. 10 frames = 20 data bytes.
  cases.push_back({"pcm16_mono", 48000, 1, 16, 10,
                   Bytes{}
                       .text("RIFF")
                       .u32(36 + 20)
                       .text("WAVE")
                       .text("fmt ")
                       .u32(16)
                       .u16(1)
                       .u16(1)
                       .u32(48000)
                       .u32(96000)
                       .u16(2)
                       .u16(16)
                       .text("data")
                       .u32(20)
                       .data});
  // 8-bit stereo: still the PCM header.
  cases.push_back({"pcm8_stereo", 22050, 2, 8, 3,
                   Bytes{}
                       .text("RIFF")
                       .u32(36 + 6)
                       .text("WAVE")
                       .text("fmt ")
                       .u32(16)
                       .u16(1)
                       .u16(2)
                       .u32(22050)
                       .u32(44100)
                       .u16(2)
                       .u16(8)
                       .text("data")
                       .u32(6)
                       .data});
  // 24-bit mono: 68-byte extensible header with the PCM sub-format.
  cases.push_back({"pcm24_mono", 48000, 1, 24, 4,
                   Bytes{}
                       .text("RIFF")
                       .u32(60 + 12)
                       .text("WAVE")
                       .text("fmt ")
                       .u32(40)
                       .u16(0xFFFE)
                       .u16(1)
                       .u32(48000)
                       .u32(144000)
                       .u16(3)
                       .u16(24)
                       .u16(22)
                       .u16(24)
                       .u32(0x4)
                       .raw({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                             0x00, 0x38, 0x9B, 0x71})
                       .text("data")
                       .u32(12)
                       .data});
  // 32-bit stereo: extensible with the IEEE-float sub-format.
  cases.push_back({"float32_stereo", 44100, 2, 32, 5,
                   Bytes{}
                       .text("RIFF")
                       .u32(60 + 40)
                       .text("WAVE")
                       .text("fmt ")
                       .u32(40)
                       .u16(0xFFFE)
                       .u16(2)
                       .u32(44100)
                       .u32(352800)
                       .u16(8)
                       .u16(32)
                       .u16(22)
                       .u16(32)
                       .u32(0x3)
                       .raw({0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                             0x00, 0x38, 0x9B, 0x71})
                       .text("data")
                       .u32(40)
                       .data});
  // 16-bit with three channels: more than two channels also takes the extensible header.
  cases.push_back({"pcm16_three", 48000, 3, 16, 2,
                   Bytes{}
                       .text("RIFF")
                       .u32(60 + 12)
                       .text("WAVE")
                       .text("fmt ")
                       .u32(40)
                       .u16(0xFFFE)
                       .u16(3)
                       .u32(48000)
                       .u32(288000)
                       .u16(6)
                       .u16(16)
                       .u16(22)
                       .u16(16)
                       .u32(0x7)
                       .raw({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                             0x00, 0x38, 0x9B, 0x71})
                       .text("data")
                       .u32(12)
                       .data});
  return cases;
}

class WavHeaderLayout : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(WavHeaderLayout, MatchesByteForByte) {
  const HeaderCase& c = GetParam();
  TempDir dir;
  const auto path = dir / "out.wav";
  auto writer = WavWriter::create(path, c.rate, c.channels, c.bits);
  ASSERT_TRUE(writer) << writer.error().joined();
  // Any sample value would do, since only the header and the total size are compared.
  for (uint32_t i = 0; i < c.frames * c.channels; ++i) {
    ASSERT_TRUE(write_sample(*writer, c.bits, 0.25f));
  }
  ASSERT_TRUE(writer->finalize());
  const auto file = read_bytes(path);
  // For three 16-bit channels and 2 frames this is 68 + 2 * 3 * 2 = 80 bytes. It is an ASSERT
  // because the header check makes little sense on a file of the wrong length.
  ASSERT_EQ(file.size(), c.expected.size() + c.frames * c.channels * ((c.bits + 7) / 8));
  EXPECT_EQ(head_of(file, c.expected.size()), c.expected);
  EXPECT_EQ(writer->header_bytes(), c.expected.size());
}

INSTANTIATE_TEST_SUITE_P(Layouts, WavHeaderLayout, ::testing::ValuesIn(header_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WavWriter, SizesAreZeroUntilFlushedAndFollowEachFlush) {
  TempDir dir;
  const auto path = dir / "grow.wav";
  auto writer = WavWriter::create(path, 48000, 1, 16);
  ASSERT_TRUE(writer);
  // Opens the file afresh on each call, so it sees only what the writer has handed to the system.
  // Offsets 4 and 40 fit the 44-byte header used here, and the direct memcpy expects a
  // little-endian host.
  auto sizes = [&] {
    const auto file = read_bytes(path);
    uint32_t riff, data;
    std::memcpy(&riff, file.data() + 4, 4);
    std::memcpy(&data, file.data() + 40, 4);
    return std::pair{riff, data};
  };
  // create writes the full header at once, with both sizes still zero.
  EXPECT_EQ(read_bytes(path).size(), 44u);
  EXPECT_EQ(sizes(), std::pair(0u, 0u));

  for (int i = 0; i < 100; ++i) ASSERT_TRUE(write_sample(*writer, 16, 0.1f));
  EXPECT_EQ(sizes(), std::pair(0u, 0u));  // still buffered, header untouched
  ASSERT_TRUE(writer->flush());
  // 100 samples of two bytes give 200 data bytes, and the RIFF size adds the 36 header bytes that
  // follow its own field.
  EXPECT_EQ(sizes(), std::pair(36u + 200u, 200u));
  EXPECT_EQ(read_bytes(path).size(), 244u);

  // More than a buffer's worth: the data reaches the file, the header waits for the flush.
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(write_sample(*writer, 16, 0.1f));
  EXPECT_GT(read_bytes(path).size(), 244u);
  EXPECT_EQ(sizes(), std::pair(36u + 200u, 200u));
  ASSERT_TRUE(writer->finalize());
  // finalize does a last flush: 10100 samples in all make 20200 bytes.
  EXPECT_EQ(sizes(), std::pair(36u + 20200u, 20200u));

  auto late = write_sample(*writer, 16, 0.1f);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text(), "The WAV file is already finished");
}

TEST(WavWriter, CreateNeverReplacesAFile) {
  TempDir dir;
  const auto path = dir / "taken.wav";
  testing::write_bytes(path, {1, 2, 3});
  auto writer = WavWriter::create(path, 48000, 1, 16);
  ASSERT_FALSE(writer);
  EXPECT_TRUE(writer.error().io);
  // A refused create must leave the existing bytes as they were, so the check for an existing file
  // cannot come after truncation.
  EXPECT_EQ(read_bytes(path), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(WavWriter, RefusesFormatsAWavFileCannotHold) {
  TempDir dir;
  struct Case {
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
  };
  // No channels, no bits, and more than 32 bits are refused outright. The last two overflow header
  // fields: 20000 channels * 4 bytes = 80000 does not fit the 16-bit frame size, and 4000000000 *
  // 6 bytes per second does not fit 32 bits.
  for (Case c : {Case{48000, 0, 16}, Case{48000, 1, 0}, Case{48000, 1, 33}, Case{48000, 20000, 32},
                 Case{4000000000u, 2, 24}}) {
    const auto path = dir / "bad.wav";
    auto writer = WavWriter::create(path, c.rate, c.channels, c.bits);
    EXPECT_FALSE(writer) << c.channels << " channels, " << c.bits << " bits";
    // Nothing may be left behind, so the format is checked before a file stays on disk. The cases
    // share one path, and a leftover would make the next create fail for the wrong reason.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(WavWriter, SampleWidthMustMatchTheWriter) {
  TempDir dir;
  auto writer = WavWriter::create(dir / "w.wav", 48000, 1, 24);
  ASSERT_TRUE(writer);
  // The width passed with each sample has to equal the writer's own. A mismatch is refused, not
  // converted, and the last line shows that the writer stays usable after it.
  EXPECT_FALSE(write_sample(*writer, 16, 0.5f));
  EXPECT_FALSE(write_sample(*writer, 32, 0.5f));
  EXPECT_FALSE(write_samples(*writer, 16, std::vector<float>{0.5f}));
  EXPECT_TRUE(write_sample(*writer, 24, 0.5f));
}

// --- the size limit ---

TEST(WavLimit, FramesPerFormat) {
  struct Case {
    uint16_t channels;
    uint16_t bits;
    uint32_t frames;
  };
  // Each limit is 4294967166 data bytes divided by the frame size and rounded down. Stereo 16-bit
  // gives 4294967166 / 4 = 1073741791 whole frames. Zero channels or zero bits give 0 rather than
  // a division by zero.
  for (Case c : {Case{1, 16, 2147483583u}, Case{2, 16, 1073741791u}, Case{1, 24, 1431655722u},
                 Case{2, 24, 715827861u}, Case{2, 32, 536870895u}, Case{1, 8, 4294967166u},
                 Case{0, 16, 0u}, Case{1, 0, 0u}}) {
    EXPECT_EQ(wav_frame_limit(c.channels, c.bits), c.frames) << c.channels << "x" << c.bits;
  }
}

TEST(WavLimit, WriterRefusesTheSampleAfterTheLast) {
  // /dev/null takes the 4 GiB without storing them; the writer counts every sample anyway.
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto writer = WavWriter::over(fd, 48000, 1, 32, 1 << 24);
  ASSERT_TRUE(writer);
  // In mono a frame is one sample, so this limit of 1073741791 can be compared with sample counts
  // directly.
  const uint64_t limit = wav_frame_limit(1, 32);
  std::vector<float> block(1 << 22, 0.0f);
  uint64_t written = 0;
  // Runs 255 times with 4194304 samples per block, since a 256th full block would pass the limit
  // by 33.
  while (written + block.size() <= limit) {
    ASSERT_TRUE(write_samples(*writer, 32, block));
    written += block.size();
  }
  // The remaining 4194271 samples land exactly on the limit, which must still be accepted.
  ASSERT_TRUE(write_samples(*writer, 32, std::span(block).first(limit - written)));
  EXPECT_EQ(writer->frames_written(), limit);
  auto refused = write_sample(*writer, 32, 0.0f);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Recording exceeds WAV size limits. Export shorter sections.");
  // The block call needs the same check as the single one. Neither refusal may raise the count,
  // and finalize must still succeed so that a full recording can be closed properly.
  EXPECT_FALSE(write_samples(*writer, 32, std::span(block).first(1)));
  EXPECT_EQ(writer->frames_written(), limit);
  EXPECT_TRUE(writer->finalize());
  ::close(fd);
}

// --- write_sample ---

struct QuantizeCase {
  uint16_t bits;
  float sample;
  // The signed step before it is laid out in bytes, so 8-bit silence is 0 here although the file
  // stores 128.
  int32_t value;
};

TEST(WriteSample, RoundsHalfAwayFromZeroAndClamps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The scale is 2^(bits - 1), so at 16 bits 0.5 becomes 16384, while 1.0 would be 32768 and is
  // clamped to 32767. 0.49999997 is the largest float below one half; adding 0.5 to it in float
  // arithmetic gives 1.0, so rounding that way would wrongly return 1. At 31 bits the upper bound
  // 1073741823 has no exact float, so it cannot come from a clamp done in float.
  const QuantizeCase cases[] = {
      {24, 1.0f, 8388607},
      {24, -1.0f, -8388608},
      {24, 0.5f / 8388608.0f, 1},
      {24, -0.5f / 8388608.0f, -1},
      {24, 1.5f / 8388608.0f, 2},
      {24, 2.5f / 8388608.0f, 3},  // away from zero, not to even
      {24, 0.49999997f / 8388608.0f, 0},
      {24, nan, 0},
      {24, inf, 8388607},
      {24, -inf, -8388608},
      {24, 3.0f, 8388607},
      {16, 1.0f, 32767},
      {16, -1.0f, -32768},
      {16, 0.5f, 16384},
      {16, -0.5f / 32768.0f, -1},
      {16, 100.25f / 32768.0f, 100},
      {16, -100.75f / 32768.0f, -101},
      {8, 1.0f, 127},
      {8, -1.0f, -128},
      {8, 0.0f, 0},
      {20, 1.0f, 524287},
      {20, -2.0f, -524288},
      {31, 1.0f, 1073741823},
      {31, -1.0f, -1073741824},
  };
  for (const QuantizeCase& c : cases) {
    EXPECT_EQ(quantize_sample(c.sample, c.bits), c.value) << c.bits << " bits, " << c.sample;
  }
}

TEST(WriteSample, StoresTheWritersOwnSampleLayout) {
  TempDir dir;
  struct Case {
    uint16_t bits;
    std::vector<float> samples;
    // Data bytes expected after the header, lowest byte first.
    std::vector<uint8_t> data;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {8, {0.0f, 1.0f, -1.0f}, {0x80, 0xFF, 0x00}},  // unsigned, centred on 128
      {16, {1.0f, -1.0f, nan}, {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00}},
      {24, {1.0f, -1.0f}, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}},
      {20, {1.0f / 524288.0f}, {0x10, 0x00, 0x00}},  // 1 in the top 20 bits of three bytes
      {32, {1.5f}, {0x00, 0x00, 0xC0, 0x3F}},        // the float itself
  };
  for (const Case& c : cases) {
    const auto path = dir / ("s" + std::to_string(c.bits) + ".wav");
    auto writer = WavWriter::create(path, 48000, 1, c.bits);
    ASSERT_TRUE(writer);
    for (float s : c.samples) ASSERT_TRUE(write_sample(*writer, c.bits, s));
    ASSERT_TRUE(writer->finalize());
    const auto file = read_bytes(path);
    // header_bytes() finds the start of the data, which differs between cases: 44 for 16-bit mono
    // and 68 for 24-bit.
    const std::vector<uint8_t> data(file.begin() + static_cast<long>(writer->header_bytes()),
                                    file.end());
    EXPECT_EQ(data, c.data) << c.bits << " bits";
  }
}

TEST(WriteSample, BlockWritesMatchOneByOne) {
  TempDir dir;
  // The fixed seed gives the same samples on each run, so a failure can be repeated.
  std::mt19937 random(7);
  // The range goes past ±1 so that both write paths also have to clamp.
  std::uniform_real_distribution<float> wide(-1.3f, 1.3f);
  std::vector<float> samples(30011);
  for (float& s : samples) s = wide(random);
  // A NaN and an exact half step at 24 bits are set by hand, because random values would hardly
  // ever hit them.
  samples[5] = std::numeric_limits<float>::quiet_NaN();
  samples[6] = 0.5f / 8388608.0f;
  for (uint16_t bits : {8, 12, 16, 20, 24, 32}) {
    const auto one = dir / ("one" + std::to_string(bits) + ".wav");
    // The two files need their own names, since create refuses a path that exists.
    const auto block = dir / ("block" + std::to_string(bits) + ".wav");
    {
      auto writer = WavWriter::create(one, 44100, 2, bits);
      ASSERT_TRUE(writer);
      for (float s : samples) ASSERT_TRUE(write_sample(*writer, bits, s));
      ASSERT_TRUE(writer->finalize());
    }
    {
      auto writer = WavWriter::create(block, 44100, 2, bits);
      ASSERT_TRUE(writer);
      // Splitting the block at 1000 checks that a second call carries on exactly where the first
      // one ended.
      ASSERT_TRUE(write_samples(*writer, bits, std::span(samples).first(1000)));
      ASSERT_TRUE(write_samples(*writer, bits, std::span(samples).subspan(1000)));
      ASSERT_TRUE(writer->finalize());
    }
    EXPECT_EQ(read_bytes(one), read_bytes(block)) << bits << " bits";
  }
}

TEST(WavWriter, BorrowedDescriptorStaysOpen) {
  TempDir dir;
  const auto path = dir / "borrowed.wav";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  {
    // The scope ends the writer's life before the descriptor is tested. A writer made with over
    // must not close what it was given, neither in finalize nor in its destructor.
    auto writer = WavWriter::over(fd, 48000, 2, 16);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(write_sample(*writer, 16, 0.5f));
    ASSERT_TRUE(write_sample(*writer, 16, -0.5f));
    ASSERT_TRUE(writer->finalize());
  }
  // fcntl returns -1 for a closed descriptor, so this one comparison proves it open and its flag
  // unchanged.
  EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC);  // still ours
  ::close(fd);
  // 44 header bytes plus one stereo frame of 4 bytes.
  EXPECT_EQ(read_bytes(path).size(), 48u);
}

}  // namespace
}  // namespace quorvel_audio
