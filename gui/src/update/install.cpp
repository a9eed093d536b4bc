/*
 * Replaces the program folder with a newer release and tries to keep the old one as a backup.
 * `install_update` finds the folder, makes a WorkFolder beside it, downloads the archive there,
 * checks its signature, unpacks it, checks its version and only then calls `swap_program_folder`.
 * The order matters: a failure before the swap leaves the installed program as it was. The
 * WorkFolder lives until `install_update` returns, then takes the archive and any leftovers with
 * it.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "quorvel/core/fd.hpp"
#include "quorvel/gui/update/feed.hpp"
#include "quorvel/gui/update/install.hpp"

namespace quorvel_gui::update {

using quorvel_core::Error;
using quorvel_core::fail;
using quorvel_core::fail_os;
using quorvel_core::Status;

namespace {

// Release archives larger than this are refused before their signature is even looked at.
constexpr uint64_t kMaxArchiveBytes = uint64_t{1} << 30;
constexpr uint64_t kMaxSignatureBytes = 4096;
constexpr uint64_t kMaxVersionBytes = 256;

bool regular_file(const fs::path& path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link to a regular file does not count.
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The install's own folder beside the program folder, removed with its contents when it goes.
class WorkFolder {
 public:
  static Result<std::unique_ptr<WorkFolder>> create(const fs::path& holder) {
    std::string pattern = (holder / ".quorvel-updateXXXXXX").string();
    // mkdtemp replaces the six X characters inside `pattern`, so afterwards the string holds the
    // real folder name.
    if (!::mkdtemp(pattern.data())) {
      return fail(Error::os("Cannot create a folder in " + holder.string(), errno)
                      .context("Can’t write to " + holder.string()));
    }
    return std::unique_ptr<WorkFolder>(new WorkFolder(pattern));
  }
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit WorkFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

Status move(const fs::path& from, const fs::path& to) {
  // rename can't cross filesystems or replace a folder that has contents, so the work folder sits
  // beside the program folder and an older backup is removed before the swap.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return fail_os("Cannot move " + from.string() + " to " + to.string(), errno);
  }
  return {};
}

}  // namespace

fs::path running_executable() {
  std::error_code error;
  auto path = fs::canonical("/proc/self/exe", error);
  return error ? fs::path() : path;
}

Result<fs::path> program_folder_of(const fs::path& executable) {
  if (executable.empty()) return fail(kNotPackaged);
  std::error_code error;
  const auto resolved = fs::canonical(executable, error);
  if (error) return fail(kNotPackaged);
  const auto folder = resolved.parent_path();
  // The version file beside the executable marks a packaged program. For `/opt/Quorvel/app`, with
  // links resolved, it is looked for in `/opt/Quorvel`.
  if (!regular_file(folder / kVersionFile)) return fail(kNotPackaged);
  return folder;
}

fs::path backup_folder(const fs::path& program) {
  return program.parent_path() / (program.filename().string() + ".previous");
}

Status swap_program_folder(const fs::path& fresh, const fs::path& program, const fs::path& backup,
                           bool exchange) {
  std::error_code error;
  fs::remove_all(backup, error);
  if (error) return fail_os("Cannot remove the older backup " + backup.string(), error.value());

  // With an exchange the program folder is never missing, even if we are killed half-way.
  if (exchange &&
      ::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, program.c_str(), RENAME_EXCHANGE) == 0) {
    // The old folder now stands where the new one was; keeping it is a courtesy, so a failure
    // only loses the backup.
    (void)move(fresh, backup);
    // If that move failed, the old folder is still at `fresh`; in `install_update` that is inside
    // the work folder and is deleted with it.
    return {};
  }
  // errno still comes from renameat2 here. These three values are taken to mean that exchanging is
  // not supported, so the two plain renames follow; other errors are final.
  if (exchange && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    return fail_os("Cannot swap " + fresh.string() + " with " + program.string(), errno);
  }

  if (auto moved = move(program, backup); !moved) return moved;
  // The program folder is missing between the two moves. If this one fails, the old folder goes
  // back and this move's error is returned; if going back fails too, that later error is returned
  // instead.
  auto placed = move(fresh, program);
  if (placed) return {};
  if (auto undone = move(backup, program); !undone) return undone;
  return placed;
}

Result<fs::path> install_update(HttpClient& http, const InstallRequest& request) {
  auto program = program_folder_of(request.executable);
  if (!program) return tl::unexpected(program.error());
  const fs::path holder = program->parent_path();
  // The root folder is its own parent, so a program in `/` has nowhere beside it for a work
  // folder.
  if (holder.empty() || holder == *program) return fail(kNoHoldingFolder);
  auto work = WorkFolder::create(holder);
  if (!work) return tl::unexpected(work.error());

  const fs::path archive = (*work)->path() / "update.zip";
  if (auto got = http.download(request.url, archive, kMaxArchiveBytes); !got) {
    return tl::unexpected(got.error());
  }
  // The signature is checked before the archive is even opened: nothing the maker did not sign
  // reaches the unpacker.
  auto signature = http.get(request.url + ".sig", kMaxSignatureBytes);
  // A failed fetch and a failed check share one Status, so both get the kNotSigned context.
  Status signed_ok = signature ? verify_signature(archive, *signature, request.public_key)
                               : Status(tl::unexpected(signature.error()));
  if (!signed_ok) return fail(std::move(signed_ok.error()).context(kNotSigned));

  if (auto unpacked = unpack_archive(archive, (*work)->path()); !unpacked) {
    return tl::unexpected(unpacked.error());
  }
  const fs::path fresh = (*work)->path() / kProgramFolderName;
  const fs::path version_file = fresh / kVersionFile;
  if (!regular_file(version_file)) {
    return fail("The download has no " + std::string(kProgramFolderName) + "/" + kVersionFile +
                " file");
  }
  auto text = quorvel_core::read_file(version_file);
  if (!text) return tl::unexpected(text.error());
  const std::string version = trimmed(text->substr(0, kMaxVersionBytes));
  // The signature covers the archive's bytes, not the version it was offered as. An older signed
  // archive offered as a newer release stops here, because its own version file must equal the
  // requested version and also pass `is_newer_version`.
  if (version != request.version || !is_newer_version(version)) {
    return fail("The download is version " + version + ", expected " + request.version);
  }

  if (auto swapped = swap_program_folder(fresh, *program, backup_folder(*program)); !swapped) {
    return tl::unexpected(swapped.error());
  }
  return *program;
}

}  // namespace quorvel_gui::update
