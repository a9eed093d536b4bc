#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "quorvel/core/claims.hpp"
#include "quorvel/core/clock.hpp"
#include "quorvel/core/crash_point.hpp"
#include "quorvel/core/fd.hpp"
#include "quorvel/core/file_lock.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/leftovers.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/record_json.hpp"
#include "quorvel/core/store.hpp"
#include "schema_zero.hpp"

namespace quorvel_core {

namespace {

using Completed = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;
namespace fs = std::filesystem;

// The record of a commit under way: its moves and the hash of the project.json it writes. A
// commit killed before it ends leaves it behind, and the next commit tells from the hash on disk
// which side of the moves to keep.
constexpr const char* kJournal = ".quorvel/commit.json";

// Whether anything, a link included, is at `path`; an error when that cannot be told.
Result<bool> present(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  return fail_os("Cannot examine " + path.string(), errno);
}

// Renames without ever replacing: a file that appears at `to` after the caller's check is kept
// and the rename fails with EEXIST. Returns 0 or an errno value.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // The file system cannot refuse replacement itself; the caller's test of `to` is all we have.
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Gives what is at `from` a second name `to`, never replacing anything: a file gets a hard link;
// a folder is made anew and filled the same way. So until the old name goes, both project.json
// files, the old and the new, name only files that exist. Returns 0 or an errno value; what was
// made before a failure stays for `drop_copies`.
int link_tree(const fs::path& from, const fs::path& to) {
  struct stat info {};
  if (::lstat(from.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode))
    return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0 ? 0 : errno;
  if (::mkdir(to.c_str(), info.st_mode & 07777) != 0) return errno;
  std::error_code error;
  for (fs::directory_iterator at(from, error), end; at != end; at.increment(error)) {
    if (error) break;
    if (const int failed = link_tree(at->path(), to / at->path().filename()); failed != 0)
      return failed;
  }
  return error ? error.value() : 0;
}

// Removes every name under `drop` whose counterpart under `keep` is the very same file, and the
// folders that leaves empty; anything else stays. So a file is never removed while it has no
// other name.
void drop_copies(const fs::path& keep, const fs::path& drop) {
  struct stat dropped {};
  if (::lstat(drop.c_str(), &dropped) != 0) return;
  if (S_ISDIR(dropped.st_mode)) {
    std::vector<fs::path> names;
    std::error_code error;
    for (fs::directory_iterator at(drop, error), end; !error && at != end; at.increment(error))
      names.push_back(at->path().filename());
    for (const fs::path& name : names) drop_copies(keep / name, drop / name);
    ::rmdir(drop.c_str());
    return;
  }
  struct stat kept {};
  if (::lstat(keep.c_str(), &kept) != 0) return;
  if (kept.st_dev == dropped.st_dev && kept.st_ino == dropped.st_ino) ::unlink(drop.c_str());
}

// Whether a link failed only because the file system has no hard links (or none across these
// folders), so a plain rename must do.
bool links_unsupported(int error) {
  return error == EPERM || error == EXDEV || error == EMLINK || error == ENOTSUP ||
         error == EOPNOTSUPP;
}

// Takes back the new name of a move whose project.json was not written: the copies made by
// linking go; a file that was renamed (no hard links) goes back. Returns 0 or an errno value.
int take_back(const fs::path& from, const fs::path& to) {
  drop_copies(from, to);
  struct stat info {};
  if (::lstat(from.c_str(), &info) == 0 || errno != ENOENT) return 0;
  if (::lstat(to.c_str(), &info) != 0) return 0;
  return rename_no_replace(to, from);
}

// Puts completed moves back, newest first, trying every one even after a failure, so as few
// files as possible stay misplaced. Without failures the error is `cause`; otherwise it names
// each move left undone, newest first, and ends with `cause`.
Error undo(const Completed& completed, Error cause) {
  std::vector<Error> failures;
  for (auto move = completed.rbegin(); move != completed.rend(); ++move) {
    if (const int error = take_back(move->first, move->second); error != 0)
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

std::string journal_text(const std::vector<Move>& moves, std::string_view encoded) {
  json::Value out = json::Value::object();
  out["project"] = hash(encoded);
  json::Value list = json::Value::array();
  for (const Move& move : moves)
    list.push_back(json::Value::array({move.source, move.destination}));
  out["moves"] = std::move(list);
  return json::write(out, json::Style::compact);
}

// Ends what a killed commit left: when its project.json is on disk, the moves' old names go;
// otherwise their new ones. Runs under the project lock, so that commit is surely gone. A record
// that cannot be read is dropped: project.json names only existing files either way.
void finish_killed_commit(const fs::path& root, const fs::path& journal) {
  auto text = read_file(journal);
  if (!text) return;
  const auto record = json::parse(*text);
  auto written = read_file(root / "project.json");
  const bool landed = written && record && record->is_object() &&
                      record->value("project", std::string()) == hash(*written);
  if (record && record->is_object()) {
    const auto moves = record->find("moves");
    if (moves != record->end() && moves->is_array()) {
      for (auto move = moves->rbegin(); move != moves->rend(); ++move) {
        if (!move->is_array() || move->size() != 2 || !(*move)[0].is_string() ||
            !(*move)[1].is_string())
          continue;
        auto from = local(root, (*move)[0].get_ref<const std::string&>());
        auto to = local(root, (*move)[1].get_ref<const std::string&>());
        if (!from || !to) continue;
        if (landed)
          drop_copies(*to, *from);
        else
          take_back(*from, *to);
      }
    }
  }
  ::unlink(journal.c_str());
}

}  // namespace

bool journal_temporary(std::string_view name) {
  return atomic_temporary_of(name, "commit.json");
}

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
    int error = link_tree(*from, *to);
    if (error != 0 && links_unsupported(error)) {
      drop_copies(*from, *to);
      error = rename_no_replace(*from, *to);
    }
    if (error != 0) {
      // Only names of the source's own files go, so a file that appeared at `to` meanwhile stays.
      drop_copies(*from, *to);
      if (error == EEXIST) return fail("Destination exists: " + move.destination);
      return fail_os("Cannot move " + move.source + " to " + move.destination, error);
    }
    completed.emplace_back(std::move(*from), std::move(*to));
    crash_point("commit-move");
  }
  auto file = local(root, "project.json");
  if (!file) return fail(std::move(file.error()));
  if (auto written = atomic(*file, encoded); !written) return written;
  crash_point("commit-write");
  // The new project.json is in place: the old names go.
  for (const auto& [from, to] : completed) {
    drop_copies(to, from);
    crash_point("commit-drop");
  }
  return {};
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
  sweep_leftovers(*hidden, journal_temporary, Liveness::writers_locked);
  auto journal = local(root, kJournal);
  if (!journal) return fail(std::move(journal.error()));
  finish_killed_commit(root, *journal);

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

