#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quorvel/core/error.hpp"

namespace quorvel_audio {

// Resamples whole interleaved frames from `from` Hz to `to` Hz (both non-zero) and returns exactly
// `out_frames` frames, time-aligned with the input: the converter's own delay is not in the
// output, and the tail after the last input frame is padded with silence if the converter runs
// short.
quorvel_core::Result<std::vector<float>> resample(std::span<const float> frames, uint16_t channels,
                                                  uint32_t from, uint32_t to, uint64_t out_frames);

}  // namespace quorvel_audio
