#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "quorvel/core/error.hpp"

namespace quorvel_core {

// Owns one file descriptor and closes it when it goes away.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  ~UniqueFd() { reset(); }

  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }

  // Gives up ownership without closing.
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the current descriptor (errors ignored) and takes `fd`.
  void reset(int fd = -1) noexcept;
  // Closes the descriptor and reports a failing close, which can carry a deferred write error.
  Status close(const std::filesystem::path& name);

 private:
  int fd_ = -1;
};

// Reads the whole file; errors name the path.
Result<std::string> read_file(const std::filesystem::path& path);
// Reads from `fd` to its end; `name` is used in error messages.
Result<std::string> read_all(int fd, const std::filesystem::path& name);
// Writes every byte, retrying short writes and interruptions.
Status write_all(int fd, std::string_view bytes, const std::filesystem::path& name);

}  // namespace quorvel_core
