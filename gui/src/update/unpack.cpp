/*
 * Unpacks a zip archive into a folder, accepting only entries that lie under the program folder's
 * name. `unpack_archive` reads one header at a time, checks its path, type and link target,
 * rewrites the paths to lie under `folder`, and copies the data to disk through a second
 * libarchive handle. The first refusal or error ends the work and leaves what is already written;
 * `install_update` unpacks into its work folder, which it removes afterwards.
 */
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvel/gui/update/install.hpp"

namespace quorvel_gui::update {

using quorvel_core::fail;
using quorvel_core::Result;
using quorvel_core::Status;

namespace {

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

std::string archive_text(archive* a) {
  // libarchive returns null when no error text is set, and a std::string can't be built from null.
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // Empty and `.` parts are dropped, so `Quorvel//./bin/` gives `Quorvel` and `bin`. A `..` is
    // kept for the callers to judge.
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// The components of an entry's path, which must lie under "Quorvel/" without "..".
Result<std::vector<std::string>> entry_path(std::string_view name) {
  if (name.starts_with('/'))
    return fail("The download holds an absolute path: " + std::string(name));
  auto parts = split(name);
  for (const auto& part : parts) {
    if (part == "..") return fail("The download holds a path with \"..\": " + std::string(name));
  }
  if (parts.empty() || parts.front() != kProgramFolderName) {
    return fail("The download holds " + std::string(name) + " outside the " + kProgramFolderName +
                " folder");
  }
  return parts;
}

// Whether a link at `parts` to `target` stays inside the program folder wherever it is
// followed. Its ".." steps come first and climb no higher than the program folder; a ".." after
// a name could climb out through another link, so it is refused too.
bool link_stays_inside(const std::vector<std::string>& parts, std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  // Needs at least two parts, or the subtraction wraps; `unpack_archive` ensures this by allowing
  // only a plain folder as a single part. For a link at `Quorvel/lib/a/x` the depth is 2:
  // `../../bin/y` passes, while `../../../y` climbs 3 and is refused.
  const std::size_t depth = parts.size() - 2;  // of the link's folder below the program folder
  std::size_t climbs = 0;
  bool named = false;
  for (const auto& part : split(target)) {
    if (part != "..") {
      named = true;
    } else if (named || ++climbs > depth) {
      return false;
    }
  }
  return true;
}

fs::path joined(const fs::path& folder, const std::vector<std::string>& parts) {
  fs::path path = folder;
  for (const auto& part : parts) path /= part;
  return path;
}

}  // namespace

Status unpack_archive(const fs::path& archive_path, const fs::path& folder) {
  std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
  if (!reader || !writer) return fail("The archive reader could not start");
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_filename(reader.get(), archive_path.c_str(), 65536) != ARCHIVE_OK) {
    return fail("The download is not a zip archive: " + archive_text(reader.get()));
  }
  // Our own checks come first; these are libarchive's second line against the same tricks.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);

  archive_entry* entry = nullptr;
  while (true) {
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    // Warnings are let through here and in the loop below; only results lower than ARCHIVE_WARN
    // count as failures.
    if (next < ARCHIVE_WARN) return fail("Cannot read the download: " + archive_text(reader.get()));
    const char* raw = archive_entry_pathname(entry);
    // Copied, because the entry's own path is replaced below while error messages still need the
    // name from the archive.
    const std::string name = raw ? raw : "";
    auto parts = entry_path(name);
    if (!parts) return tl::unexpected(parts.error());

    const auto type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    // If the program folder itself were a link, later entries would be headed through it to
    // wherever it points.
    if (parts->size() == 1 && (type != AE_IFDIR || hardlink)) {
      return fail("The download's " + std::string(kProgramFolderName) + " is not a folder");
    }
    if (hardlink) {
      auto target = entry_path(hardlink);
      if (!target) {
        return fail("The download holds a link that leads out: " + name + " -> " + hardlink);
      }
      // A hard link names another entry of the archive, so its target gets the same prefix as the
      // paths. A symbolic link's target stays as it is, since it is resolved from the link's own
      // folder.
      archive_entry_set_hardlink(entry, joined(folder, *target).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(*parts, target)) {
        return fail("The download holds a link that leads out: " + name + " -> " +
                    (target ? target : ""));
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return fail("The download holds " + name + ", which is no file, folder or link");
    }
    archive_entry_set_pathname(entry, joined(folder, *parts).c_str());
    // Nothing unpacked is writable by others or runs with another user's rights.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);

    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
      return fail("Cannot unpack " + name + ": " + archive_text(writer.get()));
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
      // Each block carries its own offset, so blocks need not be adjacent. An entry without data
      // ends the loop at once.
      const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
      if (read == ARCHIVE_EOF) break;
      if (read < ARCHIVE_WARN) {
        return fail("Cannot read the download: " + archive_text(reader.get()));
      }
      if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
        return fail("Cannot unpack " + name + ": " + archive_text(writer.get()));
      }
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
      return fail("Cannot unpack " + name + ": " + archive_text(writer.get()));
    }
  }
  // libarchive puts off some folder times and permissions until the close, so its result counts
  // too, and here even a warning is an error.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return fail("Cannot unpack the download: " + archive_text(writer.get()));
  }
  return {};
}

}  // namespace quorvel_gui::update
