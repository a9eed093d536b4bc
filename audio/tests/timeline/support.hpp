#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "quorvel/audio/clip.hpp"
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

}  // namespace quorvel_audio::timeline::testing
