#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"

namespace quorvel_core {
struct Project;
}  // namespace quorvel_core

namespace quorvel_audio::voice {

using quorvel_core::Result;
using quorvel_core::Status;

// The ElevenLabs models a voice may use, newest first.
inline constexpr std::array<std::string_view, 4> elevenlabs_models = {
    "eleven_v4", "eleven_v3", "eleven_multilingual_v2", "eleven_flash_v2_5"};

// The project key under which each speaker's voice is remembered.
inline constexpr std::string_view profiles_key = "voice_profiles";

// One synthetic voice of one provider. Provider "apple" stands for the system voices (flite with
// ids "flite:NAME", espeak-ng for any other id); the name is kept for stored files.
struct Voice {
  std::string provider;
  std::string id;
  std::string model;  // local server model or ElevenLabs model id; empty for system voices
  std::string name;   // display name, free text

  bool operator==(const Voice&) const = default;

  // The default voice of "local" or "elevenlabs"; the system default for any other text.
  static Voice for_provider(std::string_view provider);

  // Whether the voice may be used, with the message the user sees when not.
  static Status check(const Voice& voice);

  // The speaker's stored profile when it reads as a voice and passes `check`; none otherwise.
  static std::optional<Voice> saved(const quorvel_core::Project& project, std::string_view speaker);
  // The speaker's saved voice, or an error naming the speaker.
  static Result<Voice> assigned(const quorvel_core::Project& project, std::string_view speaker);

  // Stores the voice as the speaker's profile in the project in memory (saving is the caller's).
  // On error the project is unchanged.
  static Status assign(const Voice& voice, quorvel_core::Project& project,
                       std::string_view speaker);

  // JSON object with "provider", "id", "model" and "name", always all four, in this order.
  quorvel_core::json::Value to_value() const;
  std::string to_json() const;
  // Missing keys read as empty text; repeated or unknown keys and non-text values are refused.
  static Result<Voice> read(std::string_view text);
  static Result<Voice> from_value(const quorvel_core::json::Value& value);
};

// One entry of a provider's voice list.
struct VoiceChoice {
  std::string id;
  std::string name;

  bool operator==(const VoiceChoice&) const = default;

  // An object with text keys "voice_id" and "name", both required; other keys are ignored.
  static Result<VoiceChoice> from_value(const quorvel_core::json::Value& value);
};

}  // namespace quorvel_audio::voice
