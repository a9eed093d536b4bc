#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "quorvel/audio/segment.hpp"
#include "quorvel/core/clock.hpp"
#include "quorvel/core/paths.hpp"

namespace quorvel_audio::device {

using quorvel_core::fail;
using quorvel_core::fail_os;
using quorvel_core::UniqueFd;

namespace {

constexpr size_t kWriteBuffer = 8192;
// Stamps have millisecond steps: a segment of the same line begun within the same millisecond
// waits for the next one rather than failing.
constexpr int kStampAttempts = 5;

}  // namespace

std::string segment_name(std::string_view line, std::string_view stamp) {
  return "takes/" + std::string(line) + "/." + std::string(stamp) + ".wav.tmp";
}

Result<RecordingFile> open_segment_file(const std::filesystem::path& root, std::string_view line,
                                        Format format) {
  std::string name;
  std::filesystem::path path;
  UniqueFd fd;
  for (int attempt = 0; attempt < kStampAttempts && !fd; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    name = segment_name(line, quorvel_core::stamp());
    auto resolved = quorvel_core::local(root, name);
    if (!resolved) return fail(std::move(resolved.error()));
    path = std::move(*resolved);
    std::error_code made;
    std::filesystem::create_directories(path.parent_path(), made);
    if (made) return fail_os("Cannot create folder " + path.parent_path().string(), made.value());
    // The folders were made after `local` looked; a link put in their place is refused again.
    if (auto again = quorvel_core::local(root, name); !again) return fail(std::move(again.error()));
    fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd && errno != EEXIST) return fail_os("Cannot create " + path.string(), errno);
  }
  if (!fd) return fail_os("Cannot create " + path.string(), EEXIST);
  // From here on a failure removes the new file again; it never held audio.
  struct Remove {
    const std::filesystem::path* path;
    ~Remove() {
      if (path) ::unlink(path->c_str());
    }
  } remove{&path};

  UniqueFd data(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!data) return fail_os("Cannot open " + path.string(), errno);
  auto lock = quorvel_core::FileLock::wait_lock(std::move(fd), path);
  if (!lock) return fail(std::move(lock.error()));
  auto writer = WavWriter::over(data.get(), format.sample_rate, format.channels, format.bit_depth,
                                kWriteBuffer);
  if (!writer) return fail(std::move(writer.error()));
  remove.path = nullptr;
  const uint64_t limit = wav_frame_limit(format.channels, format.bit_depth);
  return RecordingFile{std::move(*lock),
                       std::move(data),
                       std::move(*writer),
                       std::move(path),
                       std::move(name),
                       0,
                       0.0f,
                       limit,
                       format};
}

Status finish_segment_file(RecordingFile file) {
  if (auto finished = file.writer.finalize(); !finished) return fail(std::move(finished.error()));
  if (::fsync(file.handle.fd()) != 0) return fail_os("Cannot flush " + file.path.string(), errno);
  if (auto closed = file.data.close(file.path); !closed) return fail(std::move(closed.error()));
  // The lock goes with the last handle, when `file` is dropped here.
  return {};
}

}  // namespace quorvel_audio::device
