#pragma once

#include <optional>

#include "quorvel/audio/clip.hpp"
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
};

}  // namespace quorvel_audio::fragment
