#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/records.hpp"
#include "support/temp_dir.hpp"

namespace quorvel_audio::timeline::testing {

using test_support::TempDir;

// A clip whose sample n (interleaved index) is value(n).
Clip make_clip(uint32_t rate, uint16_t channels, uint16_t bits, uint64_t frames,
               const std::function<float(uint64_t)>& value);

// A mono sine at `hertz`.
Clip sine(uint32_t rate, uint64_t frames, double hertz, double amplitude, uint16_t channels = 1);

// Writes the clip with our WAV writer at its bits, creating folders on the way; the test fails
// when that does not work.
void write_wav(const std::filesystem::path& path, const Clip& clip);

// A take of `format` over the project-relative WAV file `file`, without pieces.
quorvel_core::Take take_over(const std::string& id, const std::string& file,
                             quorvel_core::Format format);

// A stereo 48 kHz take cut from two sine files a.wav and b.wav (seams and a muted piece, then
// `more` pieces), with timelines over it: as cut, converted to 44.1 kHz mono 24-bit, that
// conversion windowed with fades at half gain, and b.wav alone. Reads and walks of these
// cross every kind of source boundary.
struct CutTake {
  TempDir dir;
  std::optional<Timeline> cut, converted, windowed, file;
};
// Fills `take`; the test fails when a timeline cannot be made (use ASSERT_NO_FATAL_FAILURE).
void make_cut_take(CutTake& take, const std::vector<quorvel_core::Piece>& more = {});

}  // namespace quorvel_audio::timeline::testing
