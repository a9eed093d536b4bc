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

char* QuorvelSpeech::transcribe_until_stopped(const char* request, const std::atomic<bool>* stop) {
  // Null means "timed out" to callers, so a failure of the call itself must still answer with an
  // error. Its text is set aside first, while memory for it is surely there.
  char* failure = strdup(QuorvelSpeech::kInternalFailureText);
  if (!failure) return nullptr;
  try {
    std::string bytes = request ? std::string(request) : std::string();
    auto text = QuorvelSpeech::answer(std::move(bytes), transcribe_installed,
                                      QuorvelSpeech::kResponseWait, stop);
    if (!text) {
      std::free(failure);
      return nullptr;
    }
    if (char* copy = strdup(text->c_str())) {
      std::free(failure);
      return copy;
    }
  } catch (...) {
    // Nothing may cross the C boundary.
  }
  return failure;
}

extern "C" char* quorvel_transcribe(const char* request) {
  return QuorvelSpeech::transcribe_until_stopped(request, nullptr);
}

extern "C" void quorvel_release_transcript(char* text) {
  std::free(text);
}
