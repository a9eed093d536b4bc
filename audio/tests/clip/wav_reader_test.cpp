/*
 * Checks WavReader against files made by WavWriter, ffmpeg and sox, and against files damaged on
 * purpose. The usual path is to write samples into a temporary folder, finalize, sometimes patch
 * the raw bytes, then open the file and compare samples, counts or error text. finalize has to
 * come before the file is opened or patched, because it brings the sizes in the header up to date.
 * The patch offsets depend on the header layout the writer produces, so a change of that layout
 * moves them.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "quorvel/audio/wav.hpp"
#include "test_support.hpp"

namespace quorvel_audio {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// Overwrites four bytes in place, lowest byte first, as RIFF stores numbers. The vector does not
// grow, so at + 4 must not exceed its size.
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The two-byte form of put32: 0x11 at offset 20 stores 11 00.
void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  for (int i = 0; i < 2; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Drains the reader from its current position to the end. The block of 777 samples is odd, so with
// two channels a read can end in the middle of a frame, and the joined result must still be
// seamless.
std::vector<float> read_all(WavReader& reader) {
  std::vector<float> out;
  std::vector<float> block(777);
  while (true) {
    auto got = reader.read(block);
    EXPECT_TRUE(got) << got.error().joined();
    // EXPECT_TRUE does not leave the function, so a failed read has to break here too or the loop
    // would go on after the error.
    if (!got || *got == 0) break;
    // Only the first *got values belong to this read; the rest of the block still holds older
    // samples.
    out.insert(out.end(), block.begin(), block.begin() + static_cast<long>(*got));
  }
  return out;
}

// Values that every bit depth from 8 up holds exactly.
std::vector<float> exact_samples(size_t n) {
  std::vector<float> samples(n);
  for (size_t i = 0; i < n; ++i) {
    // Gives k/128 for k from -127 to 127, repeating every 255 samples. At 8 bits that is the step
    // k itself and at 16 bits k * 256, so nothing is rounded, and ±1.0 is never reached, so
    // nothing is clamped.
    samples[i] = static_cast<float>(static_cast<int>(i % 255) - 127) / 128.0f;
  }
  return samples;
}

TEST(WavReader, ReadsBackWhatTheWriterWrote) {
  TempDir dir;
  // 15000 interleaved samples, which is 5000 frames of three channels.
  const auto samples = exact_samples(3 * 5000);
  for (uint16_t bits : {8, 16, 20, 24, 32}) {
    const auto path = dir / ("rt" + std::to_string(bits) + ".wav");
    auto writer = WavWriter::create(path, 44100, 3, bits);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(write_samples(*writer, bits, samples));
    ASSERT_TRUE(writer->finalize());

    auto reader = WavReader::open(path);
    ASSERT_TRUE(reader) << reader.error().joined();
    EXPECT_EQ(reader->sample_rate(), 44100u);
    EXPECT_EQ(reader->channels(), 3);
    EXPECT_EQ(reader->bits(), bits);
    EXPECT_EQ(reader->kind(), bits == 32 ? SampleKind::floating : SampleKind::integer);
    // Sample widths round up to whole bytes: 20 bits take (20 + 7) / 8 = 3 bytes, so a frame of
    // three channels is 9 bytes.
    EXPECT_EQ(reader->header().block_align, 3 * ((bits + 7) / 8));
    EXPECT_EQ(reader->samples(), samples.size());
    EXPECT_EQ(reader->frames(), 5000u);
    // Exact float equality is right here only because exact_samples avoids values that a bit depth
    // would round.
    EXPECT_EQ(read_all(*reader), samples) << bits << " bits";
  }
}

TEST(WavReader, SeeksByFrame) {
  TempDir dir;
  const auto samples = exact_samples(2 * 100000);
  const auto path = dir / "seek.wav";
  auto writer = WavWriter::create(path, 48000, 2, 24);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(write_samples(*writer, 24, samples));
  ASSERT_TRUE(writer->finalize());

  auto reader = WavReader::open(path);
  ASSERT_TRUE(reader);
  // The order makes the reader jump forward, back, to the very start and then to the last frame,
  // so a seek must not depend on where the previous read stopped.
  for (uint64_t frame : {uint64_t{70000}, uint64_t{3}, uint64_t{0}, uint64_t{99999}}) {
    ASSERT_TRUE(reader->seek(frame));
    std::vector<float> out(10);
    auto got = reader->read(out);
    ASSERT_TRUE(got);
    // seek counts frames while read counts samples, hence the factor 2. At frame 99999 only 200000
    // - 199998 = 2 samples remain, so the read comes back short.
    const size_t expected = std::min<size_t>(10, samples.size() - frame * 2);
    ASSERT_EQ(*got, expected);
    for (size_t i = 0; i < expected; ++i) EXPECT_EQ(out[i], samples[frame * 2 + i]);
  }
  ASSERT_TRUE(reader->seek(100000));  // the end itself
  std::vector<float> out(4);
  // Seeking to the end is allowed and the next read reports zero samples, not an error. One frame
  // further is refused.
  EXPECT_EQ(*reader->read(out), 0u);
  auto past = reader->seek(100001);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().text(), "Seek beyond the end of the audio data");
}

TEST(WavReader, ReadsFilesOfOtherWritersWithExtraChunks) {
  TempDir dir;
  Clip clip = testing::sine_clip(48000, 16, 4800, {440.0, 880.0}, 0.5);
  // Snaps the sine to 16-bit steps first. Both tools then widen those steps to 24 bits without
  // loss, which is what lets the samples be compared for equality below.
  for (float& s : clip.samples) s = static_cast<float>(quantize_sample(s, 16)) / 32768.0f;
  const auto source = dir / "source.wav";
  testing::write_clip(source, clip);
  // ffmpeg puts a LIST chunk before the data; sox writes an extensible header for 24 bits.
  const auto listed = dir / "listed.wav";
  ASSERT_TRUE(testing::run_tool(
      {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", source.string(),
       "-c:a", "pcm_s24le", "-metadata", "title=take one", listed.string()},
      dir));
  const auto wide = dir / "wide.wav";
  ASSERT_TRUE(testing::run_tool({"sox", source.string(), "-b", "24", wide.string()}, dir));
  for (const auto& path : {listed, wide}) {
    auto reader = WavReader::open(path);
    ASSERT_TRUE(reader) << path << ": " << reader.error().joined();
    EXPECT_EQ(reader->bits(), 24);
    EXPECT_EQ(reader->channels(), 2);
    EXPECT_EQ(read_all(*reader), clip.samples) << path;
  }
}

TEST(WavReader, HeaderPromisingMoreThanTheFileHolds) {
  TempDir dir;
  const auto path = dir / "cut.wav";
  auto writer = WavWriter::create(path, 48000, 1, 16);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(write_samples(*writer, 16, exact_samples(1000)));
  ASSERT_TRUE(writer->finalize());
  auto bytes = read_bytes(path);
  // Offset 40 holds the data size in the 44-byte header of a 16-bit mono file.
  put32(bytes, 40, 0xFFFFFFF0u);   // a data size far past the end
  bytes.resize(bytes.size() - 1);  // and the last sample cut in half
  write_bytes(path, bytes);

  auto reader = WavReader::open(path);
  ASSERT_TRUE(reader) << reader.error().joined();
  // samples() repeats what the header claims, at two bytes per sample, while samples_on_disk()
  // counts what is really there: 2000 data bytes less one leave 999 whole samples. Reading must
  // stop at the second number.
  EXPECT_EQ(reader->samples(), 0xFFFFFFF0u / 2);
  EXPECT_EQ(reader->samples_on_disk(), 999u);
  EXPECT_EQ(read_all(*reader).size(), 999u);
}

TEST(WavReader, StopsBeforeANonFiniteFloat) {
  TempDir dir;
  const auto path = dir / "nan.wav";
  auto writer = WavWriter::create(path, 48000, 1, 32);
  ASSERT_TRUE(writer);
  // 32-bit files store the float unchanged, so the NaN really reaches the file. At integer depths
  // it would be written as 0.
  std::vector<float> samples = {0.1f, 0.2f, std::numeric_limits<float>::quiet_NaN(), 0.4f};
  ASSERT_TRUE(write_samples(*writer, 32, samples));
  ASSERT_TRUE(writer->finalize());

  auto reader = WavReader::open(path);
  ASSERT_TRUE(reader);
  std::vector<float> out(4);
  auto first = reader->read(out);
  ASSERT_TRUE(first);
  // The good samples in front of the NaN are delivered first, as a short read. The error comes
  // with the next call, so a short count alone does not mean the end of the file.
  EXPECT_EQ(*first, 2u);
  auto second = reader->read(out);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), "Invalid audio sample");
}

// A valid 16-bit mono file of 4 samples, broken one way per case.
struct MalformedCase {
  const char* name;
  // Edits the bytes in place and may shorten them. As a plain function pointer it accepts only
  // lambdas that capture nothing.
  void (*breaks)(std::vector<uint8_t>&);
  const char* message;
};

// Offsets in the 44-byte header: 12 is the format chunk's name, 16 its size, 20 the format tag, 22
// the channels, 32 the bytes per frame and 34 the bits. The format chunk's body runs from 20 to
// 36, so a cut at 30 ends inside it. "bits_wider_than_block" asks for 24 bits in a 2-byte frame,
// and "wide_block" gives one 16-bit channel 8 bytes.
const MalformedCase kMalformed[] = {
    {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "Not a WAV file"},
    {"riff_only", [](std::vector<uint8_t>& b) { b.resize(8); }, "Not a WAV file"},
    {"not_wave", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 8, "AVI ", 4); },
     "Not a WAV file"},
    {"no_chunks", [](std::vector<uint8_t>& b) { b.resize(12); }, "WAV file without audio data"},
    {"format_past_end", [](std::vector<uint8_t>& b) { put32(b, 16, 0x7FFFFFF0u); },
     "WAV chunk extends past the end of the file"},
    {"header_cut", [](std::vector<uint8_t>& b) { b.resize(30); },
     "WAV chunk extends past the end of the file"},
    {"data_first", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 12, "data", 4); },
     "WAV audio data comes before its format"},
    {"adpcm", [](std::vector<uint8_t>& b) { put16(b, 20, 0x11); }, "Unsupported WAV sample format"},
    {"no_channels", [](std::vector<uint8_t>& b) { put16(b, 22, 0); }, "WAV file without channels"},
    {"no_block", [](std::vector<uint8_t>& b) { put16(b, 32, 0); }, "Invalid WAV frame size"},
    {"bits_wider_than_block", [](std::vector<uint8_t>& b) { put16(b, 34, 24); },
     "Invalid WAV frame size"},
    {"float16", [](std::vector<uint8_t>& b) { put16(b, 20, 3); }, "Unsupported WAV sample format"},
    {"wide_block", [](std::vector<uint8_t>& b) { put16(b, 32, 8); },
     "Unsupported WAV sample width"},
};

class WavReaderMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(WavReaderMalformed, GivesAClearError) {
  TempDir dir;
  const auto path = dir / "bad.wav";
  {
    // The inner scope destroys the writer before the file is read back and overwritten.
    auto writer = WavWriter::create(path, 48000, 1, 16);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(write_samples(*writer, 16, std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    ASSERT_TRUE(writer->finalize());
  }
  auto bytes = read_bytes(path);
  GetParam().breaks(bytes);
  write_bytes(path, bytes);
  auto reader = WavReader::open(path);
  ASSERT_FALSE(reader);
  EXPECT_EQ(reader.error().text(), GetParam().message);
  // The same bytes held in memory give the same answer.
  auto parsed = WavHeader::parse(bytes, bytes.size());
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().text(), GetParam().message);
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WavReaderMalformed, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WavReader, ExtensibleWithAnUnknownSubformatIsRefused) {
  TempDir dir;
  const auto path = dir / "odd.wav";
  auto writer = WavWriter::create(path, 48000, 1, 24);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(write_sample(*writer, 24, 0.5f));
  ASSERT_TRUE(writer->finalize());
  auto bytes = read_bytes(path);
  // A 24-bit file has the 68-byte extensible header, with the GUID at bytes 44 to 59. Byte 50 lies
  // behind the leading format code, which stays valid, so the reader has to compare the rest of
  // the GUID to refuse the file.
  bytes[50] ^= 0xFF;  // inside the sub-format GUID
  write_bytes(path, bytes);
  auto reader = WavReader::open(path);
  ASSERT_FALSE(reader);
  EXPECT_EQ(reader.error().text(), "Unsupported WAV sample format");
}

TEST(WavReader, MissingFileIsAnOperatingSystemError) {
  TempDir dir;
  auto reader = WavReader::open(dir / "absent.wav");
  ASSERT_FALSE(reader);
  // The io flag tells a failed system call apart from a file whose content is wrong.
  EXPECT_TRUE(reader.error().io);
}

}  // namespace
}  // namespace quorvel_audio
