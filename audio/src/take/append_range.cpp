#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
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

// Makes room for `more` samples at the end of `samples` without touching what is there.
Status reserve_more(std::vector<float>& samples, uint64_t more) {
  if (more > samples.max_size() - samples.size()) return fail("Out of memory reading audio");
  try {
    samples.reserve(samples.size() + static_cast<size_t>(more));
  } catch (const std::bad_alloc&) {
    return fail("Out of memory reading audio");
  } catch (const std::length_error&) {
    return fail("Out of memory reading audio");
  }
  return {};
}

// A WAV in the destination's rate and channel count: seek, then read exactly what is needed.
Status append_from_wav(Clip& destination, WavReader& reader, uint64_t start, uint64_t end,
                       bool muted) {
  const uint16_t channels = destination.channels;
  const uint64_t frames = reader.samples() / channels;  // channels matches the file's, never 0
  if (frames < end) return fail(kPastSource);
  if (start > UINT32_MAX) return fail("Frame index out of range");
  if (auto sought = reader.seek(start); !sought) return sought;
  // end - start < 2^32 here, so the product fits.
  const uint64_t n = (end > start ? end - start : 0) * channels;
  if (auto room = reserve_more(destination.samples, n); !room) return room;
  auto& out = destination.samples;
  const size_t before = out.size();
  if (muted) {
    out.resize(before + static_cast<size_t>(n), 0.0f);
    return {};
  }
  out.resize(before + static_cast<size_t>(n));
  uint64_t got = 0;
  while (got < n) {
    auto read = reader.read(std::span<float>(out.data() + before + got, n - got));
    if (!read) {
      out.resize(before + static_cast<size_t>(got));
      return fail(std::move(read.error()));
    }
    if (*read == 0) break;
    got += *read;
  }
  if (got < n) {
    out.resize(before + static_cast<size_t>(got));
    return fail("Source audio ended unexpectedly");
  }
  return {};
}

// Any other file: decoded whole and converted to the destination's format.
Status append_converted(Clip& destination, const std::filesystem::path& path, uint64_t start,
                        uint64_t end, bool muted) {
  auto decoded = Clip::read(path);
  if (!decoded) return fail(std::move(decoded.error()));
  auto converted = Clip::convert(std::move(*decoded), destination.sample_rate, destination.channels,
                                 destination.bits);
  if (!converted) return fail(std::move(converted.error()));
  if (converted->frames() < end) return fail(kPastSource);
  if (end <= start) return {};
  const uint16_t channels = destination.channels;
  const uint64_t n = (end - start) * channels;  // end is within the converted clip
  if (auto room = reserve_more(destination.samples, n); !room) return room;
  if (muted) {
    destination.samples.resize(destination.samples.size() + static_cast<size_t>(n), 0.0f);
  } else {
    const auto first = converted->samples.begin() + static_cast<ptrdiff_t>(start * channels);
    destination.samples.insert(destination.samples.end(), first, first + static_cast<ptrdiff_t>(n));
  }
  return {};
}

}  // namespace

Status append_range_from(Clip& destination, const std::filesystem::path& path,
                         const std::string& name, uint64_t start, uint64_t end, bool muted) {
  auto reader = WavReader::open(path);
  Status appended;
  if (reader && reader->sample_rate() == destination.sample_rate &&
      reader->channels() == destination.channels) {
    appended = append_from_wav(destination, *reader, start, end, muted);
  } else {
    reader = fail("not read as WAV");  // closes the file before it is decoded
    appended = append_converted(destination, path, start, end, muted);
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
  return take_detail::append_range_from(*this, source, source.string(), start, end, muted);
}

}  // namespace quorvel_audio
