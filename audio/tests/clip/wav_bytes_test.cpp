/*
 * Checks the WAV bytes a clip builds in memory by parsing them again: format, frame count, exact
 * size and, through a file on disk, the samples. `clip_of` makes the input for both the filled and
 * the empty case.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/wav.hpp"
#include "test_support.hpp"

namespace quorvel_audio {
namespace {

using testing::TempDir;
using testing::write_bytes;

Clip clip_of(uint16_t channels, uint16_t bits, uint64_t frames) {
  Clip clip;
  clip.sample_rate = 44100;
  clip.channels = channels;
  clip.bits = bits;
  // The angle follows the sample, not the frame, so the channels of a frame differ and a swap
  // would show. The 0.8 keeps values clear of full scale.
  for (uint64_t i = 0; i < frames * channels; ++i)
    clip.samples.push_back(static_cast<float>(std::sin(0.01 * static_cast<double>(i)) * 0.8));
  return clip;
}

struct FormatCase {
  uint16_t channels;
  uint16_t bits;
  SampleKind kind;
  float tolerance;
};

TEST(ClipWav, BytesAreAWavFileOfTheClipsFormat) {
  // The tolerance is one step of the integer format, 1/32768 at 16 bits, while floats must come
  // back exactly.
  for (const FormatCase c : {FormatCase{1, 16, SampleKind::integer, 1.0f / 32768},
                             FormatCase{2, 24, SampleKind::integer, 1.0f / 8388608},
                             FormatCase{2, 32, SampleKind::floating, 0.0f}}) {
    SCOPED_TRACE(std::to_string(c.channels) + "x" + std::to_string(c.bits));
    Clip clip = clip_of(c.channels, c.bits, 1000);
    // A partial frame is left out.
    for (uint16_t extra = 1; extra < c.channels; ++extra) clip.samples.push_back(0.25f);
    auto bytes = clip.wav();
    ASSERT_TRUE(bytes) << bytes.error().joined();

    TempDir dir;
    write_bytes(dir / "clip.wav", *bytes);
    auto reader = WavReader::open(dir / "clip.wav");
    ASSERT_TRUE(reader) << reader.error().joined();
    EXPECT_EQ(reader->sample_rate(), 44100u);
    EXPECT_EQ(reader->channels(), c.channels);
    EXPECT_EQ(reader->bits(), c.bits);
    EXPECT_EQ(reader->kind(), c.kind);
    ASSERT_EQ(reader->frames(), 1000u);
    // The data chunk must end the file. The sizes here are 2000, 6000 and 8000 bytes, all even, so
    // no pad byte follows.
    EXPECT_EQ(bytes->size(), reader->header().data_offset + reader->header().data_bytes);

    std::vector<float> read(1000 * c.channels);
    auto got = reader->read(read);
    ASSERT_TRUE(got);
    // The reader counts samples, not frames: 2000 for the stereo cases.
    ASSERT_EQ(*got, read.size());
    for (size_t i = 0; i < read.size(); ++i) ASSERT_NEAR(read[i], clip.samples[i], c.tolerance);
  }
}

TEST(ClipWav, EmptyClipHasAnEmptyDataChunk) {
  const Clip empty = clip_of(1, 16, 0);
  auto bytes = empty.wav();
  ASSERT_TRUE(bytes) << bytes.error().joined();
  // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header make 44.
  ASSERT_EQ(bytes->size(), 44u);
  auto header = WavHeader::parse(*bytes, bytes->size());
  ASSERT_TRUE(header) << header.error().joined();
  EXPECT_EQ(header->data_bytes, 0u);
  EXPECT_EQ(header->frames(), 0u);
}

}  // namespace
}  // namespace quorvel_audio
