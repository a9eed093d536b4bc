/*
 * Answers a request for one provider's voices: it settles whether a key is needed, asks the audio
 * library for the choices and returns them as a `voices` array of id and name pairs.
 */
#include <utility>

#include "quorvel/audio/speech.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/elevenlabs.hpp"
#include "reading.hpp"

namespace quorvel_cli::mcp::reading {

namespace core = quorvel_core;
namespace voice = quorvel_audio::voice;
using core::json::Value;

Result<ToolOutcome> list_voices(Call& call) {
  auto provider = args::required_text(call.arguments, "provider");
  if (!provider) return tl::unexpected(std::move(provider.error()));
  // Filled for elevenlabs alone; for another provider it stays empty and is passed on that way.
  std::optional<std::string> key;
  if (*provider == "elevenlabs") {
    // Checked before the key is fetched, so a refused access returns its own error and no key is
    // looked up.
    if (auto allowed = voice::check_elevenlabs_access(); !allowed)
      return tl::unexpected(std::move(allowed.error()));
    auto given = elevenlabs_key();
    if (!given) return tl::unexpected(std::move(given.error()));
    key = std::move(*given);
  }
  auto choices = voice::voices(*provider, key);
  if (!choices) return tl::unexpected(std::move(choices.error()));
  Value voices = Value::array();
  for (const voice::VoiceChoice& choice : *choices)
    voices.push_back({{"id", choice.id}, {"name", choice.name}});
  Value out = Value::object();
  out["voices"] = std::move(voices);
  return plain(std::move(out));
}

}  // namespace quorvel_cli::mcp::reading
