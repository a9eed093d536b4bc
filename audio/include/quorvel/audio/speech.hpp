#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/audio/fragment.hpp"
#include "quorvel/audio/voice.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"

namespace quorvel_audio::voice {

// How long a provider request may take. ElevenLabs is always reached at its API host over HTTPS
// with certificate checks: no setting here can send the key anywhere else.
struct Endpoints {
  long timeout_ms = 120000;  // whole request, connect included
};

// Speaks `text` with the voice: system voices (flite, espeak-ng), the local speech server or
// ElevenLabs (with the caller's key). The clip is in the provider's own format.
Result<fragment::Fragment> generate(const Voice& voice, std::string_view text,
                                    const std::optional<std::string>& key,
                                    const Endpoints& endpoints = {});

// The voices a provider offers ("apple", "local" or "elevenlabs").
Result<std::vector<VoiceChoice>> voices(std::string_view provider,
                                        const std::optional<std::string>& key,
                                        const Endpoints& endpoints = {});

// The ElevenLabs switch file "elevenlabs" in `folder`: none when missing, else on (true) / off.
Result<std::optional<bool>> elevenlabs_preference(const std::filesystem::path& folder);
// Refused when the switch in the application-support folder reads "off".
Status check_elevenlabs_access();
// The key to send (trimmed), or the reason it cannot be one.
Result<std::string> validate_elevenlabs_key(std::string_view text);
// The switch, then the key rule; an absent key counts as empty.
Result<std::string> elevenlabs_key(const std::optional<std::string>& key);
// Proves a key by asking ElevenLabs for one voice.
Status check_elevenlabs_voices(const std::optional<std::string>& key,
                               const Endpoints& endpoints = {});
// One page of the ElevenLabs voice list; the response object, whose "voices" is an array.
Result<quorvel_core::json::Value> list_elevenlabs_voices(const std::optional<std::string>& key,
                                                         std::string_view page_size,
                                                         std::string_view page_token,
                                                         const Endpoints& endpoints = {});

// http://127.0.0.1:PORT/v1/audio/PATH, PORT from QUORVEL_TTS_PORT (8880 when unset).
Result<std::string> local_server_url(std::string_view path);

// What one HTTP request came back with.
struct HttpResult {
  bool reached = false;  // a response status arrived
  long status = 0;
  bool body_complete = false;
  std::string body;
  std::string client_error;  // the client's text when the transfer failed
};
// The body of a successful response, or the user's message for the failure.
Result<std::string> provider_error_message(const HttpResult& result);

// The system voices in the listing's order, from the output of `flite -lv` and
// `espeak-ng --voices`: sorted by name, adjacent duplicates removed.
std::vector<VoiceChoice> system_voice_choices(std::string_view flite_output,
                                              std::string_view espeak_output);
// The voices of a local server's /voices answer.
Result<std::vector<VoiceChoice>> local_voice_choices(std::string_view body);

}  // namespace quorvel_audio::voice
