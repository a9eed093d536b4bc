#pragma once

#include <string>

#include "quorvel/core/error.hpp"

namespace quorvel_cli::mcp {

// The ElevenLabs key of the agent server: ELEVENLABS_API_KEY, never a tool argument.
quorvel_core::Result<std::string> elevenlabs_key();

// "disabled", "key_required" or "configured", without contacting ElevenLabs.
std::string elevenlabs_status();

}  // namespace quorvel_cli::mcp
