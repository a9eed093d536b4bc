#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quorvel/core/error.hpp"
#include "quorvel/speech/types.hpp"

namespace QuorvelSpeech {

using quorvel_core::Result;

// How long a caller waits for a response.
inline constexpr std::chrono::seconds kResponseWait{600};

// Works that may run at once in a process, those whose caller timed out included.
inline constexpr int kMaxRunning = 4;

// The text sent when a response cannot be encoded.
inline constexpr const char* kInvalidResultText =
    R"({"status":"error","message":"Invalid speech result"})";

// The answer of a call that failed in itself (no memory for the request or the response).
inline constexpr const char* kInternalFailureText =
    R"({"status":"error","words":[],"message":"On-device speech failed inside the call"})";

// Reads a request: a JSON object with "locale" (text), "hints" (array of texts) and "install"
// (true or false), and "path" (text, absent or null). Other keys are ignored.
Result<Request> decode_request(std::string_view bytes);

// One compact JSON object; absent values are left out, invalid UTF-8 becomes U+FFFD.
std::string encode_response(const Response& response);

// The work behind one call, run away from the caller; it may stop early once `cancelled` is set.
using Work = std::function<Result<Response>(const Request&, const std::atomic<bool>& cancelled)>;

// The answer of a call whose caller raised its stop flag.
inline constexpr const char* kCancelledText =
    R"({"status":"error","words":[],"message":"On-device speech was cancelled"})";

// Decodes the request and runs the work on a thread of its own, waiting at most `wait` for its
// encoded response. After that the work is asked to stop and none is returned; whatever it
// produces later is dropped. While kMaxRunning works run, a call first waits for one to end,
// within the same `wait`. When the caller raises `stop` meanwhile, the work is asked to stop at
// once and the answer is kCancelledText.
std::optional<std::string> answer(std::string request, Work work, std::chrono::milliseconds wait,
                                  const std::atomic<bool>* stop = nullptr);

// `quorvel_transcribe` for callers that can be cancelled: once `stop` (when given) is raised the
// recognition is asked to end and the call returns kCancelledText. The text is given back with
// `quorvel_release_transcript`.
char* transcribe_until_stopped(const char* request, const std::atomic<bool>* stop);

}  // namespace QuorvelSpeech
