/*
 * Loads a project folder into a Store, or sets up a new one, and tells whether the saved file has
 * changed since. Both ways in resolve the folder to a canonical root first and build the paths
 * below it from that root. Opening keeps the exact bytes read beside the parsed record, and the
 * change test compares against those bytes, so normalising in memory does not count as a change.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "quorvel/core/fd.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/record_json.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_core {

namespace {

// Brings a freshly read record to the current form: version 0 reads as 1, and a line that lost
// its selection gets its last usable take, so older files open without a repair step.
void normalise(Project& project) {
  if (project.schema_version == 0) project.schema_version = 1;
  for (Line& line : project.lines) {
    // The selection stays unset when a line has no takes or only trashed ones.
    if (!line.active_take_id) {
      for (auto take = line.takes.rbegin(); take != line.takes.rend(); ++take) {
        if (!take->trashed) {
          line.active_take_id = take->id;
          break;
        }
      }
    }
    // Comes after the search above, so a take picked there also lifts the status; other status
    // values are left alone.
    if (line.status == "unrecorded" && line.active_take_id) line.status = "recorded";
  }
}

Status create_folders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail_os("Cannot create " + folder.string(), error.value());
  return {};
}

Result<std::filesystem::path> canonical_folder(const std::filesystem::path& folder) {
  std::error_code error;
  // canonical() needs an existing path, which is why init creates the folder before it gets here.
  auto out = std::filesystem::canonical(folder, error);
  if (error) return fail_os("Cannot open " + folder.string(), error.value());
  return out;
}

}  // namespace

Result<Store> Store::open(const std::filesystem::path& folder) {
  auto root = canonical_folder(folder);
  if (!root) return fail(std::move(root.error()));
  auto file = local(*root, "project.json");
  if (!file) return fail(std::move(file.error()));
  auto fd = open_no_follow(*file, O_RDONLY);
  if (!fd) return fail(std::move(fd.error()));
  auto bytes = read_all(fd->get(), *file);
  if (!bytes) return fail(std::move(bytes.error()));
  fd->reset();

  auto project = json::read<Project>(*bytes);
  if (!project) return fail(std::move(project.error()));
  // Must come before check(), which then judges the upgraded record and not the older form on
  // disk.
  normalise(*project);
  if (auto valid = project->check(); !valid) return fail(std::move(valid.error()));
  return Store{std::move(*root), std::move(*project), std::move(*bytes)};
}

Result<Store> Store::init(const std::filesystem::path& folder, Project project) {
  if (auto made = create_folders(folder); !made) return fail(std::move(made.error()));
  auto root = canonical_folder(folder);
  if (!root) return fail(std::move(root.error()));
  Store store{std::move(*root), std::move(project), {}};
  for (const char* name : {"takes", "trash", "backups", "exports", ".quorvel"}) {
    auto path = local(store.root, name);
    if (!path) return fail(std::move(path.error()));
    // An entry that already exists is accepted, so init can run again over a partly set up folder.
    if (::mkdir(path->c_str(), 0777) != 0 && errno != EEXIST)
      return fail_os("Cannot create " + path->string(), errno);
  }
  if (auto saved = store.commit(); !saved) return fail(std::move(saved.error()));
  return store;
}

bool Store::changed() const {
  auto current = read_file(root / "project.json");
  // A file that cannot be read counts as changed.
  return !current || *current != bytes;
}

}  // namespace quorvel_core
