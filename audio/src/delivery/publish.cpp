#include "quorvel/audio/publish.hpp"
#include "quorvel/core/random_name.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "quorvel/audio/delivery.hpp"
#include "quorvel/core/crash_point.hpp"
#include "quorvel/core/file_lock.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/leftovers.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_audio::export_ {

namespace fs = std::filesystem;
using quorvel_core::Error;
using quorvel_core::fail;
using quorvel_core::fail_os;

Result<Staged> stage(const fs::path& target, std::string_view bytes) {
  std::error_code error;
  if (fs::is_directory(target, error)) return fail("Expected an output file at " + target.string());
  const fs::path folder = target.parent_path();
  if (folder.empty()) return fail("Expected an export folder");

  auto temporary = encoder::TempFile::create(folder);
  if (!temporary) return fail(std::move(temporary.error()));
  const std::string name = temporary->path().string();
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(temporary->fd(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_os("Cannot write " + name, errno);
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(temporary->fd()) != 0) return fail_os("Cannot sync " + name, errno);
  if (auto closed = temporary->close(); !closed) return fail(std::move(closed.error()));

  Staged staged;
  staged.target = target;
  staged.temporary = std::move(*temporary);
  staged.sha256 = quorvel_core::hash(bytes);
  return staged;
}

}  // namespace quorvel_audio::export_

namespace quorvel_audio::export_::publish {

namespace fs = std::filesystem;
using quorvel_core::Error;
using quorvel_core::fail;
using quorvel_core::fail_os;

namespace {

using quorvel_core::random_suffix;

// The replaced file, kept aside under a ".previous-" name until the whole delivery is in place;
// removed when dropped unless kept.
class Previous {
 public:
  // Renames the file at `from` (the old bytes, swapped out of their target) to a new
  // ".previous-" name in `folder`, never replacing anything.
  static Result<Previous> take(const fs::path& from, const fs::path& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path path = folder / (".previous-" + random_suffix());
      if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        Previous previous;
        previous.path_ = std::move(path);
        return previous;
      }
      if (errno != EEXIST) return fail_os("Cannot move " + from.string() + " aside", errno);
    }
    return fail("Cannot create a temporary file in " + folder.string());
  }

  Previous() = default;
  Previous(Previous&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  Previous& operator=(Previous&& other) noexcept {
    if (this != &other) {
      remove();
      path_ = std::move(other.path_);
      other.path_.clear();
    }
    return *this;
  }
  ~Previous() { remove(); }

  const fs::path& path() const { return path_; }
  // Keeps the file on disk whatever happens next.
  void keep() { path_.clear(); }

 private:
  void remove() {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
  }
  fs::path path_;
};

struct Installed {
  fs::path target;
  std::optional<Previous> previous;
  bool in_place = false;
};

Status rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return fail_os("Cannot move " + from.string() + " to " + to.string(), errno);
  }
  return {};
}

// Swaps the contents of two names in one step.
int exchange(const fs::path& a, const fs::path& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

Status install(Staged& staged, bool overwrite, std::vector<Installed>& records) {
  auto status = layout::entry_status(staged.target);
  if (!status) return fail(std::move(status.error()));
  if (overwrite && fs::exists(*status)) {
    const fs::path folder = staged.target.parent_path();
    if (folder.empty()) return fail("Expected an export folder");
    // The new file and the old one trade places in one step, so the target holds one or the
    // other at every instant; the old bytes then go aside under the staging file's name.
    if (const int error = exchange(staged.temporary.path(), staged.target); error != 0)
      return fail_os("Cannot replace " + staged.target.string(), error);
    quorvel_core::crash_point("publish-exchange");
    auto aside = Previous::take(staged.temporary.path(), folder);
    if (!aside) {
      // The old file goes back into place; the new one is dropped with its staging name.
      if (const int error = exchange(staged.temporary.path(), staged.target); error != 0)
        return fail(
            Error::os("Cannot restore " + staged.target.string(), error)
                .context("Previous file preserved at " + staged.temporary.release().string()));
      return fail(std::move(aside.error()));
    }
    staged.temporary.release();
    records.push_back(Installed{staged.target, std::move(*aside), true});
    return {};
  }
  records.push_back(Installed{staged.target, std::nullopt, false});
  if (auto moved = rename_no_replace(staged.temporary.path(), staged.target); !moved) {
    return moved;
  }
  staged.temporary.release();
  records.back().in_place = true;
  quorvel_core::crash_point("publish-install");
  return {};
}

Status roll_back(Installed& record) {
  if (!record.previous) {
    if (record.in_place && ::unlink(record.target.c_str()) != 0) {
      return fail_os("Cannot remove " + record.target.string(), errno);
    }
    return {};
  }
  // From here on the old file must survive, whatever fails.
  const fs::path kept = record.previous->path();
  record.previous->keep();
  const std::string preserved = "Previous file preserved at " + kept.string();
  if (record.in_place) {
    if (::rename(kept.c_str(), record.target.c_str()) != 0) {
      return fail(Error::os("Cannot restore " + record.target.string(), errno).context(preserved));
    }
    return {};
  }
  std::error_code error;
  if (fs::exists(fs::symlink_status(record.target, error))) {
    return fail(Error::os("Cannot restore " + record.target.string(), EEXIST).context(preserved));
  }
  if (auto moved = rename_no_replace(kept, record.target); !moved) {
    return fail(std::move(moved.error()).context(preserved));
  }
  return {};
}

Result<fs::path> canonical_root(const fs::path& root) {
  std::error_code error;
  fs::path real = fs::canonical(root, error);
  if (error) return fail_os("Cannot resolve " + root.string(), error.value());
  return real;
}

}  // namespace

