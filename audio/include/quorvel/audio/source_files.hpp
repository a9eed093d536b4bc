#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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

// The largest magnitude of frames [start, end) of a take without edits, as `peak_of` over what
// `render_range_into` gives, read from its WAV file without making the samples; nothing when the
// take cannot be read that way or the read falls short (the render then says why).
std::optional<float> plain_take_peak(const std::filesystem::path& root,
                                     const quorvel_core::Take& take, uint64_t start, uint64_t end,
                                     SourceFiles& files);

// Frames [start, end) of a file in `out`'s rate and channels, as `Clip::append_range` into an
// empty clip gives them, replacing `out`'s samples in the same way.
Status read_range_into(const std::filesystem::path& source, uint64_t start, uint64_t end,
                       SourceFiles& files, Clip& out);

}  // namespace quorvel_audio
