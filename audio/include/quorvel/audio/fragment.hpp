#pragma once

#include <optional>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/edit.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/transcript.hpp"

namespace quorvel_audio::fragment {

// A piece of audio with its words, to be put into a take or added as one.
struct Fragment {
  Clip clip;
  std::optional<quorvel_core::transcript::Transcript> transcript;  // positions in clip frames
  std::optional<quorvel_core::json::Value> voice;                  // becomes the take's "voice" key

  Fragment() = default;
  // A clip alone: no words, no voice details.
  Fragment(Clip audio) : clip(std::move(audio)) {}  // NOLINT: a clip is a fragment
  Fragment(Clip audio, std::optional<quorvel_core::transcript::Transcript> words,
           std::optional<quorvel_core::json::Value> voice_details)
      : clip(std::move(audio)), transcript(std::move(words)), voice(std::move(voice_details)) {}

  // -- fragment operations --
  // The edit that puts this fragment in place of [start, end) of the line's active take
  // (start == end inserts). The fragment's audio is imported into the line's folder, where it
  // stays even when the edit is never saved.
  Result<Edit> splice(quorvel_core::Store& store, std::string_view line_id, uint64_t start,
                      uint64_t end) const;
  // Adds the fragment as the line's new active take and saves; returns the take id.
  Result<std::string> attach(quorvel_core::Store& store, std::string_view line_id,
                             const std::string& text_hash) const;
  // Only the voiced frames, with the words inside them.
  Fragment clean_edges() const;
  // Scales this fragment to the speech level of frames [start, end) of `original`, within 9 dB
  // and -1 dBFS of peak; returns the gain in dB, none when either has no speech level.
  Result<std::optional<double>> match_voice_level(const Clip& original, uint64_t start,
                                                  uint64_t end);
  // In another format, the words moved to the new frame count.
  Result<Fragment> convert(const quorvel_core::Format& format) const;
  // Exactly `frames` long: a shorter fragment fades out and is padded with silence.
  Result<Fragment> fit_slot(uint64_t frames) const;
};

}  // namespace quorvel_audio::fragment
