/*
 * Writes WAV files through one buffer, starting with a header whose two size fields are zero. The
 * sample writers pack into the buffer, and it goes to the file when the next sample does not fit
 * or on a flush. A flush also puts the real sizes into the header, so the file is complete up to
 * that point and writing may continue; finalizing does the same and then refuses more samples. A
 * write that fails in a drain or flush marks the writer as failed for good, because the file's
 * contents are no longer known.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>

#include "byte_order.hpp"
#include "quorvel/audio/wav.hpp"

namespace quorvel_audio {

using quorvel_core::fail;
using quorvel_core::fail_os;

namespace {

// Bounds the data so that the header's 32-bit sizes cannot overflow: with the 68-byte header the
// RIFF size is at most this limit plus 60, which is 2^32 - 70.
constexpr uint64_t kWavByteLimit = (uint64_t{1} << 32) - 130;
constexpr size_t kPlainHeaderBytes = 44;
constexpr size_t kExtensibleHeaderBytes = 68;

// The tail of the KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT GUIDs after their first two bytes.
constexpr std::array<uint8_t, 14> kSubformatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint32_t channel_mask(uint16_t channels) {
  if (channels == 1) return 0x4;  // front centre
  // One bit for each channel from the lowest up: 2 channels give 0x3, 6 give 0x3F.
  if (channels <= 18) return (uint32_t{1} << channels) - 1;
  return 0;  // no speaker positions
}

// Writes at an explicit offset and leaves the descriptor's own position alone, so `flush` can
// patch the header without disturbing where the next samples go. Partial writes are continued from
// where they stopped.
Status write_all_at(int fd, const uint8_t* data, size_t size, uint64_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_os("Cannot write WAV file", errno);
    }
    // Without this a write that makes no progress would loop forever.
    if (n == 0) return fail_os("Cannot write WAV file", EIO);
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return {};
}

// Lays out integer samples as `bytes`-wide little-endian words, shifted into their high bits,
// 8-bit ones unsigned.
void pack_integers(const int32_t* values, size_t n, uint16_t bytes, uint16_t shift, uint8_t* out) {
  if (bytes == 3 && shift == 0) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {  // four samples in three 32-bit words
      // The mask removes the sign extension above bit 23, which would otherwise spill into the
      // neighbouring sample: -1 becomes 0xFFFFFF.
      const auto a = static_cast<uint32_t>(values[i]) & 0xFFFFFF;
      const auto b = static_cast<uint32_t>(values[i + 1]) & 0xFFFFFF;
      const auto c = static_cast<uint32_t>(values[i + 2]) & 0xFFFFFF;
      const auto d = static_cast<uint32_t>(values[i + 3]) & 0xFFFFFF;
      // The first word carries `a` and the low byte of `b`, the second the rest of `b` and the low
      // two bytes of `c`, the third the top byte of `c` and all of `d`. `integer_peak` in the
      // reader takes samples apart in the same order.
      put_le32(out + 3 * i, a | (b << 24));
      put_le32(out + 3 * i + 4, (b >> 8) | (c << 16));
      put_le32(out + 3 * i + 8, (c >> 16) | (d << 8));
    }
    for (; i < n; ++i) {
      const auto word = static_cast<uint32_t>(values[i]);
      out[3 * i] = static_cast<uint8_t>(word);
      out[3 * i + 1] = static_cast<uint8_t>(word >> 8);
      out[3 * i + 2] = static_cast<uint8_t>(word >> 16);
    }
    return;
  }
  if (bytes == 2 && shift == 0) {
    for (size_t i = 0; i < n; ++i) put_le16(out + 2 * i, static_cast<uint16_t>(values[i]));
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    // A 12-bit sample in two bytes has a shift of 4: -1 becomes 0xFFFFFFF0 and is stored as F0 FF.
    auto word = static_cast<uint32_t>(values[i]) << shift;
    // The offset is added after the shift, so it is the middle of the container at any width: 0 is
    // stored as 0x80, and -128 wraps round to 0x00.
    if (bytes == 1) word += 0x80;
    for (uint16_t k = 0; k < bytes; ++k) out[bytes * i + k] = static_cast<uint8_t>(word >> (8 * k));
  }
}

}  // namespace

uint32_t wav_frame_limit(uint16_t channels, uint16_t bits) {
  const uint32_t block = uint32_t{channels} * wav_sample_bytes(bits);
  // Without channels or sample bytes there is no frame to divide by, so the limit is 0.
  if (block == 0) return 0;
  return static_cast<uint32_t>(kWavByteLimit / block);
}

// Counts whole frames times channels, so the limit cannot fall in the middle of a frame.
uint64_t wav_sample_limit(uint16_t channels, uint16_t bits) {
  return uint64_t{wav_frame_limit(channels, bits)} * channels;
}

Result<WavWriter> WavWriter::create(const std::filesystem::path& path, uint32_t sample_rate,
                                    uint16_t channels, uint16_t bits, size_t buffer_bytes) {
  // `O_EXCL` makes this fail if the path already exists, so the `unlink` below removes just a file
  // that this call created.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail_os("Cannot create WAV file " + path.string(), errno);
  auto writer = start(fd, true, sample_rate, channels, bits, buffer_bytes);
  if (!writer) {
    // `start` closed the descriptor; what it left on disk is only our unfinished header.
    ::unlink(path.c_str());
  }
  return writer;
}

// The descriptor remains the caller's to close, on failure too. The header goes to offset 0 of
// whatever it refers to.
Result<WavWriter> WavWriter::over(int fd, uint32_t sample_rate, uint16_t channels, uint16_t bits,
                                  size_t buffer_bytes) {
  return start(fd, false, sample_rate, channels, bits, buffer_bytes);
}

Result<WavWriter> WavWriter::start(int fd, bool owns, uint32_t sample_rate, uint16_t channels,
                                   uint16_t bits, size_t buffer_bytes) {
  WavWriter writer;
  writer.fd_ = fd;
  writer.owns_fd_ = owns;  // from here the writer closes an owned descriptor on every path
  if (channels == 0) return fail("A WAV file needs at least one channel");
  if (bits == 0 || bits > 32) return fail("Unsupported WAV bit depth " + std::to_string(bits));
  writer.sample_rate_ = sample_rate;
  writer.channels_ = channels;
  writer.bits_ = bits;
  writer.bytes_ = wav_sample_bytes(bits);
  // For 20-bit samples in three bytes the shift is 4, which places the value in the high bits of
  // its container.
  writer.shift_ = static_cast<uint16_t>(writer.bytes_ * 8 - bits);
  const uint32_t block_align = uint32_t{channels} * writer.bytes_;
  // Computed in 64 bits so that the check below sees the true product; the header has 16 bits for
  // the frame size and 32 for the byte rate.
  const uint64_t byte_rate = uint64_t{sample_rate} * block_align;
  if (block_align > UINT16_MAX || byte_rate > UINT32_MAX) {
    return fail("Unsupported WAV format: too many channels or too high a sample rate");
  }
  writer.sample_limit_ = wav_sample_limit(channels, bits);
  // Up to two channels of at most 16 bits get the short 44-byte header; anything else needs the
  // longer one, which states container and valid widths separately and carries a channel mask.
  const bool plain = channels <= 2 && bits <= 16;
  writer.header_bytes_ = plain ? kPlainHeaderBytes : kExtensibleHeaderBytes;
  try {
    // The minimum of 64 bytes guarantees that a sample fits after a drain. `write_samples` relies
    // on this to make progress.
    writer.buffer_.resize(std::max(buffer_bytes, size_t{64}));
  } catch (const std::bad_alloc&) {
    return fail("Out of memory for the WAV write buffer");
  }

  std::array<uint8_t, kExtensibleHeaderBytes> header{};
  uint8_t* h = header.data();
  std::memcpy(h, "RIFF", 4);
  put_le32(h + 4, 0);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_le32(h + 16, plain ? 16 : 40);
  put_le16(h + 20, plain ? 1 : 0xFFFE);
  put_le16(h + 22, channels);
  put_le32(h + 24, sample_rate);
  put_le32(h + 28, static_cast<uint32_t>(byte_rate));
  put_le16(h + 32, static_cast<uint16_t>(block_align));
  if (plain) {
    put_le16(h + 34, bits);
    std::memcpy(h + 36, "data", 4);
    put_le32(h + 40, 0);
  } else {
    put_le16(h + 34, static_cast<uint16_t>(writer.bytes_ * 8));
    put_le16(h + 36, 22);  // size of the extension
    put_le16(h + 38, bits);
    put_le32(h + 40, channel_mask(channels));
    // A width of 32 bits means float throughout the writer; integer samples go up to 31 bits.
    put_le16(h + 44, bits == 32 ? 3 : 1);  // IEEE float or PCM sub-format
    std::memcpy(h + 46, kSubformatTail.data(), kSubformatTail.size());
    std::memcpy(h + 60, "data", 4);
    put_le32(h + 64, 0);
  }
  if (auto written = write_all_at(fd, h, writer.header_bytes_, 0); !written) {
    return fail(std::move(written.error()));
  }
  return writer;
}

WavWriter::WavWriter(WavWriter&& other) noexcept {
  *this = std::move(other);
}

WavWriter& WavWriter::operator=(WavWriter&& other) noexcept {
  if (this != &other) {
    close_owned();
    fd_ = std::exchange(other.fd_, -1);
    // The source ends up without a descriptor, so it closes nothing and `check_writable` refuses
    // further use of it.
    owns_fd_ = std::exchange(other.owns_fd_, false);
    finished_ = other.finished_;
    failed_ = other.failed_;
    sample_rate_ = other.sample_rate_;
    channels_ = other.channels_;
    bits_ = other.bits_;
    bytes_ = other.bytes_;
    shift_ = other.shift_;
    header_bytes_ = other.header_bytes_;
    sample_limit_ = other.sample_limit_;
    samples_ = other.samples_;
    bytes_in_file_ = other.bytes_in_file_;
    buffer_ = std::move(other.buffer_);
    used_ = std::exchange(other.used_, 0);
  }
  return *this;
}

// Closing does not flush: samples still in the buffer are lost unless `flush` or `finalize` ran
// before.
WavWriter::~WavWriter() {
  close_owned();
}

void WavWriter::close_owned() {
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  owns_fd_ = false;
}

Status WavWriter::check_writable() const {
  if (fd_ < 0) return fail("The WAV file is not open");
  if (failed_) return fail("An earlier write to the WAV file failed");
  if (finished_) return fail("The WAV file is already finished");
  return {};
}

// Finds the message for a refusal that the caller has already decided on. It returns success if
// nothing is wrong, so call it just after one of these conditions has been seen to hold.
Status WavWriter::refuse_sample() const {
  if (auto writable = check_writable(); !writable) return writable;
  if (samples_ >= sample_limit_) return fail(kWavSizeLimitMessage);
  return {};
}

Status WavWriter::drain() {
  if (used_ == 0) return {};
  // `bytes_in_file_` counts sample bytes without the header, hence the sum. It advances after a
  // complete write, so it never counts bytes that may be missing.
  auto written = write_all_at(fd_, buffer_.data(), used_, header_bytes_ + bytes_in_file_);
  if (!written) {
    failed_ = true;
    return written;
  }
  bytes_in_file_ += used_;
  used_ = 0;
  return {};
}

Status WavWriter::write_integer(int32_t value) {
  if (kind() != SampleKind::integer) return fail("Sample format does not match the WAV file");
  // One combined test keeps the path for each sample short; `refuse_sample` works out the reason.
  if (samples_ >= sample_limit_ || fd_ < 0 || failed_ || finished_) return refuse_sample();
  if (used_ + bytes_ > buffer_.size()) {
    if (auto drained = drain(); !drained) return drained;
  }
  // `value` must already fit the file's bit width, since packing keeps just the low bytes of the
  // shifted word.
  pack_integers(&value, 1, bytes_, shift_, buffer_.data() + used_);
  used_ += bytes_;
  ++samples_;
  return {};
}

Status WavWriter::write_float(float value) {
  if (kind() != SampleKind::floating) return fail("Sample format does not match the WAV file");
  if (samples_ >= sample_limit_ || fd_ < 0 || failed_ || finished_) return refuse_sample();
  if (used_ + 4 > buffer_.size()) {
    if (auto drained = drain(); !drained) return drained;
  }
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  put_le32(buffer_.data() + used_, bits);
  used_ += 4;
  ++samples_;
  return {};
}

Status WavWriter::flush() {
  if (auto writable = check_writable(); !writable) return writable;
  // Samples go out before the sizes, so the header does not announce data that has yet to be
  // written.
  if (auto drained = drain(); !drained) return drained;
  // The sample limit keeps both sizes inside 32 bits.
  const uint64_t data_bytes = bytes_in_file_;
  uint8_t size[4];
  // The RIFF size leaves out its own first 8 bytes: a 44-byte header with 1000 data bytes gives
  // 1036 here and 1000 in the data field.
  put_le32(size, static_cast<uint32_t>(header_bytes_ - 8 + data_bytes));
  auto riff = write_all_at(fd_, size, 4, 4);
  if (riff) {
    put_le32(size, static_cast<uint32_t>(data_bytes));
    // The data size is the last field in both header layouts, at byte 40 of 44 or 64 of 68.
    riff = write_all_at(fd_, size, 4, header_bytes_ - 4);
  }
  if (!riff) failed_ = true;
  return riff;
}

Status WavWriter::finalize() {
  auto flushed = flush();
  // Set after a successful flush; a second call then fails as already finished. The descriptor
  // stays open until the writer is destroyed or assigned to.
  if (flushed) finished_ = true;
  return flushed;
}

Status write_samples(WavWriter& writer, uint16_t bits, std::span<const float> samples) {
  const bool floating = bits == 32;
  // Integer widths must match exactly, because the samples are quantised to `bits` but shifted by
  // the writer's own width.
  if (floating != (writer.kind() == SampleKind::floating) ||
      (!floating && (bits != writer.bits() || bits == 0 || bits > 32))) {
    return fail("Sample width does not match the WAV file");
  }
  size_t done = 0;
  while (done < samples.size()) {
    // Checked in each round, so a span that crosses the size limit is written up to the limit
    // before the call fails. An empty span succeeds without any check.
    if (writer.samples_ >= writer.sample_limit_ || writer.fd_ < 0 || writer.failed_ ||
        writer.finished_) {
      return writer.refuse_sample();
    }
    if (writer.used_ + writer.bytes_ > writer.buffer_.size()) {
      if (auto drained = writer.drain(); !drained) return drained;
    }
    const size_t room = (writer.buffer_.size() - writer.used_) / writer.bytes_;
    const uint64_t allowed = writer.sample_limit_ - writer.samples_;
    // The drain above leaves room for at least one sample and the limit was just tested, so `n` is
    // at least 1 and the loop ends.
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>({samples.size() - done, uint64_t{room}, allowed}));
    const float* in = samples.data() + done;
    uint8_t* out = writer.buffer_.data() + writer.used_;
    if (floating) {
      for (size_t i = 0; i < n; ++i) {
        uint32_t word;
        std::memcpy(&word, &in[i], 4);
        put_le32(out + 4 * i, word);
      }
    } else {
      // Quantise a run into integers first (a loop the compiler vectorises), then lay them out.
      std::array<int32_t, 1024> values;
      // Runs of at most 1024 keep the integers on the stack: 2500 samples go as 1024, 1024 and
      // 452.
      for (size_t at = 0; at < n; at += values.size()) {
        const size_t run = std::min(values.size(), n - at);
        for (size_t i = 0; i < run; ++i) values[i] = quantize_sample(in[at + i], bits);
        pack_integers(values.data(), run, writer.bytes_, writer.shift_, out + at * writer.bytes_);
      }
    }
    writer.used_ += n * writer.bytes_;
    writer.samples_ += n;
    done += n;
  }
  return {};
}

}  // namespace quorvel_audio
