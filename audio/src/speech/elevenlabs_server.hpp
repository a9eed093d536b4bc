#pragma once

#include <string>

namespace quorvel_audio::voice {

// Where ElevenLabs requests go: its API host over HTTPS, with certificate checks.
struct ElevenLabsServer {
  std::string base;
  bool plain_loopback = false;  // http://127.0.0.1 allowed as well
};
ElevenLabsServer elevenlabs_server();

#ifdef QUORVEL_SPEECH_TEST_SEAM
// Only in the copy of this component built for its own tests: sends ElevenLabs requests to a
// loopback server, over plain HTTP when `plain_loopback` is set, until `reset_elevenlabs_server`.
// Release builds have no such function, so nothing there can send the key elsewhere.
namespace test_seam {
void use_elevenlabs_server(std::string base, bool plain_loopback);
void reset_elevenlabs_server();
}  // namespace test_seam
#endif

}  // namespace quorvel_audio::voice
