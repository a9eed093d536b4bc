#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/source_files.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/fd.hpp"

namespace quorvel_audio::take_detail {

// A file of the project held open: resolved inside the root with every link refused, then opened
// without following one, so a link swapped in after the check is refused too. `path` reopens the
// very file held open, for readers that take a path.
struct SourceFile {
  quorvel_core::UniqueFd fd;
  std::filesystem::path path;
};

Result<SourceFile> open_in_project(const std::filesystem::path& root, std::string_view relative);

// Samples being put into a clip: [0, used) hold the audio so far; the clip's samples beyond that
// are room left from earlier use, written over rather than cleared first. `finish` drops them.
struct Fill {
  Clip& clip;
  size_t used = 0;

  // Makes samples [used, used + n) writable and returns the first.
  Result<float*> room(uint64_t n);
  void finish() { clip.samples.resize(used); }
};

// `Clip::append_range` over a file reached by `path`, naming it `name` in errors; `reader`, when
// given, is that file already open as WAV.
Status append_range_from(Fill& destination, const std::filesystem::path& path,
                         const std::string& name, uint64_t start, uint64_t end, bool muted,
                         WavReader* reader = nullptr);

}  // namespace quorvel_audio::take_detail

namespace quorvel_audio {

struct SourceFiles::Open {
  std::string key;
  std::optional<take_detail::SourceFile> file;  // files of a project, held open
  std::filesystem::path path;                   // what readers open
  std::string name;                             // what errors call it
  std::optional<WavReader> reader;              // when the file reads as WAV
};

}  // namespace quorvel_audio
