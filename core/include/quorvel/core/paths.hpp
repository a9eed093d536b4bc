#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "quorvel/core/error.hpp"
#include "quorvel/core/fd.hpp"

namespace quorvel_core {

// True when a project-relative path ("/"-separated, as stored in project.json) cannot leave
// the project root: no empty, "." or ".." component, no backslash or colon.
bool safe_relative(std::string_view relative);

// The project root joined with a safe relative path. Every component on the way, the last one
// included, is refused when it is a symbolic link. The result need not exist; nothing is created.
Result<std::filesystem::path> local(const std::filesystem::path& root, std::string_view relative);

// Opens with O_NOFOLLOW | O_CLOEXEC added, so a symbolic link put in place after `local` checked
// the path is still refused ("Refusing symlink {}"). `mode` applies when `flags` has O_CREAT.
Result<UniqueFd> open_no_follow(const std::filesystem::path& path, int flags, mode_t mode = 0666);

// The naming rule for line, take and episode ids (dots not allowed) and file stems (dots allowed).
bool legal(std::string_view name, bool dots);

// True for the device names CON, NUL, AUX, PRN, COM1-9 and LPT1-9 in any letter case, with or
// without an extension.
bool reserved_filename(std::string_view name);

// Replaces `target` with `bytes` so that readers see the old or the new contents, never a part.
// Creates missing folders. A replaced file keeps its permission mode; a new file gets 0666 less
// the umask. On failure the target is untouched and no temporary file remains.
Status atomic(const std::filesystem::path& target, std::string_view bytes);

}  // namespace quorvel_core
