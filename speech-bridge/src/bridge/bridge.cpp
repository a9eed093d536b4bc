#include "quorvel/speech/bridge.h"

#include <cstdlib>
#include <cstring>
#include <functional>

#include "quorvel/speech/exchange.hpp"
#include "quorvel/speech/transcribe.hpp"

namespace {

QuorvelSpeech::Result<QuorvelSpeech::Response> transcribe_installed(
    const QuorvelSpeech::Request& request, const std::atomic<bool>& cancelled) {
  return QuorvelSpeech::transcribe(request, QuorvelSpeech::default_model_root(), cancelled);
}

char* transcribe_until(const char* request, const std::function<bool()>& stopped) {
  // Null means "timed out" to callers, so a failure of the call itself must still answer with an
  // error. Its text is set aside first, while memory for it is surely there.
  char* failure = strdup(QuorvelSpeech::kInternalFailureText);
  if (!failure) return nullptr;
  try {
    std::string bytes = request ? std::string(request) : std::string();
    auto text = QuorvelSpeech::answer(std::move(bytes), transcribe_installed,
                                      QuorvelSpeech::kResponseWait, stopped);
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

}  // namespace

extern "C" char* quorvel_transcribe(const char* request) {
  return transcribe_until(request, {});
}

extern "C" char* quorvel_transcribe_stoppable(const char* request, int (*stopped)(void* context),
                                              void* context) {
  if (!stopped) return transcribe_until(request, {});
  return transcribe_until(request, [stopped, context] { return stopped(context) != 0; });
}

extern "C" void quorvel_release_transcript(char* text) {
  std::free(text);
}
