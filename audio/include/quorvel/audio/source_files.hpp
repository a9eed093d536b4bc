#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quorvel/audio/clip.hpp"
#include "quorvel/core/records.hpp"

namespace quorvel_audio {

// Source files held open while long audio is read range after range (a walk over a take, a
// waveform): each file is resolved, opened and its header read once rather than for every range,
// and stays open until this goes away. Reads through it give exactly what the plain reads give.
class SourceFiles {
 public:
  struct Open;

  SourceFiles();
  SourceFiles(SourceFiles&&) noexcept;
  SourceFiles& operator=(SourceFiles&&) noexcept;
  SourceFiles(const SourceFiles&) = delete;
  SourceFiles& operator=(const SourceFiles&) = delete;
  ~SourceFiles();

  // The file a project-relative path names, opened on first use; or a file outside a project.
  Result<Open*> in_project(const std::filesystem::path& root, const std::string& relative);
  Result<Open*> at(const std::filesystem::path& path);

 private:
  std::vector<std::unique_ptr<Open>> open_;
};

// `Clip::render_range` into `out`: its samples are replaced by the frames, in room it already
// has where it can (not cleared first), and its format becomes the take's.
Status render_range_into(const std::filesystem::path& root, const quorvel_core::Take& take,
                         uint64_t start, uint64_t end, SourceFiles& files, Clip& out);

// Frames [start, end) of a file in `out`'s rate and channels, as `Clip::append_range` into an
// empty clip gives them, replacing `out`'s samples in the same way.
Status read_range_into(const std::filesystem::path& source, uint64_t start, uint64_t end,
                       SourceFiles& files, Clip& out);

}  // namespace quorvel_audio
