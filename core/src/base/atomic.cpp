#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quorvel/core/fd.hpp"
#include "quorvel/core/paths.hpp"

namespace quorvel_core {

namespace {

// The process's umask, read without changing it (umask(2) can only be read by setting it, which
// would race with other threads creating files). Falls back to the common 022.
mode_t current_umask() {
  const auto status = read_file("/proc/self/status");
  if (status) {
    const size_t at = status->find("\nUmask:");
    if (at != std::string::npos) {
      const char* start = status->c_str() + at + 7;
      char* end = nullptr;
      const unsigned long value = std::strtoul(start, &end, 8);
      if (end != start) return static_cast<mode_t>(value & 0777);
    }
  }
  return 022;
}

// The mode the new file should get: that of the regular file it replaces, else what a plain
// file creation would give.
mode_t target_mode(const std::filesystem::path& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 0777;
  return 0666 & ~current_umask();
}

// A temporary file in the target's folder, removed unless it was renamed into place.
struct TempFile {
  std::string path;
  UniqueFd fd;
  bool placed = false;

  ~TempFile() {
    fd.reset();
    if (!placed && !path.empty()) ::unlink(path.c_str());
  }
};

// Flushes the folder entry of the rename. Done as a best effort: the new contents are already
// in place, so a failure here must not be reported as a failed write.
void sync_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

}  // namespace

Status atomic(const std::filesystem::path& target, std::string_view bytes) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail_os("Cannot create folder " + folder.string(), error.value());

  // Hidden, and short enough to stay within the file-name limit whatever the target's name.
  std::string name = target.filename().string().substr(0, 200);
  TempFile temp;
  temp.path = (folder / ("." + name + ".tmp-XXXXXX")).string();
  temp.fd = UniqueFd(::mkostemp(temp.path.data(), O_CLOEXEC));
  if (!temp.fd) {
    const int cause = errno;
    temp.path.clear();
    return fail_os("Cannot create a temporary file in " + folder.string(), cause);
  }

  if (::fchmod(temp.fd.get(), target_mode(target)) != 0)
    return fail_os("Cannot set the mode of " + temp.path, errno);
  if (auto written = write_all(temp.fd.get(), bytes, temp.path); !written) return written;
  if (::fsync(temp.fd.get()) != 0) return fail_os("Cannot flush " + temp.path, errno);
  if (auto closed = temp.fd.close(temp.path); !closed) return closed;

  if (::rename(temp.path.c_str(), target.c_str()) != 0)
    return fail_os("Cannot replace " + target.string(), errno);
  temp.placed = true;
  sync_folder(folder);
  return {};
}

}  // namespace quorvel_core
