/*
 * Closes owned descriptors and moves whole contents through them, looping over short reads and
 * writes and retrying those a signal interrupts; failures carry the errno and the file's name.
 */
#include "quorvel/core/fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel_core {

void UniqueFd::reset(int fd) noexcept {
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Status UniqueFd::close(const std::filesystem::path& name) {
  // Ownership is given up before closing, so a failed close is reported once and the number is not
  // closed again.
  const int fd = release();
  if (fd < 0) return {};
  // EINTR counts as closed, since Linux has already released the descriptor.
  if (::close(fd) != 0 && errno != EINTR) return fail_os("Cannot close " + name.string(), errno);
  return {};
}

Result<std::string> read_all(int fd, const std::filesystem::path& name) {
  std::string out;
  struct stat info {};
  // The size only saves regrowth; the loop reads to end of file, so a file reporting size 0 is
  // still read whole.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    out.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail_os("Cannot read " + name.string(), errno);
    }
    if (got == 0) return out;
    out.append(buffer, static_cast<size_t>(got));
  }
}

Result<std::string> read_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail_os("Cannot read " + path.string(), errno);
  return read_all(fd.get(), path);
}

Status write_all(int fd, std::string_view bytes, const std::filesystem::path& name) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail_os("Cannot write " + name.string(), errno);
    }
    // A write may take only part of the bytes; the rest goes round again.
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return {};
}

}  // namespace quorvel_core
