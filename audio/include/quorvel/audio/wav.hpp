#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "quorvel/core/error.hpp"

namespace quorvel_audio {

using quorvel_core::Error;
using quorvel_core::Result;
using quorvel_core::Status;

// The refusal for audio that one WAV file cannot hold.
inline constexpr const char* kWavSizeLimitMessage =
    "Recording exceeds WAV size limits. Export shorter sections.";

enum class SampleKind : uint8_t { integer, floating };

// Bytes one sample of `bits` takes in a WAV file (samples of fewer bits sit in the high bits).
constexpr uint16_t wav_sample_bytes(uint16_t bits) {
  return static_cast<uint16_t>((bits + 7) / 8);
}

// Largest number of frames one WAV file of this format may hold: (2^32 - 130) / frame bytes in
// unsigned 32-bit division, 0 when a frame has no bytes. The 130 bytes leave room for the header
// inside the 32-bit RIFF size.
uint32_t wav_frame_limit(uint16_t channels, uint16_t bits);

// The same limit in samples (frames x channels).
uint64_t wav_sample_limit(uint16_t channels, uint16_t bits);

// Writes a RIFF/WAVE file of one data chunk right after the "fmt " chunk: a 44-byte header with a
// 16-byte PCM "fmt " chunk when channels <= 2 and bits <= 16, otherwise a 68-byte header with a
// 40-byte WAVE_FORMAT_EXTENSIBLE chunk (PCM, or IEEE float for 32 bits). 32 bits always means
// float samples; any other width signed integers (8 bits and fewer stored unsigned, as WAV has it).
// The header is written when the writer is opened, with both sizes 0; `flush` and `finalize` bring
// the sizes up to date. Samples go through a buffer that is pushed to the file whenever it fills.
// Dropping a writer without `finalize` loses what is still buffered.
class WavWriter {
 public:
  static constexpr size_t kDefaultBufferBytes = 8192;

  // Creates `path` as a new file (never replacing one), mode 0666 before the umask.
  static Result<WavWriter> create(const std::filesystem::path& path, uint32_t sample_rate,
                                  uint16_t channels, uint16_t bits,
                                  size_t buffer_bytes = kDefaultBufferBytes);
  // Writes over a descriptor the caller keeps and closes: a new, empty file open for writing. The
  // writer uses positioned writes from offset 0 and never moves the descriptor's own offset.
  static Result<WavWriter> over(int fd, uint32_t sample_rate, uint16_t channels, uint16_t bits,
                                size_t buffer_bytes = kDefaultBufferBytes);

  WavWriter(WavWriter&& other) noexcept;
  WavWriter& operator=(WavWriter&& other) noexcept;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // One integer sample of the writer's width (integer writers only).
  Status write_integer(int32_t value);
  // One float sample (32-bit writers only).
  Status write_float(float value);
  // Pushes the buffer to the file and writes the current RIFF and data sizes into the header.
  Status flush();
  // Flushes for the last time; later writes are refused.
  Status finalize();

  uint32_t sample_rate() const { return sample_rate_; }
  uint16_t channels() const { return channels_; }
  uint16_t bits() const { return bits_; }
  SampleKind kind() const { return bits_ == 32 ? SampleKind::floating : SampleKind::integer; }
  size_t header_bytes() const { return header_bytes_; }
  uint64_t samples_written() const { return samples_; }
  uint64_t frames_written() const { return channels_ ? samples_ / channels_ : 0; }
  uint32_t frame_limit() const { return wav_frame_limit(channels_, bits_); }
  int fd() const { return fd_; }

 private:
  friend Status write_samples(WavWriter& writer, uint16_t bits, std::span<const float> samples);

  WavWriter() = default;
  static Result<WavWriter> start(int fd, bool owns, uint32_t sample_rate, uint16_t channels,
                                 uint16_t bits, size_t buffer_bytes);
  Status check_writable() const;
  Status refuse_sample() const;
  Status drain();
  void close_owned();

