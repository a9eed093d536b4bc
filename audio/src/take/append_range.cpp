#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <span>
#include <stdexcept>
#include <string>

#include "quorvel/audio/wav.hpp"
#include "quorvel/core/paths.hpp"
#include "source_file.hpp"

namespace quorvel_audio {

using quorvel_core::fail;
using quorvel_core::fail_os;

namespace take_detail {

namespace {

constexpr const char* kPastSource = "Edit extends past source audio";

// A WAV in the destination's rate and channel count: seek, then read exactly what is needed.
Status append_from_wav(Fill& destination, WavReader& reader, uint64_t start, uint64_t end,
                       bool muted) {
  const uint16_t channels = destination.clip.channels;
  const uint64_t frames = reader.samples() / channels;  // channels matches the file's, never 0
  if (frames < end) return fail(kPastSource);
  if (start > UINT32_MAX) return fail("Frame index out of range");
  if (auto sought = reader.seek(start); !sought) return sought;
  // end - start < 2^32 here, so the product fits.
  const uint64_t n = (end > start ? end - start : 0) * channels;
  auto room = destination.room(n);
  if (!room) return fail(std::move(room.error()));
  if (muted) {
    std::fill_n(*room, static_cast<size_t>(n), 0.0f);
    destination.used += static_cast<size_t>(n);
    return {};
  }
  uint64_t got = 0;
  while (got < n) {
    auto read = reader.read(std::span<float>(*room + got, static_cast<size_t>(n - got)));
    if (!read) {
      destination.used += static_cast<size_t>(got);
      return fail(std::move(read.error()));
    }
    if (*read == 0) break;
    got += *read;
  }
  destination.used += static_cast<size_t>(got);
  if (got < n) return fail("Source audio ended unexpectedly");
  return {};
}

// Any other file: decoded whole and converted to the destination's format.
Status append_converted(Fill& destination, const std::filesystem::path& path, uint64_t start,
                        uint64_t end, bool muted) {
  const Clip& format = destination.clip;
  auto decoded = Clip::read(path);
  if (!decoded) return fail(std::move(decoded.error()));
  auto converted =
      Clip::convert(std::move(*decoded), format.sample_rate, format.channels, format.bits);
  if (!converted) return fail(std::move(converted.error()));
  if (converted->frames() < end) return fail(kPastSource);
  if (end <= start) return {};
  const uint16_t channels = format.channels;
  const uint64_t n = (end - start) * channels;  // end is within the converted clip
  auto room = destination.room(n);
  if (!room) return fail(std::move(room.error()));
  if (muted) {
    std::fill_n(*room, static_cast<size_t>(n), 0.0f);
  } else {
    std::copy_n(converted->samples.begin() + static_cast<ptrdiff_t>(start * channels),
                static_cast<size_t>(n), *room);
  }
  destination.used += static_cast<size_t>(n);
  return {};
}

}  // namespace

Result<float*> Fill::room(uint64_t n) {
  auto& samples = clip.samples;
  if (n > samples.max_size() - used) return fail("Out of memory reading audio");
  const size_t needed = used + static_cast<size_t>(n);
  try {
    // Exactly the room asked for, as a plain append would reserve it.
    if (samples.capacity() < needed) samples.reserve(needed);
    if (samples.size() < needed) samples.resize(needed);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory reading audio");
  } catch (const std::length_error&) {
    return fail("Out of memory reading audio");
  }
  return samples.data() + used;
}

Status append_range_from(Fill& destination, const std::filesystem::path& path,
                         const std::string& name, uint64_t start, uint64_t end, bool muted,
                         WavReader* reader) {
  const Clip& format = destination.clip;
  Status appended;
  if (reader && reader->sample_rate() == format.sample_rate &&
      reader->channels() == format.channels) {
    appended = append_from_wav(destination, *reader, start, end, muted);
  } else if (reader) {
    appended = append_converted(destination, path, start, end, muted);
  } else {
    auto opened = WavReader::open(path);
    if (opened && opened->sample_rate() == format.sample_rate &&
        opened->channels() == format.channels) {
      appended = append_from_wav(destination, *opened, start, end, muted);
    } else {
      opened = fail("not read as WAV");  // closes the file before it is decoded
      appended = append_converted(destination, path, start, end, muted);
    }
  }
  if (!appended && path.string() != name) {
    // Errors of the readers name the reopened descriptor; the innermost link says which file.
    appended.error().chain.push_back("Reading " + name);
  }
  return appended;
}

Result<SourceFile> open_in_project(const std::filesystem::path& root, std::string_view relative) {
  auto path = quorvel_core::local(root, relative);
  if (!path) return fail(std::move(path.error()));
  // Non-blocking so that a pipe put in place of a take file cannot hang the open.
  auto fd = quorvel_core::open_no_follow(*path, O_RDONLY | O_NONBLOCK);
  if (!fd) return fail(std::move(fd.error()));
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return fail_os("Cannot read " + path->string(), errno);
  if (!S_ISREG(info.st_mode)) return fail("Not a regular file: " + std::string(relative));
  SourceFile file;
  file.path = "/proc/self/fd/" + std::to_string(fd->get());
  // Without /proc the checked path is the best there is.
  if (::access(file.path.c_str(), F_OK) != 0) file.path = *path;
  file.fd = std::move(*fd);
  return file;
}

}  // namespace take_detail

Status Clip::append_range(const std::filesystem::path& source, uint64_t start, uint64_t end,
                          bool muted) {
  take_detail::Fill fill{*this, samples.size()};
  auto appended = take_detail::append_range_from(fill, source, source.string(), start, end, muted);
  fill.finish();
  return appended;
}

}  // namespace quorvel_audio
