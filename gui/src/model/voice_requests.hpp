#pragma once

#include "quorvel/gui/model/voices.hpp"

// What the voice requests (a preview, a voice list) share before they start.
namespace quorvel_gui::voice {

// The sheet's voice for a new request: refused while one runs, and for an ElevenLabs voice
// while ElevenLabs is not ready.
quorvel_core::Result<Voice> request_voice(const Studio& studio);

}  // namespace quorvel_gui::voice
