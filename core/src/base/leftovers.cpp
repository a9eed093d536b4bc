/*
 * Finds, and on request deletes, temporary files left in a folder, recognising them by the shape
 * of their names. Finding and sweeping share one walk that differs only in the remove flag, so
 * both apply the same tests to an entry. The walk takes a name predicate from the caller; the name
 * functions here can serve as one or help to build one. A folder that cannot be opened or listed
 * gives a count of zero, not an error.
 */
#include "quorvel/core/leftovers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "quorvel/core/fd.hpp"

namespace quorvel_core {

namespace {

bool letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

Leftovers walk(const std::filesystem::path& folder,
               const std::function<bool(std::string_view)>& matches, Liveness liveness,
               bool remove) {
  Leftovers found;
  UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder_fd) return found;
  // The listing gets a descriptor of its own, so `folder_fd` stays usable for the entries.
  const int listing_fd = ::fcntl(folder_fd.get(), F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return found;
  std::unique_ptr<DIR, DirCloser> listing(::fdopendir(listing_fd));
  if (!listing) {
    ::close(listing_fd);
    // fdopendir takes over the descriptor only when it succeeds, so after a failure it is closed
    // by hand.
    return found;
  }
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == ".." || !matches(name)) continue;
    struct stat info {};
    if (::fstatat(folder_fd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Links are examined themselves and not followed, so directories, links and devices all drop
    // out here.
    if (!S_ISREG(info.st_mode)) continue;
    // Held until the file is gone, so the claim test and the removal see the same file.
    UniqueFd claim;
    if (liveness == Liveness::file_claimed) {
      claim = UniqueFd(
          ::openat(folder_fd.get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      // A lock held elsewhere means the file is still in use, and LOCK_NB skips it at once instead
      // of waiting.
      if (!claim || ::flock(claim.get(), LOCK_EX | LOCK_NB) != 0) continue;
      struct stat claimed {};
      // The name may have come to mean another file between the stat and the open, so device and
      // inode must still agree.
      if (::fstat(claim.get(), &claimed) != 0 || claimed.st_ino != info.st_ino ||
          claimed.st_dev != info.st_dev)
        continue;
    }
    // A file that could not be removed is left out of both totals.
    if (remove && ::unlinkat(folder_fd.get(), entry->d_name, 0) != 0) continue;
    ++found.count;
    found.bytes += static_cast<uint64_t>(info.st_size);
  }
  return found;
}

}  // namespace

bool atomic_temporary_of(std::string_view name, std::string_view target) {
  // `atomic` keeps at most 200 bytes of the target's name.
  target = target.substr(0, 200);
  constexpr std::string_view tmp = ".tmp-";
  // For the target a.json, .a.json.tmp-x1Y2z3 fits: 1 + 6 + 5 + 6 = 18 characters.
  if (name.size() != 1 + target.size() + tmp.size() + 6) return false;
  if (name[0] != '.' || name.substr(1, target.size()) != target) return false;
  if (name.substr(1 + target.size(), tmp.size()) != tmp) return false;
  for (const char c : name.substr(name.size() - 6))
    if (!letter_or_digit(c)) return false;
  return true;
}

bool atomic_temporary_ending(std::string_view name, std::string_view suffix) {
  constexpr std::string_view tmp = ".tmp-";
  const size_t tail = suffix.size() + tmp.size() + 6;
  // At least one character must stand between the leading dot and the suffix. With .json the tail
  // is 16, so 18 characters is the shortest match.
  if (name.size() <= 1 + tail || name[0] != '.') return false;
  const std::string_view end = name.substr(name.size() - tail);
  if (end.substr(0, suffix.size()) != suffix || end.substr(suffix.size(), tmp.size()) != tmp)
    return false;
  for (const char c : end.substr(end.size() - 6))
    if (!letter_or_digit(c)) return false;
  return true;
}

bool random_name(std::string_view name, std::string_view head, std::string_view tail) {
  // The exact length leaves room for six characters between head and tail, so the two cannot
  // overlap.
  if (name.size() != head.size() + 6 + tail.size()) return false;
  if (!name.starts_with(head) || !name.ends_with(tail)) return false;
  for (const char c : name.substr(head.size(), 6))
    if (!letter_or_digit(c)) return false;
  return true;
}

bool export_staging_name(std::string_view name) {
  return random_name(name, ".export-", ".tmp");
}

bool set_aside_name(std::string_view name) {
  return random_name(name, ".previous-", "");
}

Leftovers find_leftovers(const std::filesystem::path& folder,
                         const std::function<bool(std::string_view)>& matches, Liveness liveness) {
  return walk(folder, matches, liveness, false);
}

Leftovers sweep_leftovers(const std::filesystem::path& folder,
                          const std::function<bool(std::string_view)>& matches, Liveness liveness) {
  return walk(folder, matches, liveness, true);
}

}  // namespace quorvel_core
