/*
 * Checks and locks an unfinished recording, and moves one into the trash. Discarding goes through
 * the same opening step, so it refuses whatever that step refuses, a file still being recorded
 * included. The lock travels inside the returned value, which keeps a discard covered from the
 * checks to the rename.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "quorvel/audio/recovery.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_audio::device::recovery {

using quorvel_core::fail;
using quorvel_core::fail_os;

namespace {

// The suffix alone is 8 bytes, so a file called exactly .wav.tmp passes, while take.wav.tmp fails
// for want of the leading dot.
bool unfinished_name(const std::string& name) {
  return quorvel_core::unicode::valid_utf8(name) && name.size() >= 8 && name.front() == '.' &&
         name.ends_with(".wav.tmp");
}

// Renames without ever replacing a file that appeared at the destination since it was checked.
Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EEXIST) return fail(kInTrashMessage);
  // EINVAL and ENOSYS can mean that the flag or the call is unsupported, so these two go on to a
  // plain rename; other errors end the move.
  if (errno != EINVAL && errno != ENOSYS) return fail_os("Cannot move " + from.string(), errno);
  // A file system without the flag: the existence test before is all the guard there is.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return fail_os("Cannot move " + from.string(), errno);
  }
  return {};
}

}  // namespace

Result<UnfinishedRecording> open_unfinished_recording(const std::filesystem::path& path) {
  if (!unfinished_name(path.filename().string())) return fail(kNotUnfinishedMessage);
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    return fail(kNotUnfinishedMessage);
  }

  auto fd = quorvel_core::open_no_follow(path, O_RDWR);
  if (!fd) return fail(std::move(fd.error()));
  auto lock = quorvel_core::FileLock::try_lock(std::move(*fd), path);
  if (!lock) return fail(std::move(lock.error()).context(kInProgressMessage));

  // Reads the locked descriptor, not the path, so the checks describe the file that was opened
  // even if the name now points elsewhere. A link count above 1 means that another name shares the
  // content.
  struct stat info {};
  if (::fstat(lock->fd(), &info) != 0) return fail_os("Cannot read " + path.string(), errno);
  if (!S_ISREG(info.st_mode)) return fail(kInvalidRecordingMessage);
  if (info.st_nlink != 1) return fail(kLinkedMessage);
  return UnfinishedRecording{path, std::move(*lock)};
}

Status discard_capture(const std::filesystem::path& root, std::string_view path) {
  auto source = quorvel_core::local(root, path);
  if (!source) return fail(std::move(source.error()));
  auto recording = open_unfinished_recording(*source);
  if (!recording) return fail(std::move(recording.error()));

  std::string trashed(path);
  // Changes the first match: takes/7/.a.wav.tmp becomes trash/7/.a.wav.tmp. A path without takes/
  // stays the same and is refused below, because its own file is already there.
  if (const auto at = trashed.find("takes/"); at != std::string::npos) {
    trashed.replace(at, 6, "trash/");
  }
  auto destination = quorvel_core::local(root, trashed);
  if (!destination) return fail(std::move(destination.error()));

  std::error_code error;
  // Links are not followed, so a dangling link at the destination counts as present. A missing
  // file or folder can set the error code too, hence the two exceptions.
  const bool present =
      std::filesystem::exists(std::filesystem::symlink_status(*destination, error));
  if (error && error != std::errc::no_such_file_or_directory &&
      error != std::errc::not_a_directory) {
    return fail_os("Cannot read " + destination->string(), error.value());
  }
  if (present) return fail(kInTrashMessage);

  std::filesystem::create_directories(destination->parent_path(), error);
  if (error) return fail_os("Cannot create " + destination->parent_path().string(), error.value());
  // The lock stays held through the rename; it goes with `recording`.
  return rename_no_replace(*source, *destination);
}

}  // namespace quorvel_audio::device::recovery
