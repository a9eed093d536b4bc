#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "quorvel/audio/wav.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/fd.hpp"
#include "quorvel/core/file_lock.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

// The hidden segment files a recording writes ("takes/<line>/.<stamp>.wav.tmp") and the take made
// of one. Nothing here opens a device, so recovery shares it.
namespace quorvel_audio::device {

using quorvel_core::Format;
using quorvel_core::Result;
using quorvel_core::Status;

// One segment file. The lock is taken on the first handle when the file is created and held until
// the file is finished or dropped, so recovery can tell a running recording from a dead one; the
// WAV writer writes through a second handle of the same open file.
struct RecordingFile {
  quorvel_core::FileLock handle;
  quorvel_core::UniqueFd data;
  WavWriter writer;
  std::filesystem::path path;  // absolute
  std::string name;            // project-relative
  uint64_t frames = 0;
  float peak = 0.0f;
  // Frames the file may hold: what one WAV file of its format holds.
  uint64_t limit = 0;
  Format format;
};

// The project-relative name of a new segment of `line`.
std::string segment_name(std::string_view line, std::string_view stamp);

// Creates the line's next segment (folders on the way included), exclusively and never through a
// link, locks it and writes its header with both sizes 0.
Result<RecordingFile> open_segment_file(const std::filesystem::path& root, std::string_view line,
                                        Format format);

// Final sizes, flushed and synchronised to disk; then both handles close, which releases the lock.
Status finish_segment_file(RecordingFile file);

// Adds `take` (audio fields filled in) to the line under its next id and file name, makes it the
// active take and commits with the one move of `name` (an existing project-relative audio file) to
// the take file. When the commit fails, the line is put back and the file keeps its name.
Status save_segment_take(quorvel_core::Store& store, std::string_view line, std::string_view name,
                         quorvel_core::Take take);

}  // namespace quorvel_audio::device