  int fd_ = -1;
  bool owns_fd_ = false;
  bool finished_ = false;
  bool failed_ = false;
  uint32_t sample_rate_ = 0;
  uint16_t channels_ = 0;
  uint16_t bits_ = 0;
  uint16_t bytes_ = 0;  // bytes per sample in the file
  uint16_t shift_ = 0;  // left shift of an integer sample inside its bytes
  size_t header_bytes_ = 0;
  uint64_t sample_limit_ = 0;
  uint64_t samples_ = 0;        // samples accepted, buffered or written
  uint64_t bytes_in_file_ = 0;  // data bytes already pushed to the file
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
};

// Rounds `sample` x 2^(bits-1) to the nearest integer, halves away from zero, saturating to a
// signed 32-bit integer (NaN gives 0), then clamps it to [-2^(bits-1), 2^(bits-1) - 1]. For bits
// 1 to 31.
//
// Computed without branches so that block writes vectorise: the product is exact in double (it
// is the same value the float product has, where that is finite), clamping before rounding gives
// what clamping after would, since both bounds are integers, and adding a half of the value's
// sign is exact in double, so truncation then rounds halves away from zero.
inline int32_t quantize_sample(float sample, uint16_t bits) {
  const auto scale = static_cast<double>(int64_t{1} << (bits - 1));
  const double high = scale - 1;
  const double low = -scale;
  double v = static_cast<double>(sample) * scale;
  v = v > high ? high : v;
  v = v < low ? low : v;
  v = v == v ? v : 0.0;  // NaN
  return static_cast<int32_t>(v + std::copysign(0.5, v));
}

// The one way a float sample becomes a WAV sample: at 32 bits the float as it is, otherwise
// `quantize_sample`. `bits` must be the writer's own width.
inline Status write_sample(WavWriter& writer, uint16_t bits, float sample) {
  if (bits == 32) return writer.write_float(sample);
  if (bits != writer.bits() || bits == 0 || bits > 32) {
    return quorvel_core::fail("Sample width does not match the WAV file");
  }
  return writer.write_integer(quantize_sample(sample, bits));
}

// `write_sample` for every sample in order, converting in blocks. On an error, the samples before
// the failing one have been written.
Status write_samples(WavWriter& writer, uint16_t bits, std::span<const float> samples);

// What a WAV header says. `bits` is the sample width the file declares (the valid bits of an
// extensible header); `container_bits` is the width each sample occupies.
struct WavHeader {
  uint32_t sample_rate = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint16_t container_bits = 0;
  uint16_t block_align = 0;
  SampleKind kind = SampleKind::integer;
  uint64_t data_offset = 0;  // file offset of the first sample
  uint64_t data_bytes = 0;   // size of the data chunk as the header states it

  // Sample and frame counts as the header states them (the file may hold fewer).
  uint64_t samples() const { return block_align ? data_bytes / (container_bits / 8) : 0; }
  uint64_t frames() const { return block_align ? data_bytes / block_align : 0; }

  // Reads the header from the first bytes of a file of `file_length` bytes. Every chunk before the
  // data chunk must lie inside `head`; the data chunk's stated size is kept as it is.
  static Result<WavHeader> parse(std::span<const uint8_t> head, uint64_t file_length);
};

// Reads integer (1 to 32 bits) and 32-bit float PCM WAV files, from any frame onwards. Sizes in
// the header are checked against the file before use; reads stop at the end of the data chunk or
// of the file, whichever comes first. Nothing is allocated from a size the file states.
class WavReader {
 public:
  static constexpr size_t kBufferBytes = 65536;

  // Opens the file and reads its header only.
  static Result<WavReader> open(const std::filesystem::path& path);

  WavReader(WavReader&& other) noexcept;
  WavReader& operator=(WavReader&& other) noexcept;
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;
  ~WavReader();

  const WavHeader& header() const { return header_; }
  uint32_t sample_rate() const { return header_.sample_rate; }
  uint16_t channels() const { return header_.channels; }
  uint16_t bits() const { return header_.bits; }
  SampleKind kind() const { return header_.kind; }
  // Counts the header states, and the whole samples the file really holds.
  uint64_t samples() const { return header_.samples(); }
  uint64_t frames() const { return header_.frames(); }
  uint64_t samples_on_disk() const;

  // Moves to frame `frame` (0 to `frames()`).
  Status seek(uint64_t frame);
  // Reads up to out.size() samples as floats in -1.0..1.0 (integers x 2^(1-bits)) and returns how
  // many it read: fewer at the end of the data, 0 after it. A float sample that is not finite
  // ends the read before it; the next call fails with "Invalid audio sample".
  Result<size_t> read(std::span<float> out);
  // What `read` of up to `count` samples gives, reduced to the largest magnitude among them (as
  // `peak_of` finds it) without making the floats: how many samples it read, and their peak.
  struct Peak {
    size_t samples = 0;
    float peak = 0.0f;
  };
  Result<Peak> read_peak(size_t count);

 private:
  WavReader() = default;
  // Reads up to `count` samples from the next one on into the buffer (count * the container's
  // bytes must fit in it) and returns how many whole samples arrived.
  Result<size_t> load(size_t count);

  int fd_ = -1;
  WavHeader header_;
  uint64_t file_length_ = 0;
  uint64_t next_sample_ = 0;
  bool invalid_sample_ = false;
  std::vector<uint8_t> buffer_;
};

}  // namespace quorvel_audio
