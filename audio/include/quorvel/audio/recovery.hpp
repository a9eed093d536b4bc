#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/file_lock.hpp"
#include "quorvel/core/store.hpp"

// Recordings that never became a take ("takes/<line>/.<stamp>.wav.tmp" left by a crash, a failed
// save or a dropped capture): repaired into a take of their line, or moved to the trash.
namespace quorvel_audio::device::recovery {

using quorvel_core::Result;
using quorvel_core::Status;

inline constexpr const char* kNotUnfinishedMessage = "Choose an unfinished recording";
inline constexpr const char* kInProgressMessage = "Recording is still in progress";
inline constexpr const char* kInvalidRecordingMessage = "Invalid recording";
inline constexpr const char* kLinkedMessage = "Cannot repair a linked file";
inline constexpr const char* kOtherLineMessage = "Recording belongs to a different line";
inline constexpr const char* kIncompleteMessage = "Incomplete recording";
inline constexpr const char* kBadHeaderMessage = "Invalid recording header";
inline constexpr const char* kFrameSizeMessage = "Invalid frame size";
inline constexpr const char* kNoFramesMessage = "No complete audio frames in the recording";
inline constexpr const char* kUnexpectedFormatMessage = "Unexpected recording format";
inline constexpr const char* kInTrashMessage = "Recording already in Trash";

// An unfinished recording open for reading and writing under its exclusive lock, which a running
// recording holds from the file's creation to its finish. Closing it releases the lock.
struct UnfinishedRecording {
  std::filesystem::path path;
  quorvel_core::FileLock lock;

  int fd() const { return lock.fd(); }
};

// Opens the hidden recording at `path` (absolute) and takes its lock without waiting, so a
// recording that is still being written is refused rather than waited for.
Result<UnfinishedRecording> open_unfinished_recording(const std::filesystem::path& path);

// Repairs the recording's header to the whole frames on disk and makes it a take of `line`, or
// the two host takes when it is a stereo recording on a podcast track line; commits. Returns the
// ids of the lines that received a take. A failure after the repair leaves the file repaired
// under its hidden name, so recovery can run again.
Result<std::vector<std::string>> recover_take(quorvel_core::Store& store, std::string_view line,
                                              std::string_view path);

// Moves the recording (project-relative) from "takes/<line>/" to "trash/<line>/" under its name.
// The project record is not touched.
Status discard_capture(const std::filesystem::path& root, std::string_view path);

}  // namespace quorvel_audio::device::recovery

namespace quorvel_audio::device::recovery {

// An unfinished recording that no program is recording into.
struct Unfinished {
  std::string line;
  std::string path;  // project-relative: "takes/<line>/.<stamp>.wav.tmp"

  bool operator==(const Unfinished&) const = default;
};

// Looks in "takes/<line>" of every line for hidden segments (".*.wav.tmp", regular files only,
// links never followed) whose lock can be taken at once; each lock is released again. A folder or
// entry that cannot be read is skipped.
std::vector<Unfinished> find_unfinished(const quorvel_core::Store& store);

}  // namespace quorvel_audio::device::recovery
