#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "quorvel/audio/encoder.hpp"
#include "quorvel/core/random_name.hpp"

namespace quorvel_audio::export_::encoder {

namespace {

using quorvel_core::random_suffix;

}  // namespace

Result<TempFile> TempFile::create(const std::filesystem::path& folder) {
  // Opened with O_EXCL and mode 0666, so the published file gets the usual permissions of the
  // process mask, and a name that exists already is never reused.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path path = folder / (".export-" + random_suffix() + ".tmp");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      TempFile file;
      file.path_ = std::move(path);
      file.fd_.reset(fd);
      // The lock belongs to the open file, which the duplicate keeps open after `close`.
      if (::flock(fd, LOCK_SH) != 0)
        return quorvel_core::fail_os("Cannot lock " + file.path_.string(), errno);
      // A sweeping export may have taken the file for a leftover between its creation and the
      // lock; such a file is gone from the folder, so another name is tried.
      struct stat info {};
      if (::fstat(fd, &info) != 0)
        return quorvel_core::fail_os("Cannot read " + file.path_.string(), errno);
      if (info.st_nlink == 0) {
        file.path_.clear();  // never unlink a name that may be someone else's by now
        continue;
      }
      file.claim_.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
      if (!file.claim_) return quorvel_core::fail_os("Cannot lock " + file.path_.string(), errno);
      return file;
    }
    if (errno != EEXIST) return quorvel_core::fail_os("Cannot create " + path.string(), errno);
  }
  return quorvel_core::fail("Cannot create a temporary file in " + folder.string());
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::move(other.fd_)), claim_(std::move(other.claim_)) {
  other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
    fd_ = std::move(other.fd_);
    claim_ = std::move(other.claim_);
  }
  return *this;
}

TempFile::~TempFile() {
  remove();
}

Status TempFile::close() {
  return fd_.close(path_);
}

std::filesystem::path TempFile::release() {
  fd_.reset();
  claim_.reset();
  std::filesystem::path path = std::move(path_);
  path_.clear();
  return path;
}

void TempFile::remove() {
  fd_.reset();
  // Unlinked before the lock goes, so a sweeping export never sees it unclaimed.
  if (!path_.empty()) ::unlink(path_.c_str());
  claim_.reset();
  path_.clear();
}

}  // namespace quorvel_audio::export_::encoder
