#pragma once

#include <filesystem>

#include "quorvel/core/error.hpp"
#include "quorvel/core/fd.hpp"

namespace quorvel_core {

// An exclusive advisory lock on a whole file, held while this object lives. It is a flock(2)
// lock, which belongs to the open file: two locks in one process exclude each other, and closing
// some other descriptor of the same file does not drop it.
class FileLock {
 public:
  // Opens the file (creating it with 0666 less the umask, never following a final link) and
  // waits as long as another holder keeps the lock.
  static Result<FileLock> acquire(const std::filesystem::path& path);
  // Takes the lock on an already open descriptor without waiting; fails at once when another
  // holder has it. `name` is used in the error.
  static Result<FileLock> try_lock(UniqueFd fd, const std::filesystem::path& name);
  // Takes the lock on an already open descriptor, waiting as long as another holder keeps it.
  static Result<FileLock> wait_lock(UniqueFd fd, const std::filesystem::path& name);

  // The locked descriptor, for reading and writing the file under the lock.
  int fd() const { return fd_.get(); }

  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // closing it releases the lock
};

}  // namespace quorvel_core
