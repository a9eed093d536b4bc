#pragma once

namespace quorvel_audio::device {

// What a PulseAudio server reports as its defaults. The sound library's PulseAudio backend
// crashes when either default is missing, so the server is asked first.
struct PulseDefaults {
  bool reachable = false;
  bool has_default_output = false;  // a default sink
  bool has_default_input = false;   // a default source
};

// Asks the server the sound library would connect to (the same lookup, PULSE_SERVER included).
PulseDefaults pulse_defaults();

}  // namespace quorvel_audio::device
