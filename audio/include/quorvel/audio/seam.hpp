#pragma once

#include <cstdint>
#include <optional>

#include "quorvel/audio/clip.hpp"
#include "quorvel/core/records.hpp"

namespace quorvel_audio {

enum class SeamKind : uint8_t { crossfade, fade_out, fade_in };

// Where two pieces of a take meet: the fade touches take frames [pos - len, pos + len).
struct Seam {
  uint64_t pos = 0;
  uint64_t len = 0;
  SeamKind kind = SeamKind::crossfade;

  bool operator==(const Seam&) const = default;
};

// The seam between consecutive pieces meeting at take frame `pos`: a fade of up to 2 ms into or
// out of a muted piece, a crossfade of up to 5 ms between unmuted pieces that do not continue
// each other, none otherwise.
std::optional<Seam> seam_crossfade(uint32_t rate, uint64_t pos, const quorvel_core::Piece& prev,
                                   const quorvel_core::Piece& next);

// Applies the seam to `clip`, whose first frame is take frame `offset`. The seam's frames must lie
// inside the clip.
void apply_seam_fades(const Seam& seam, Clip& clip, uint64_t offset);

}  // namespace quorvel_audio
