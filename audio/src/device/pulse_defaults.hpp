#pragma once

#include "quorvel/audio/device.hpp"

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

// The server's sources (inputs, monitors included) and then its sinks (outputs), each in the
// server's order, described as the sound library's PulseAudio backend describes them: named by
// their description, one channel count (the device's own) and the rates the server converts to.
// For a server the sound library cannot list.
Result<SystemDevices> pulse_devices();

}  // namespace quorvel_audio::device
