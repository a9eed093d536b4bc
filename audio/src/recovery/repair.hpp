#pragma once

#include <cstdint>

#include "quorvel/audio/recovery.hpp"
#include "quorvel/core/records.hpp"

namespace quorvel_audio::device::recovery {

// What a repaired recording holds: its format and whole frames.
struct Repaired {
  quorvel_core::Format format;
  uint64_t frames = 0;
};

// Brings the header's sizes up to the whole frames on disk, cuts a partial last frame off and
// synchronises the file. Nothing is written until the header has been checked.
Result<Repaired> repair_header(const UnfinishedRecording& recording);

}  // namespace quorvel_audio::device::recovery
