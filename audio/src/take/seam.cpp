/*
 * Decides how two neighbouring pieces of audio join, then smooths that join in the samples.
 * seam_crossfade turns a pair of pieces into a Seam, or nothing when the join needs no treatment,
 * and apply_seam_fades edits a clip in place around it. Seam positions and offset count frames on
 * the same scale, offset being where the clip begins.
 */
#include "quorvel/audio/seam.hpp"

#include <algorithm>

namespace quorvel_audio {

namespace {

uint64_t piece_length(const quorvel_core::Piece& piece) {
  return piece.end_sample > piece.start_sample ? piece.end_sample - piece.start_sample : 0;
}

}  // namespace

std::optional<Seam> seam_crossfade(uint32_t rate, uint64_t pos, const quorvel_core::Piece& prev,
                                   const quorvel_core::Piece& next) {
  const uint64_t prev_length = piece_length(prev);
  const uint64_t next_length = piece_length(next);
  if (prev.muted != next.muted) {
    // 2 ms, or 96 frames at 48 kHz, cut to the shorter piece; only the audible side is faded.
    const uint64_t len = std::min({uint64_t{rate / 500}, prev_length, next_length});
    return Seam{pos, len, prev.muted ? SeamKind::fade_in : SeamKind::fade_out};
  }
  if (prev.muted) return std::nullopt;
  // The next piece carries on exactly where the last one stopped, so there is no jump to hide.
  if (prev.source == next.source && prev.end_sample == next.start_sample) return std::nullopt;
  const uint64_t len = std::min({uint64_t{rate / 200}, pos / 2, next_length / 2});
  return Seam{pos, len, SeamKind::crossfade};
}

void apply_seam_fades(const Seam& seam, Clip& clip, uint64_t offset) {
  const uint16_t channels = clip.channels;
  if (seam.len == 0 || channels == 0) return;
  const uint64_t frames = clip.frames();
  // Frames outside the clip are left alone rather than written out of bounds.
  if (seam.pos < offset || seam.pos - offset > frames) return;
  const uint64_t at = seam.pos - offset;
  float* x = clip.samples.data();
  for (uint64_t i = 0; i < seam.len; ++i) {
    const float w = static_cast<float>(i) / static_cast<float>(seam.len);
    const bool has_before = i < at;
    const bool has_after = at + i < frames;
    float* before = has_before ? x + (at - 1 - i) * channels : nullptr;
    float* after = has_after ? x + (at + i) * channels : nullptr;
    switch (seam.kind) {
      case SeamKind::crossfade:
        if (!before || !after) break;
        for (uint16_t c = 0; c < channels; ++c) {
          // Next to the seam w is 0 and both frames move to their mean: 0.2 and 0.6 both become
          // 0.4. The correction shrinks with distance from the seam.
          const float d = (after[c] - before[c]) * (1.0f - w) * 0.5f;
          before[c] += d;
          after[c] -= d;
        }
        break;
      case SeamKind::fade_out:
        if (before) {
          for (uint16_t c = 0; c < channels; ++c) before[c] *= w;
        }
        break;
      case SeamKind::fade_in:
        if (after) {
          for (uint16_t c = 0; c < channels; ++c) after[c] *= w;
        }
        break;
    }
  }
}

}  // namespace quorvel_audio
