#pragma once

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/fonts.hpp"
#include "quorvel/gui/views/frame.hpp"

namespace quorvel_gui::view {

// The "ElevenLabs" sheet's content: the switch, the key (typed into a masked input, or stored in
// the keyring), the running job's activity and the last result.
void render_elevenlabs(const Studio& studio, const Fonts& fonts, Frame& frame);

// What the sheet says while a job runs, or null when none does.
const char* elevenlabs_activity(const elevenlabs::ElevenLabsState& state);

// Wipes the copies ImGui keeps of a key input that is no longer shown. Called every frame.
void forget_key_input(const Studio& studio);

}  // namespace quorvel_gui::view
