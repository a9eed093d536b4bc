// The `take` subcommand: choosing, trashing, restoring and importing takes, and emptying the
// trash.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/audio/take.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/paths.hpp"
#include "subcommands.hpp"

namespace quorvel_cli::subcommands {

namespace core = quorvel_core;
using quorvel_core::Status;

namespace {

constexpr const char* kUsage = "Usage: take ACTION LINE TAKE";

// A trashed take to drop, and its audio file when that is ours to delete.
struct Purge {
  std::string line;
  std::string take;
  std::string file;
  bool delete_file = false;
};

// A trashed take's file is deleted only when it lies in its line's trash folder and is a plain
// file there; anything else that stands in its place (a link, a folder) refuses the whole purge
// before anything changes.
Status check_purge(const core::Store& store, Purge& purge) {
  const std::string folder = "trash/" + purge.line + "/";
  if (purge.file.compare(0, folder.size(), folder) != 0) return {};
  auto path = core::local(store.root, purge.file);
  if (!path) return core::fail(std::move(path.error()));
  struct stat info {};
  if (::lstat(path->c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return core::fail_os("Cannot inspect " + purge.file, errno);
  }
  if (S_ISLNK(info.st_mode)) return core::fail("Refusing symlink " + path->string());
  if (!S_ISREG(info.st_mode)) return core::fail("Refusing to delete " + purge.file);
  purge.delete_file = true;
  return {};
}

// Deletes a file checked before the save, unless something else took its place meanwhile.
Status delete_checked(const core::Store& store, const std::string& relative) {
  auto path = core::local(store.root, relative);
  if (!path) return core::fail(std::move(path.error()));
  struct stat info {};
  if (::lstat(path->c_str(), &info) != 0) return core::fail_os("Cannot delete " + relative, errno);
  if (!S_ISREG(info.st_mode)) return core::fail("Refusing to delete " + relative);
  if (::unlink(path->c_str()) != 0) return core::fail_os("Cannot delete " + relative, errno);
  return {};
}

Result<Value> purge_trash(Store& store, const std::optional<std::string>& only_line) {
  if (only_line) {
    if (auto found = store.project.line(*only_line); !found)
      return core::fail(std::move(found.error()));
  }
  std::vector<Purge> purges;
  for (const core::Line& line : store.project.lines) {
    if (only_line && line.id != *only_line) continue;
    for (const core::Take& take : line.takes)
      if (take.trashed) purges.push_back({line.id, take.id, take.file});
  }
  for (Purge& purge : purges)
    if (auto checked = check_purge(store, purge); !checked)
      return core::fail(std::move(checked.error()));

  const core::Project before = store.project;
  for (core::Line& line : store.project.lines) {
    if (only_line && line.id != *only_line) continue;
    std::erase_if(line.takes, [](const core::Take& take) { return take.trashed; });
    if (line.active_take_id && !line.active()) line.select(std::nullopt);
  }
  if (auto saved = store.commit(); !saved) {
    store.project = before;
    return core::fail(std::move(saved.error()));
  }

  Value purged = Value::array();
  Value removed = Value::array();
  Value warnings = Value::array();
  for (const Purge& purge : purges) {
    Value entry = Value::object();
    entry["line"] = purge.line;
    entry["take"] = purge.take;
    purged.push_back(std::move(entry));
    // Take files are unique in a project and edits play only files under takes/, so nothing
    // still plays a trashed take's file.
    if (!purge.delete_file) continue;
    if (auto deleted = delete_checked(store, purge.file); deleted) {
      removed.push_back(purge.file);
    } else {
      warnings.push_back(deleted.error().joined());
    }
  }
  Value result = Value::object();
  result["ok"] = true;
  result["purged"] = std::move(purged);
  result["removed_files"] = std::move(removed);
  result["warnings"] = std::move(warnings);
  return result;
}

Result<Value> import_take(Store& store, const std::string& line_id, const std::string& file) {
  auto line = store.project.line(line_id);
  if (!line) return core::fail(std::move(line.error()));
  const std::string text_hash = core::hash((*line)->text);

  // Streamed, so an hour-long chapter never has to fit in memory.
  bool undecodable = false;
  auto take_id = quorvel_audio::attach_file(std::filesystem::path(file), store.project.audio, store,
                                            line_id, text_hash, {}, &undecodable);
  if (!take_id) {
    if (undecodable) return core::fail(std::move(take_id.error()).context("Audio decoding error"));
    return core::fail(std::move(take_id.error()));
  }
  const core::Take* take = (*store.project.line(line_id))->active();
  Value result = Value::object();
  result["ok"] = true;
  result["line"] = line_id;
  result["take_id"] = *take_id;
  result["duration_ms"] = take ? take->duration_ms : 0;
  return result;
}

}  // namespace

Result<Value> take(Store& store, const TakeCommand& args) {
  if (args.action == "purge-trash") return purge_trash(store, args.id);
  if (!args.id || !args.take) return core::fail(kUsage);
  if (args.action == "import") return import_take(store, *args.id, *args.take);

  if (auto done = store.manage(*args.id, *args.take, args.action); !done)
    return core::fail(std::move(done.error()));
  const core::Line& line = **store.project.line(*args.id);
  Value result = Value::object();
  result["ok"] = true;
  result["action"] = args.action;
  result["line"] = *args.id;
  result["take"] = *args.take;
  result["active_take_id"] = line.active_take_id ? Value(*line.active_take_id) : Value(nullptr);
  result["status"] = line.status;
  return result;
}

}  // namespace quorvel_cli::subcommands
