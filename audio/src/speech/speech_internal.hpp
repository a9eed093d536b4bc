/*
 * Declares three pairs of functions that generate and voices choose between: one of each pair
 * turns text into a fragment, the other lists voices. Errors come back inside the Result. Only the
 * elevenlabs pair takes a key, and the system pair takes no endpoints because it runs programs on
 * this machine.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/audio/speech.hpp"

// The providers behind generate and voices.
namespace quorvel_audio::voice {

Result<std::string> decode_base64(std::string_view text);

Result<fragment::Fragment> generate_system(const Voice& voice, std::string_view text);
Result<fragment::Fragment> generate_local(const Voice& voice, std::string_view text,
                                          const Endpoints& endpoints);
Result<fragment::Fragment> generate_elevenlabs(const Voice& voice, std::string_view text,
                                               const std::optional<std::string>& key,
                                               const Endpoints& endpoints);

Result<std::vector<VoiceChoice>> system_voices();
Result<std::vector<VoiceChoice>> local_voices(const Endpoints& endpoints);
Result<std::vector<VoiceChoice>> elevenlabs_voices(const std::optional<std::string>& key,
                                                   const Endpoints& endpoints);

}  // namespace quorvel_audio::voice