  // Clips of imports that were killed before their commit; live imports hold theirs claimed.
  stray_clips(root, project, bytes, true);

  std::optional<json::Value> previous;
  if (auto found = project.extra.find("updated_at"); found != project.extra.end())
    previous = found->second;
  project.extra["updated_at"] = now();

  auto put_back_time = [&] {
    if (previous)
      project.extra["updated_at"] = std::move(*previous);
    else
      project.extra.erase("updated_at");
  };
  std::string encoded = encode(project);
  if (!moves.empty()) {
    if (auto recorded = atomic(*journal, journal_text(moves, encoded)); !recorded) {
      put_back_time();
      return recorded;
    }
    crash_point("commit-journal");
  }
  Completed completed;
  auto applied = apply_moves(root, moves, encoded, completed);
  if (applied) {
    if (!moves.empty()) ::unlink(journal->c_str());
    bytes = std::move(encoded);
    // Clips this process imported and project.json now names are safe from sweeps.
    std::set<std::filesystem::path> named;
    for (const Line& line : project.lines)
      for (const Take& take : line.takes) {
        named.insert(root / take.file);
        for (const Piece& piece : take.edits) named.insert(root / piece.source);
      }
    release_claims([&](const std::filesystem::path& path) {
      struct stat info {};
      return named.contains(path) || ::lstat(path.c_str(), &info) != 0;
    });
    return {};
  }

  put_back_time();
  Error failed = undo(completed, std::move(applied.error()));
  ::unlink(journal->c_str());
  return fail(std::move(failed));
}

}  // namespace quorvel_core
