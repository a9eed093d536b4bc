/*
 * Takes exclusive flock locks and hands back a FileLock built from the locked descriptor. Two of
 * the calls wait for the current holder and one gives up at once; all of them start again when a
 * signal interrupts the wait.
 */
#include "quorvel/core/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "quorvel/core/paths.hpp"

namespace quorvel_core {

Result<FileLock> FileLock::acquire(const std::filesystem::path& path) {
  // The lock file is created on first use and not truncated, so content already there stays.
  auto fd = open_no_follow(path, O_RDWR | O_CREAT, 0666);
  if (!fd) return fail(std::move(fd.error()));
  while (::flock(fd->get(), LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    return fail_os("Cannot lock " + path.string(), errno);
  }
  return FileLock(std::move(*fd));
}

Result<FileLock> FileLock::try_lock(UniqueFd fd, const std::filesystem::path& name) {
  // With LOCK_NB a lock held elsewhere gives EWOULDBLOCK, which is returned as an error like any
  // other failure.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return fail_os("Cannot lock " + name.string(), errno);
  }
  return FileLock(std::move(fd));
}

Result<FileLock> FileLock::wait_lock(UniqueFd fd, const std::filesystem::path& name) {
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    return fail_os("Cannot lock " + name.string(), errno);
  }
  return FileLock(std::move(fd));
}

}  // namespace quorvel_core
