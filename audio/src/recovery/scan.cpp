#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quorvel/audio/recovery.hpp"
#include "quorvel/core/fd.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_audio::device::recovery {

namespace {

// The names recovery accepts (see open_unfinished_recording).
bool segment_name(std::string_view name) {
  return quorvel_core::unicode::valid_utf8(name) && name.size() >= 8 && name.front() == '.' &&
         name.ends_with(".wav.tmp");
}

// True when the entry is a regular file whose lock nobody holds. Opened relative to the folder
// already opened, without following a link and without blocking on a pipe or device.
bool idle_segment(int folder, const char* name) {
  quorvel_core::UniqueFd fd(
      ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return false;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;  // still being recorded
  ::flock(fd.get(), LOCK_UN);
  return true;
}

}  // namespace

std::vector<Unfinished> find_unfinished(const quorvel_core::Store& store) {
  std::vector<Unfinished> found;
  for (const auto& line : store.project.lines) {
    const std::string relative = "takes/" + line.id;
    auto folder_path = quorvel_core::local(store.root, relative);
    if (!folder_path) continue;
    auto folder = quorvel_core::open_no_follow(*folder_path, O_RDONLY | O_DIRECTORY);
    if (!folder) continue;
    // fdopendir takes over a descriptor of its own, so the listing and the opens share one folder.
    const int listing_fd = ::fcntl(folder->get(), F_DUPFD_CLOEXEC, 0);
    if (listing_fd < 0) continue;
    DIR* listing = ::fdopendir(listing_fd);
    if (!listing) {
      ::close(listing_fd);
      continue;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name(entry->d_name);
      if (segment_name(name) && idle_segment(folder->get(), entry->d_name))
        names.emplace_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());  // the listing's order is the file system's
    for (const auto& name : names) found.push_back({line.id, relative + "/" + name});
  }
  return found;
}

}  // namespace quorvel_audio::device::recovery
