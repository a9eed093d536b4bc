#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "quorvel/audio/clip.hpp"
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

// `Clip::append_range` over a file reached by `path`, naming it `name` in errors.
Status append_range_from(Clip& destination, const std::filesystem::path& path,
                         const std::string& name, uint64_t start, uint64_t end, bool muted);

}  // namespace quorvel_audio::take_detail
