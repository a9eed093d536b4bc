#include "quorvel/speech/bridge.h"

#include <cstdlib>
#include <cstring>

#include "quorvel/speech/exchange.hpp"
#include "quorvel/speech/transcribe.hpp"

namespace {

QuorvelSpeech::Result<QuorvelSpeech::Response> transcribe_installed(
    const QuorvelSpeech::Request& request, const std::atomic<bool>& cancelled) {
  return QuorvelSpeech::transcribe(request, QuorvelSpeech::default_model_root(), cancelled);
}

}  // namespace

extern "C" char* quorvel_transcribe(const char* request) {
  try {
    std::string bytes = request ? std::string(request) : std::string();
    auto text =
        QuorvelSpeech::answer(std::move(bytes), transcribe_installed, QuorvelSpeech::kResponseWait);
    if (!text) return nullptr;
    return strdup(text->c_str());
  } catch (...) {
    // Nothing may cross the C boundary; without memory for a response there is none to give.
    return nullptr;
  }
}

extern "C" void quorvel_release_transcript(char* text) {
  std::free(text);
}
