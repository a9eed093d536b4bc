#pragma once

#include <string>

#include "quorvel/audio/clip.hpp"
#include "quorvel/core/error.hpp"

namespace quorvel_cli::mcp {

// The bytes of a whole WAV file of the clip, at its rate, channels and bits.
quorvel_core::Result<std::string> wav_bytes(const quorvel_audio::Clip& clip);

// Standard Base64 with padding, as audio travels in a tool result.
std::string base64(const std::string& bytes);

}  // namespace quorvel_cli::mcp
