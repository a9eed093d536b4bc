#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/transcript.hpp"

namespace quorvel_audio {
struct Clip;
}  // namespace quorvel_audio

namespace quorvel_audio::voice::timing {

// The time span of every character a voice spoke, in seconds from the start of its audio.
struct Alignment {
  std::vector<std::string> characters;
  std::vector<double> character_start_times_seconds;
  std::vector<double> character_end_times_seconds;

  bool operator==(const Alignment&) const = default;

  // The three lists by their keys; a missing list reads as empty and other keys are ignored.
  static quorvel_core::Result<Alignment> from_value(const quorvel_core::json::Value& value);
};

// round(seconds x rate) as a frame index, negatives and NaN giving 0, no further than `frames`.
uint64_t seconds_to_frame(double seconds, uint32_t rate, uint64_t frames);

// The words of the clip from its character alignment, in frames, the outer words trimmed to the
// voiced part and the joins between words moved to quiet points. None when the alignment gives
// no usable words (lists of unequal length, bad or non-finite times, words out of order).
std::optional<quorvel_core::transcript::Transcript> words_from_alignment(const Alignment& alignment,
                                                                         const Clip& clip);

// Moves the join between `previous` and `next` to the quietest point of the gap between them,
// when the gap is 12 to 160 ms long and holds no pause of its own. Both words then touch.
void quiet_join(const Clip& clip, quorvel_core::transcript::Word& previous,
                quorvel_core::transcript::Word& next);

}  // namespace quorvel_audio::voice::timing