Status check_target(const fs::path& root, const fs::path& target, bool overwrite) {
  auto real = canonical_root(root);
  if (!real) return fail(std::move(real.error()));
  quorvel_core::Store store;
  store.root = std::move(*real);
  if (auto allowed = store.check_output(target); !allowed) return allowed;

  auto status = layout::entry_status(target);
  if (!status) return fail(std::move(status.error()));
  if (fs::is_symlink(*status)) return fail("Refusing a linked output at " + target.string());
  if (!fs::exists(*status)) return {};
  if (fs::is_regular_file(*status)) {
    if (overwrite) return {};
    return fail("A file already exists at " + target.string() + ". Choose a new delivery folder.");
  }
  return fail("Expected an output file at " + target.string());
}

namespace {

Result<quorvel_core::FileLock> export_lock(const fs::path& root) {
  auto folder = quorvel_core::local(root, ".quorvel");
  if (!folder) return fail(std::move(folder.error()));
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) return fail_os("Cannot create " + folder->string(), error.value());
  return quorvel_core::FileLock::acquire(*folder / "export.lock");
}

// What killed exports left in `folders`: staging files nobody holds (a live export holds a lock
// on each of its own) and set-aside copies, which only a publish under the export lock (held by
// the caller) has while it runs.
void sweep_folders(const std::set<fs::path>& folders) {
  for (const fs::path& written : folders) {
    quorvel_core::sweep_leftovers(written, quorvel_core::export_staging_name,
                                  quorvel_core::Liveness::file_claimed);
    quorvel_core::sweep_leftovers(written, quorvel_core::set_aside_name,
                                  quorvel_core::Liveness::writers_locked);
  }
}

}  // namespace

Status sweep(const fs::path& root, const std::set<fs::path>& folders) {
  auto lock = export_lock(root);
  if (!lock) return fail(std::move(lock.error()));
  sweep_folders(folders);
  return {};
}

Status publish(const fs::path& root, std::vector<Staged> staged, bool overwrite) {
  auto lock = export_lock(root);
  if (!lock) return fail(std::move(lock.error()));
  // Declared after the lock, so unpublished temporary files are gone before it is released.
  std::vector<Staged> files = std::move(staged);

  // Before the checks: a retry into the folder of a killed export must not meet its leftovers.
  std::set<fs::path> folders;
  for (const Staged& file : files) folders.insert(file.target.parent_path());
  sweep_folders(folders);
  for (const Staged& file : files) {
    if (auto checked = check_target(root, file.target, overwrite); !checked) return checked;
  }

  std::vector<Installed> records;
  records.reserve(files.size());
  for (Staged& file : files) {
    auto installed = install(file, overwrite, records);
    if (installed) continue;

    std::vector<std::string> failures;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
      if (auto undone = roll_back(*record); !undone) failures.push_back(undone.error().joined());
    }
    if (failures.empty()) return installed;
    std::string steps;
    for (const std::string& failure : failures) {
      if (!steps.empty()) steps += ". ";
      steps += failure;
    }
    return fail("Could not finish the delivery. " + installed.error().joined() + ". " + steps);
  }
  // Dropping the records removes every replaced file; the staged files are all in place.
  records.clear();
  return {};
}

}  // namespace quorvel_audio::export_::publish
