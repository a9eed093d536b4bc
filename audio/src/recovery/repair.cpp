/*
 * Rewrites the two size fields of an unfinished WAV file so that they match the audio actually on
 * disk, and cuts off a partial last frame. The new header is built and checked in memory first,
 * and the file is written only once every check has passed, so a rejected recording stays
 * unchanged. The sizes are derived from the file's length, not from the old fields, so a second
 * run over a repaired file arrives at the same values.
 */
#include "repair.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>

#include "quorvel/audio/wav.hpp"

namespace quorvel_audio::device::recovery {

using quorvel_core::fail;
using quorvel_core::fail_os;

namespace {

// Longest header a recording has: RIFF, WAVE and a 40-byte extensible "fmt " chunk.
constexpr uint64_t kLongestHeader = 68;
// Smallest file that can hold a frame: the 44-byte header and one byte.
constexpr uint64_t kSmallestRecording = 45;
// The largest 32-bit value, so both size fields can hold any length derived from an accepted file.
constexpr uint64_t kLargestRecording = 4294967295u;

uint16_t read16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// WAV numbers are little-endian. Each byte is widened to unsigned first, because shifting a
// promoted int left by 24 could reach its sign bit.
uint32_t read32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

void write32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Reads from the start of the file whatever its current position, which pread leaves unmoved.
// Short reads continue where they stopped.
Status read_exactly(int fd, uint8_t* out, size_t count, const std::filesystem::path& name) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail_os("Cannot read " + name.string(), errno);
    }
    if (got == 0) return fail(kIncompleteMessage);  // the file shrank under us
    done += static_cast<size_t>(got);
  }
  return {};
}

Status write_at(int fd, const uint8_t* bytes, size_t count, uint64_t offset,
                const std::filesystem::path& name) {
  size_t done = 0;
  while (done < count) {
    const ssize_t put = ::pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail_os("Cannot write " + name.string(), errno);
    }
    done += static_cast<size_t>(put);
  }
  return {};
}

}  // namespace

Result<Repaired> repair_header(const UnfinishedRecording& recording) {
  const int fd = recording.fd();
  const auto& name = recording.path;

  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail_os("Cannot read " + name.string(), errno);
  if (info.st_size < 0) return fail(kIncompleteMessage);
  const auto size = static_cast<uint64_t>(info.st_size);
  if (size < kSmallestRecording || size > kLargestRecording) return fail(kIncompleteMessage);

  std::array<uint8_t, kLongestHeader> head{};
  // A short file can hold fewer than 68 bytes, and asking for more would end in the
  // incomplete-file error.
  const size_t head_bytes = static_cast<size_t>(std::min(size, kLongestHeader));
  if (auto read = read_exactly(fd, head.data(), head_bytes, name); !read) {
    return fail(std::move(read.error()));
  }

  // Every offset below lies inside the bytes read: n is 16 or 40 and 28 + n < size.
  if (std::memcmp(head.data(), "RIFF", 4) != 0 ||
      std::memcmp(head.data() + 8, "WAVEfmt ", 8) != 0) {
    return fail(kBadHeaderMessage);
  }
  const uint32_t fmt_size = read32(head.data() + 16);
  // A format chunk of 16 bytes puts the audio at byte 44, one of 40 bytes at byte 68. At least one
  // byte must follow the header.
  if ((fmt_size != 16 && fmt_size != 40) || 28 + uint64_t{fmt_size} >= size) {
    return fail(kBadHeaderMessage);
  }
  if (std::memcmp(head.data() + 20 + fmt_size, "data", 4) != 0) return fail(kBadHeaderMessage);
  const uint64_t header = 28 + uint64_t{fmt_size};

  const uint16_t block = read16(head.data() + 32);
  if (block == 0) return fail(kFrameSizeMessage);
  if (size - header < block) return fail(kNoFramesMessage);

  // The division drops a partial frame. With 1049 bytes, a 44-byte header and 4-byte frames, 1005
  // bytes give 251 frames and 1004 data bytes; the RIFF size becomes 1040 and the file is cut to
  // 1048.
  const uint64_t frames = (size - header) / block;
  const uint64_t data = frames * block;  // at most size - header, so it fits 32 bits
  write32(head.data() + 4, static_cast<uint32_t>(header + data - 8));
  write32(head.data() + 24 + fmt_size, static_cast<uint32_t>(data));

  // Parses the patched copy against the length the file will have after the cut, not its present
  // one.
  auto parsed = WavHeader::parse(std::span<const uint8_t>(head.data(), header), header + data);
  if (!parsed) return fail(std::move(parsed.error()));
  const quorvel_core::Format format{parsed->sample_rate, parsed->channels, parsed->bits};
  if (auto allowed = format.check(); !allowed) return fail(std::move(allowed.error()));
  const bool floating = parsed->kind == SampleKind::floating;
  // 32-bit audio must be floating point and other depths must not be. The frame size and count
  // worked out above must also agree with what the parser found.
  if (floating != (format.bit_depth == 32) ||
      uint64_t{format.channels} * format.bit_depth / 8 != block ||
      parsed->samples() / format.channels != frames) {
    return fail(kUnexpectedFormatMessage);
  }

  // Only the two 4-byte fields are written, and before the cut, so stopping in between leaves at
  // most some extra bytes after the audio.
  if (auto put = write_at(fd, head.data() + 4, 4, 4, name); !put)
    return fail(std::move(put.error()));
  if (auto put = write_at(fd, head.data() + 24 + fmt_size, 4, 24 + fmt_size, name); !put) {
    return fail(std::move(put.error()));
  }
  if (header + data != size) {
    while (::ftruncate(fd, static_cast<off_t>(header + data)) != 0) {
      if (errno != EINTR) return fail_os("Cannot cut " + name.string(), errno);
    }
  }
  // Success is reported only after the new sizes and length have been flushed.
  if (::fsync(fd) != 0) return fail_os("Cannot sync " + name.string(), errno);
  return Repaired{format, frames};
}

}  // namespace quorvel_audio::device::recovery
