/*
 * Creates and fills the temporary WAV file for one host. Destination::create opens a new file in
 * the project's .quorvel folder, sample appends values while tracking frame count and peak, and
 * finish completes the file and passes it on as a HostFile. TemporaryFile owns the path
 * throughout, so an abandoned file is removed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <string>
#include <system_error>

#include "quorvel/audio/split.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/random_name.hpp"

namespace quorvel_audio::split {

using quorvel_core::fail;
using quorvel_core::fail_os;
using quorvel_core::UniqueFd;

namespace {

using quorvel_core::random_suffix;

constexpr int kNameAttempts = 64;
constexpr size_t kWriteBuffer = 8192;

}  // namespace

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept : path_(std::move(other.path_)) {
  // A moved-from path has an unspecified value, so it is cleared; otherwise two objects could
  // remove the same file.
  other.path_.clear();
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  // Without this test, assigning an object to itself would delete its own file.
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

void TemporaryFile::remove() noexcept {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

Result<Destination> Destination::create(const std::filesystem::path& root, Format format) {
  auto folder = quorvel_core::local(root, ".quorvel");
  if (!folder) return fail(std::move(folder.error()));
  std::error_code made;
  std::filesystem::create_directories(*folder, made);
  if (made) return fail_os("Cannot create folder " + folder->string(), made.value());
  // A link put in place of the folder while it was being made is refused here.
  folder = quorvel_core::local(root, ".quorvel");
  if (!folder) return fail(std::move(folder.error()));

  TemporaryFile file;
  UniqueFd fd;
  for (int attempt = 0; attempt < kNameAttempts && !fd; ++attempt) {
    const std::filesystem::path path = *folder / ("host-" + random_suffix());
    // O_EXCL makes open fail with EEXIST if the name is taken, so no existing file is overwritten.
    // Only that error leads to another random name; others end the loop at once.
    fd = UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd) {
      file = TemporaryFile(path);
    } else if (errno != EEXIST) {
      return fail_os("Cannot create " + path.string(), errno);
    }
  }
  if (!fd) return fail_os("Cannot create a new file in " + folder->string(), EEXIST);

  auto writer = WavWriter::over(fd.get(), format.sample_rate, format.channels, format.bit_depth,
                                kWriteBuffer);
  if (!writer) return fail(std::move(writer.error()));
  return Destination{std::move(*writer), std::move(file), std::move(fd), 0, 0.0f, format.bit_depth};
}

Status Destination::sample(float value) {
  if (auto written = write_sample(writer, bits, value); !written) return written;
  const float magnitude = std::fabs(value);
  if (magnitude > peak) peak = magnitude;  // false for NaN, which leaves the peak alone
  // One call counts as one frame, which holds for a single channel. A failed write returns earlier
  // and is not counted.
  ++frames;
  return {};
}

Result<HostFile> Destination::finish(Destination destination) {
  // Returning early drops the destination, which removes the file.
  if (auto finished = destination.writer.finalize(); !finished) {
    return fail(std::move(finished.error()));
  }
  const std::string name = destination.file.path().string();
  if (::fsync(destination.handle.get()) != 0) return fail_os("Cannot flush " + name, errno);
  if (auto closed = destination.handle.close(name); !closed) return fail(std::move(closed.error()));
  return HostFile{std::move(destination.file), destination.frames, destination.peak};
}

}  // namespace quorvel_audio::split
