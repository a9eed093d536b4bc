/*
 * Reads the ElevenLabs key from the environment on each call and sums up its state as one word.
 */
#include "quorvel/cli/mcp/elevenlabs.hpp"

#include <cstdlib>

#include "quorvel/audio/speech.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_cli::mcp {

quorvel_core::Result<std::string> elevenlabs_key() {
  const char* given = std::getenv("ELEVENLABS_API_KEY");
  if (!given || !quorvel_core::unicode::valid_utf8(given))
    return quorvel_core::fail(
        "Supply the MCP helper with an ElevenLabs API key through ELEVENLABS_API_KEY.");
  return quorvel_audio::voice::validate_elevenlabs_key(given);
}

std::string elevenlabs_status() {
  // Access is tested first, so "disabled" is reported even when a valid key is set. A missing or
  // rejected key gives "key_required".
  if (!quorvel_audio::voice::check_elevenlabs_access()) return "disabled";
  if (!elevenlabs_key()) return "key_required";
  return "configured";
}

}  // namespace quorvel_cli::mcp
