#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "quorvel/core/clock.hpp"
#include "quorvel/core/file_lock.hpp"
#include "quorvel/core/leftovers.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/record_json.hpp"
#include "quorvel/core/store.hpp"
#include "schema_zero.hpp"

namespace quorvel_core {

namespace {

using Completed = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;

// Whether anything, a link included, is at `path`; an error when that cannot be told.
Result<bool> present(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  return fail_os("Cannot examine " + path.string(), errno);
}

// Renames without ever replacing: a file that appears at `to` after the caller's check is kept
// and the rename fails with EEXIST. Returns 0 or an errno value.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // The file system cannot refuse replacement itself; the caller's test of `to` is all we have.
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Puts completed moves back, newest first, trying every one even after a failure, so as few
// files as possible stay misplaced. Without failures the error is `cause`; otherwise it names
// each move left undone, newest first, and ends with `cause`.
Error undo(const Completed& completed, Error cause) {
  std::vector<Error> failures;
  for (auto move = completed.rbegin(); move != completed.rend(); ++move) {
    if (const int error = rename_no_replace(move->second, move->first); error != 0)
      failures.push_back(Error::os(
          "Cannot move " + move->second.string() + " back to " + move->first.string(), error));
  }
  if (failures.empty()) return cause;
  Error combined = std::move(failures.front());
  for (size_t i = 1; i < failures.size(); ++i) combined.chain.push_back(failures[i].joined());
  combined.chain.insert(combined.chain.end(), cause.chain.begin(), cause.chain.end());
  combined.io = true;
  return combined;
}

}  // namespace

bool project_temporary(std::string_view name) {
  return atomic_temporary_of(name, "project.json") ||
         atomic_temporary_of(name, "project.v0.bak.json");
}

std::string Store::encode(const Project& project) {
  return json::write_record(project, json::Style::pretty);
}

Status Store::apply_moves(const std::filesystem::path& root, const std::vector<Move>& moves,
                          std::string_view encoded, Completed& completed) {
  for (const Move& move : moves) {
    auto from = local(root, move.source);
    if (!from) return fail(std::move(from.error()));
    auto to = local(root, move.destination);
    if (!to) return fail(std::move(to.error()));
    auto there = present(*to);
    if (!there) return fail(std::move(there.error()));
    if (*there) return fail("Destination exists: " + move.destination);
    std::error_code made;
    std::filesystem::create_directories(to->parent_path(), made);
    if (made) return fail_os("Cannot create " + to->parent_path().string(), made.value());
    if (const int error = rename_no_replace(*from, *to); error != 0) {
      if (error == EEXIST) return fail("Destination exists: " + move.destination);
      return fail_os("Cannot move " + move.source + " to " + move.destination, error);
    }
    completed.emplace_back(std::move(*from), std::move(*to));
  }
  auto file = local(root, "project.json");
  if (!file) return fail(std::move(file.error()));
  return atomic(*file, encoded);
}

Status Store::commit(const std::vector<Move>& moves) {
  if (auto valid = project.check(); !valid) return valid;

  auto hidden = local(root, ".quorvel");
  if (!hidden) return fail(std::move(hidden.error()));
  if (::mkdir(hidden->c_str(), 0777) != 0 && errno != EEXIST)
    return fail_os("Cannot create " + hidden->string(), errno);
  auto lock_path = local(root, ".quorvel/project.lock");
  if (!lock_path) return fail(std::move(lock_path.error()));
  // Held until this function returns, on every path.
  auto lock = FileLock::acquire(*lock_path);
  if (!lock) return fail(std::move(lock.error()));
  // Writers killed between creating their temporary file and renaming it leave it behind. Every
  // writer of these files holds this lock while it writes, so none of them is still being written.
  sweep_leftovers(root, project_temporary, Liveness::writers_locked);

  auto file = local(root, "project.json");
  if (!file) return fail(std::move(file.error()));
  if (!bytes.empty()) {
    if (changed()) return fail("Project changed on disk. Reload before saving");
    auto old_version = store_detail::schema_zero(bytes);
    if (!old_version) return fail(std::move(old_version.error()));
    if (*old_version) {
      const auto backup = root / "project.v0.bak.json";
      auto there = present(backup);
      if (!there) return fail(std::move(there.error()));
      if (!*there) {
        if (auto saved = atomic(backup, bytes); !saved) return saved;
      }
    }
  } else {
    auto there = present(*file);
    if (!there) return fail(std::move(there.error()));
    if (*there) return fail("Project already exists");
  }

  std::optional<json::Value> previous;
  if (auto found = project.extra.find("updated_at"); found != project.extra.end())
    previous = found->second;
  project.extra["updated_at"] = now();

  std::string encoded = encode(project);
  Completed completed;
  auto applied = apply_moves(root, moves, encoded, completed);
  if (applied) {
    bytes = std::move(encoded);
    return {};
  }

  if (previous)
    project.extra["updated_at"] = std::move(*previous);
  else
    project.extra.erase("updated_at");
  return fail(undo(completed, std::move(applied.error())));
}

}  // namespace quorvel_core
