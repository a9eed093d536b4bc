/*
 * Reads WAV headers and turns the sample data into floats or a peak value. One chunk walker serves
 * both a byte span in memory and an open file, since it fetches bytes through a callback. The
 * header it returns fixes the data offset, the container width and the sample kind that later
 * calls decode by. Reading then runs from a sample position the reader keeps itself: a load fills
 * the shared buffer without moving that position, and the caller advances it once the samples are
 * used. A NaN or infinite float sample stops reading with an error that lasts until a seek.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

#include "byte_order.hpp"
#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/wav.hpp"

namespace quorvel_audio {

using quorvel_core::fail;
using quorvel_core::fail_os;

namespace {

// A file of many tiny chunks before its data is not audio we want to walk through.
constexpr int kMaxChunks = 4096;

constexpr std::array<uint8_t, 14> kSubformatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Reads exactly `size` bytes at `offset` into `out`, or fails.
using ReadAt = std::function<Status(uint64_t offset, uint8_t* out, size_t size)>;

// `size` is the size the chunk states and may exceed what was read, so `f` must give access to 40
// bytes once `size` is 40 or more. Fields are stored in `header` before they are checked; after a
// failure its contents mean nothing.
Status parse_format(const uint8_t* f, uint32_t size, WavHeader& header) {
  if (size < 16) return fail("Invalid WAV format chunk");
  const uint16_t tag = get_le16(f);
  header.channels = get_le16(f + 2);
  header.sample_rate = get_le32(f + 4);
  header.block_align = get_le16(f + 12);
  const uint16_t declared_bits = get_le16(f + 14);
  if (header.channels == 0) return fail("WAV file without channels");
  if (header.block_align == 0 || header.block_align % header.channels != 0) {
    return fail("Invalid WAV frame size");
  }
  // The container width comes from the frame size, not from the declared bits: a frame of 6 bytes
  // with 2 channels gives 3 bytes, so 24 bits. Widths over 4 bytes, such as 64-bit floats, are
  // refused because the decoding loops stop at 4.
  const uint32_t container_bytes = header.block_align / header.channels;
  if (container_bytes > 4) return fail("Unsupported WAV sample width");
  header.container_bits = static_cast<uint16_t>(container_bytes * 8);

  uint16_t code = tag;
  uint16_t valid_bits = declared_bits;
  if (tag == 0xFFFE) {
    // The extended layout is read up to byte 40 (the tail below starts at 26 and has 14 bytes), so
    // a shorter chunk must fail before those reads.
    if (size < 40 || get_le16(f + 16) < 22) return fail("Invalid WAV format chunk");
    if (declared_bits != header.container_bits) return fail("Invalid WAV frame size");
    valid_bits = get_le16(f + 18);
    // A valid width of zero falls back to the declared width, which the check above has just made
    // equal to the container.
    if (valid_bits == 0) valid_bits = declared_bits;
    code = get_le16(f + 24);
    if (std::memcmp(f + 26, kSubformatTail.data(), kSubformatTail.size()) != 0) {
      return fail("Unsupported WAV sample format");
    }
  }
  if (code == 1) {
    header.kind = SampleKind::integer;
  } else if (code == 3) {
    header.kind = SampleKind::floating;
  } else {
    return fail("Unsupported WAV sample format");
  }
  // The zero test serves the plain tag, where the declared bits arrive here unchecked. The valid
  // width must also call for exactly this container, so samples with a whole unused byte are
  // refused.
  if (valid_bits == 0 || valid_bits > header.container_bits ||
      wav_sample_bytes(valid_bits) != container_bytes) {
    return fail("Invalid WAV frame size");
  }
  // Float decoding copies four bytes straight into a `float`, so no other float width may get past
  // this point.
  if (header.kind == SampleKind::floating && (valid_bits != 32 || container_bytes != 4)) {
    return fail("Unsupported WAV sample format");
  }
  header.bits = valid_bits;
  return {};
}

// Walks the chunks from byte 12 until it meets the data chunk and returns there; what follows the
// data is never looked at. The overall size stated in the RIFF header is not used, just
// `file_length`.
Result<WavHeader> parse_chunks(const ReadAt& read_at, uint64_t file_length) {
  if (file_length < 12) return fail("Not a WAV file");
  uint8_t riff[12];
  if (auto got = read_at(0, riff, 12); !got) return fail(std::move(got.error()));
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return fail("Not a WAV file");
  }
  WavHeader header;
  bool have_format = false;
  uint64_t pos = 12;
  for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
    if (pos + 8 > file_length) return fail("WAV file without audio data");
    uint8_t head[8];
    if (auto got = read_at(pos, head, 8); !got) return fail(std::move(got.error()));
    const uint32_t size = get_le32(head + 4);
    const uint64_t body = pos + 8;
    // The data chunk is handled before the bounds check below, so a recording cut short still
    // opens. `samples_on_disk` tells how much of it is really there.
    if (std::memcmp(head, "data", 4) == 0) {
      if (!have_format) return fail("WAV audio data comes before its format");
      header.data_offset = body;
      header.data_bytes = size;  // kept as stated: a cut file holds less
      return header;
    }
    if (body + size > file_length) return fail("WAV chunk extends past the end of the file");
    // The first format chunk wins; a later one is skipped like any unknown chunk.
    if (std::memcmp(head, "fmt ", 4) == 0 && !have_format) {
      uint8_t format[40] = {};
      // At most 40 bytes are copied, whatever size the chunk states. With a 16-byte chunk the rest
      // of `format` stays zero, and `parse_format` gets the stated size to decide which fields it
      // may use.
      const uint32_t take = std::min<uint32_t>(size, sizeof format);
      if (auto got = read_at(body, format, take); !got) return fail(std::move(got.error()));
      if (auto parsed = parse_format(format, size, header); !parsed) {
        return fail(std::move(parsed.error()));
      }
      have_format = true;
    }
    // A chunk of 5 bytes with its body at 20 puts the next one at 26. If the padding byte is
    // missing at the end of the file, `pos` lands one past the end and the next round reports
    // missing audio data.
    pos = body + size + (size & 1);  // chunks are padded to even sizes
  }
  return fail("Too many chunks in the WAV file");
}

// Integer samples of `bytes` bytes as floats in -1.0..1.0 (value x 2^(1-bits) of the container),
// one loop per width so that each vectorises.
void unpack_integers(const uint8_t* in, size_t count, uint16_t bytes, float* out) {
  switch (bytes) {
    case 1:
      for (size_t i = 0; i < count; ++i) {
        // 8-bit samples are unsigned with their zero at 128: byte 0 gives -1.0, 128 gives 0.0 and
        // 255 gives 127/128.
        out[i] = static_cast<float>(static_cast<int>(in[i]) - 128) * 0x1p-7f;
      }
      break;
    case 2:
      for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(static_cast<int16_t>(get_le16(in + 2 * i))) * 0x1p-15f;
      }
      break;
    case 3:
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = in + 3 * i;
        // The three bytes go into the top of the word so that the sample's sign bit becomes bit
        // 31; the shift right by 8 then extends it. Bytes FF FF FF make 0xFFFFFF00, which becomes
        // -1.
        const auto word = static_cast<int32_t>((uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) |
                                               (uint32_t{p[2]} << 24));
        out[i] = static_cast<float>(word >> 8) * 0x1p-23f;
      }
      break;
    default:
      for (size_t i = 0; i < count; ++i) {
        // A `float` holds 24 significant bits, so large 32-bit samples are rounded: 2147483647
        // becomes exactly 1.0.
        out[i] = static_cast<float>(static_cast<int32_t>(get_le32(in + 4 * i))) * 0x1p-31f;
      }
      break;
  }
}

// The largest magnitude among `count` integer samples of `bytes` bytes, as a whole number of
// steps of the container (what `unpack_integers` scales by a power of two).
uint32_t integer_peak(const uint8_t* in, size_t count, uint16_t bytes) {
  // Both extremes start at zero, so an empty run has a peak of 0.
  int64_t low = 0;
  int64_t high = 0;
  switch (bytes) {
    case 1:
      for (size_t i = 0; i < count; ++i) {
        const int v = static_cast<int>(in[i]) - 128;
        low = std::min<int64_t>(low, v);
        high = std::max<int64_t>(high, v);
      }
      break;
    case 2: {
      int32_t lo = 0;
      int32_t hi = 0;
      for (size_t i = 0; i < count; ++i) {
        const int32_t v = static_cast<int16_t>(get_le16(in + 2 * i));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      low = lo;
      high = hi;
      break;
    }
    case 3: {
      int32_t lo = 0;
      int32_t hi = 0;
      // Four samples from three four-byte words, each with its own running extremes; the rest
      // byte by byte.
      const auto signed24 = [](uint32_t low_bits) {
        // Shifting left first discards the top byte, which belongs to the next sample: 0x12FFFFFE
        // becomes 0xFFFFFE00 and then -2.
        return static_cast<int32_t>(low_bits << 8) >> 8;
      };
      int32_t low4[4] = {};
      int32_t high4[4] = {};
      size_t i = 0;
      for (; i + 4 <= count; i += 4) {
        const uint8_t* p = in + 3 * i;
        const uint32_t w0 = get_le32(p);
        const uint32_t w1 = get_le32(p + 4);
        const uint32_t w2 = get_le32(p + 8);
        // Twelve bytes hold four samples that straddle the words. The second takes the top byte of
        // `w0` and the low two of `w1`, the third takes the top two of `w1` and the low one of
        // `w2`. The fourth already fills the top of `w2`, so a signed shift is enough.
        const int32_t v[4] = {signed24(w0), signed24((w0 >> 24) | (w1 << 8)),
                              signed24((w1 >> 16) | (w2 << 16)), static_cast<int32_t>(w2) >> 8};
        for (int j = 0; j < 4; ++j) {
          low4[j] = std::min(low4[j], v[j]);
          high4[j] = std::max(high4[j], v[j]);
        }
      }
      for (int j = 0; j < 4; ++j) {
        lo = std::min(lo, low4[j]);
        hi = std::max(hi, high4[j]);
      }
      // Up to three samples remain. Reading them by single bytes keeps the loop from touching
      // anything past the last sample.
      for (; i < count; ++i) {
        const uint8_t* p = in + 3 * i;
        const auto v = static_cast<int32_t>((uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) |
                                            (uint32_t{p[2]} << 24)) >>
                       8;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      low = lo;
      high = hi;
      break;
    }
    default:
      for (size_t i = 0; i < count; ++i) {
        const int64_t v = static_cast<int32_t>(get_le32(in + 4 * i));
        low = std::min(low, v);
        high = std::max(high, v);
      }
      break;
  }
  // The lowest value is negated in 64 bits, since -2147483648 has no positive counterpart in
  // `int32_t`; the result 2147483648 still fits the unsigned return type.
  return static_cast<uint32_t>(std::max(-low, high));
}

// These factors must stay equal to those in `unpack_integers`, or `read_peak` would disagree with
// the samples that `read` delivers.
float integer_scale(uint16_t bytes) {
  switch (bytes) {
    case 1:
      return 0x1p-7f;
    case 2:
      return 0x1p-15f;
    case 3:
      return 0x1p-23f;
    default:
      return 0x1p-31f;
  }
}

}  // namespace

// `head` may be just the start of the file, while `file_length` is the length of the whole,
// against which chunk sizes are checked. If the walk needs bytes beyond `head`, parsing fails as
// incomplete.
Result<WavHeader> WavHeader::parse(std::span<const uint8_t> head, uint64_t file_length) {
  auto from_bytes = [&](uint64_t offset, uint8_t* out, size_t size) -> Status {
    // The offset is tested first so that the subtraction cannot wrap below zero.
    if (offset > head.size() || size > head.size() - offset) {
      return fail("WAV header is incomplete");
    }
    std::memcpy(out, head.data() + offset, size);
    return {};
  };
  return parse_chunks(from_bytes, file_length);
}

Result<WavReader> WavReader::open(const std::filesystem::path& path) {
  WavReader reader;
  // The descriptor belongs to `reader` from here on, so each early return below closes it through
  // the destructor.
  reader.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (reader.fd_ < 0) return fail_os("Cannot open " + path.string(), errno);
  struct stat info;
  if (::fstat(reader.fd_, &info) != 0) return fail_os("Cannot read " + path.string(), errno);
  if (!S_ISREG(info.st_mode)) return fail("Not a WAV file");
  reader.file_length_ = static_cast<uint64_t>(info.st_size);
  const int fd = reader.fd_;
  auto from_file = [fd](uint64_t offset, uint8_t* out, size_t size) -> Status {
    while (size > 0) {
      ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail_os("Cannot read WAV file", errno);
      }
      // The walker stays within the length that `fstat` gave, so an end of file here means the
      // file has shrunk since then.
      if (n == 0) return fail("WAV header is incomplete");
      out += n;
      size -= static_cast<size_t>(n);
      offset += static_cast<uint64_t>(n);
    }
    return {};
  };
  auto header = parse_chunks(from_file, reader.file_length_);
  if (!header) return fail(std::move(header.error()));
  reader.header_ = *header;
  try {
    reader.buffer_.resize(kBufferBytes);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory for the WAV read buffer");
  }
  return reader;
}

WavReader::WavReader(WavReader&& other) noexcept {
  *this = std::move(other);
}

WavReader& WavReader::operator=(WavReader&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // The source is left with -1, so that the two destructors do not close the same descriptor
    // twice.
    fd_ = std::exchange(other.fd_, -1);
    header_ = other.header_;
    file_length_ = other.file_length_;
    next_sample_ = other.next_sample_;
    invalid_sample_ = other.invalid_sample_;
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

WavReader::~WavReader() {
  if (fd_ >= 0) ::close(fd_);
}

uint64_t WavReader::samples_on_disk() const {
  if (header_.container_bits == 0 || file_length_ <= header_.data_offset) return 0;
  // Division drops a partial last sample: 10 bytes of 24-bit data count as 3 samples. The result
  // is capped by the stated count because other chunks may follow the data.
  const uint64_t whole = (file_length_ - header_.data_offset) / (header_.container_bits / 8);
  return std::min(whole, samples());
}

Status WavReader::seek(uint64_t frame) {
  // Seeking to exactly `frames()` is allowed; the next read then returns 0 samples.
  if (frame > frames()) return fail("Seek beyond the end of the audio data");
  next_sample_ = frame * header_.channels;
  // Clearing the flag lets a caller continue beyond a bad sample by seeking past it.
  invalid_sample_ = false;
  return {};
}

// Fills the buffer from `next_sample_` on and returns the number of whole samples it got. `count`
// times the sample width must fit in `buffer_`, which the callers ensure through `per_chunk`. A
// result below `count` means the file ended, and trailing bytes of a broken sample are not
// counted.
Result<size_t> WavReader::load(size_t count) {
  const uint16_t bytes = header_.container_bits / 8;
  const uint64_t offset = header_.data_offset + next_sample_ * bytes;
  size_t got = 0;
  while (got < count * bytes) {
    ssize_t n =
        ::pread(fd_, buffer_.data() + got, count * bytes - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_os("Cannot read WAV file", errno);
    }
    if (n == 0) break;  // the file ends before the data chunk does
    got += static_cast<size_t>(n);
  }
  return got / bytes;
}

// Returns fewer samples than asked for at the end of the data or in a cut file, and 0 once nothing
// is left.
Result<size_t> WavReader::read(std::span<float> out) {
  if (invalid_sample_) return fail("Invalid audio sample");
  const uint16_t bytes = header_.container_bits / 8;
  const uint64_t stated = samples();
  const uint64_t left = stated > next_sample_ ? stated - next_sample_ : 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(out.size(), left));
  const size_t per_chunk = buffer_.size() / bytes;
  size_t done = 0;
  while (done < wanted) {
    const size_t chunk = std::min(wanted - done, per_chunk);
    auto loaded = load(chunk);
    if (!loaded) return fail(std::move(loaded.error()));
    const size_t whole = *loaded;
    float* dst = out.data() + done;
    const uint8_t* src = buffer_.data();
    if (header_.kind == SampleKind::floating) {
      for (size_t i = 0; i < whole; ++i) {
        uint32_t word = get_le32(src + 4 * i);
        float value;
        std::memcpy(&value, &word, 4);
        // Good samples before the bad one are still delivered: with the bad one at index 5 of the
        // first load, this call returns 5 and the next one fails. The position stays on the bad
        // sample.
        if (!std::isfinite(value)) {
          invalid_sample_ = true;
          next_sample_ += i;
          done += i;
          if (done == 0) return fail("Invalid audio sample");
          return done;
        }
        dst[i] = value;
      }
    } else {
      unpack_integers(src, whole, bytes, dst);
    }
    next_sample_ += whole;
    done += whole;
    if (whole < chunk) break;
  }
  return done;
}

Result<WavReader::Peak> WavReader::read_peak(size_t count) {
  Peak result;
  if (header_.kind == SampleKind::floating) {
    std::vector<float> scratch;
    try {
      // The scratch holds one float for each byte of `buffer_`, so one pass here may take several
      // loads inside `read`.
      scratch.resize(std::min<size_t>(count, buffer_.size()));
    } catch (const std::bad_alloc&) {
      return fail("Out of memory reading audio");
    }
    while (result.samples < count) {
      const size_t want = std::min(count - result.samples, scratch.size());
      auto read = this->read(std::span<float>(scratch.data(), want));
      if (!read) return fail(std::move(read.error()));
      result.peak = std::max(result.peak, peak_of(std::span<const float>(scratch.data(), *read)));
      result.samples += *read;
      // A short read means the end of the data or a bad sample. In the second case the peak of the
      // samples before it is returned, and the next call reports the error.
      if (*read < want) break;
    }
    return result;
  }
  if (invalid_sample_) return fail("Invalid audio sample");
  // Whole takes pass through here: fewer, larger reads.
  try {
    // The buffer keeps this larger size, so later `read` calls load bigger pieces as well.
    if (buffer_.size() < 3 * kBufferBytes) buffer_.resize(3 * kBufferBytes);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory reading audio");
  }
  // Integers scale by a power of two, so the largest magnitude scales to the largest float.
  const uint16_t bytes = header_.container_bits / 8;
  const uint64_t stated = samples();
  const uint64_t left = stated > next_sample_ ? stated - next_sample_ : 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(count, left));
  const size_t per_chunk = buffer_.size() / bytes;
  uint32_t steps = 0;
  while (result.samples < wanted) {
    const size_t chunk = std::min(wanted - result.samples, per_chunk);
    auto loaded = load(chunk);
    if (!loaded) return fail(std::move(loaded.error()));
    const size_t whole = *loaded;
    steps = std::max(steps, integer_peak(buffer_.data(), whole, bytes));
    next_sample_ += whole;
    result.samples += whole;
    if (whole < chunk) break;
  }
  // Scaling happens once, after the scan: 16384 steps of a 16-bit file give 0.5, and 32768 steps
  // give 1.0.
  result.peak = static_cast<float>(steps) * integer_scale(bytes);
  return result;
}

}  // namespace quorvel_audio
