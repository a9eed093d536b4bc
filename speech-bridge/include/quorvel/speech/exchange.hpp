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

// How often a waiting caller asks whether it should stop.
inline constexpr std::chrono::milliseconds kStopPoll{50};

// The message of a call its caller stopped.
inline constexpr const char* kStoppedText = "On-device speech was stopped";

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

// Decodes the request and runs the work on a thread of its own, waiting at most `wait` for its
// encoded response. After that the work is asked to stop and none is returned; whatever it
// produces later is dropped. While kMaxRunning works run, a call first waits for one to end,
// within the same `wait`. Once `stopped` (asked on the caller's thread) says so, the work is asked
// to stop and the answer is an error response.
std::optional<std::string> answer(std::string request, Work work, std::chrono::milliseconds wait,
                                  const std::function<bool()>& stopped = {});

}  // namespace QuorvelSpeech
