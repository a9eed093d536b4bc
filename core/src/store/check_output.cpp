#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "quorvel/core/store.hpp"

namespace quorvel_core {

namespace fs = std::filesystem;

namespace {

// Where `path` lands once the existing part is resolved; parts that do not exist yet cannot be
// links, so the rest is joined as written.
Result<fs::path> predicted(const fs::path& path) {
  std::error_code error;
  auto out = fs::weakly_canonical(path, error);
  if (error) return fail_os("Cannot resolve " + path.string(), error.value());
  return out;
}

// The file a write to `path` would reach when `path` is a symbolic link (followed to its end,
// dangling or not); `path` itself otherwise.
Result<fs::path> final_target(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::error_code error;
    fs::path target = fs::read_symlink(path, error);
    if (error) return fail_os("Cannot read link " + path.string(), error.value());
    if (target.is_relative()) target = path.parent_path() / target;
    auto next = predicted(target);
    if (!next) return next;
    path = std::move(*next);
  }
  return fail_os("Cannot resolve " + path.string(), ELOOP);
}

bool protected_name(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name == "takes" || name == "trash" || name == "backups" || name == "project.json" ||
         name == ".quorvel";
}

enum class Place { outside, root_itself, inside };

// Where `path` (absolute, resolved) lies relative to the project, and its first component there.
Place place(const fs::path& root, const fs::path& path, std::string& first) {
  const fs::path relative = path.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return Place::outside;
  if (relative == ".") return Place::root_itself;
  first = relative.begin()->string();
  return Place::inside;
}

// The guard for a file `name` in the resolved folder `folder`.
Status guard(const fs::path& root, const fs::path& folder, const fs::path& name) {
  const fs::path joined = folder / name;
  std::string first;
  switch (place(root, joined, first)) {
    case Place::root_itself:
      return fail("Empty export path");
    case Place::inside:
      if (protected_name(first)) return fail("Protected project path " + joined.string());
      break;
    case Place::outside:
      break;
  }
  // A link would send the write elsewhere: one into the project is refused wherever it lies.
  auto target = final_target(joined);
  if (!target) return fail(std::move(target.error()));
  if (*target != joined && place(root, *target, first) != Place::outside)
    return fail("Refusing symlink " + joined.string());
  return {};
}

}  // namespace

Status Store::check_output(const fs::path& output) const {
  const fs::path name = output.filename();
  if (name.empty() || name == "." || name == "..") return fail("Missing output filename");
  fs::path folder = output.parent_path();
  if (folder.empty()) folder = ".";

  // Judge the place before creating anything, so a refused path leaves no folders behind.
  auto planned = predicted(folder);
  if (!planned) return fail(std::move(planned.error()));
  if (auto allowed = guard(root, *planned, name); !allowed) return allowed;

  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail_os("Cannot create " + folder.string(), error.value());
  auto real = fs::canonical(folder, error);
  if (error) return fail_os("Cannot resolve " + folder.string(), error.value());
  // The folders now exist; judge again in case a link appeared on the way meanwhile.
  return guard(root, real, name);
}

}  // namespace quorvel_core
