/*
 * Routes speech requests by provider name: generate turns text into a fragment, and voices lists
 * what can be picked. Both hand the request to one provider function and pass its result or error
 * straight back.
 */
#include "quorvel/audio/speech.hpp"

#include "quorvel/core/unicode.hpp"
#include "speech_internal.hpp"

namespace quorvel_audio::voice {

using quorvel_core::fail;

Result<fragment::Fragment> generate(const Voice& voice, std::string_view text,
                                    const std::optional<std::string>& key,
                                    const Endpoints& endpoints) {
  if (auto checked = Voice::check(voice); !checked) return fail(std::move(checked.error()));
  // Trimming serves only this test; the provider gets the text with its outer whitespace intact.
  if (quorvel_core::unicode::trim(text).empty()) return fail("Enter the words to speak");
  if (voice.provider == "local") return generate_local(voice, text, endpoints);
  if (voice.provider == "elevenlabs") return generate_elevenlabs(voice, text, key, endpoints);
  // A checked voice with any other provider name ends here, whereas voices fails for a name it
  // does not know.
  return generate_system(voice, text);
}

Result<std::vector<VoiceChoice>> voices(std::string_view provider,
                                        const std::optional<std::string>& key,
                                        const Endpoints& endpoints) {
  if (provider == "apple") return system_voices();
  if (provider == "local") return local_voices(endpoints);
  if (provider == "elevenlabs") return elevenlabs_voices(key, endpoints);
  return fail("Enter the voice ID from your local speech server");
}

}  // namespace quorvel_audio::voice
