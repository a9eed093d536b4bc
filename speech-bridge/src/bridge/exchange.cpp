#include "quorvel/speech/exchange.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "quorvel/core/json.hpp"
#include "quorvel/core/unicode.hpp"

namespace QuorvelSpeech {
namespace {

using quorvel_core::fail;
namespace json = quorvel_core::json;

// Shared by the caller and the work's thread; whichever lets go last frees it. The thread stores
// the text and raises `done` under the lock; the caller reads the text only once it sees `done`.
struct Reply {
  std::mutex lock;
  std::condition_variable signal;
  bool done = false;
  std::string text;
  std::atomic<bool> cancelled{false};
};

// The works running in this process, those whose caller has gone included. Each holds a decoder
// and its audio, so their number is bounded. Never destroyed: a work may still end after `main`
// has returned.
struct Running {
  std::mutex lock;
  std::condition_variable changed;
  int count = 0;
};

Running& running() {
  static Running* const works = new Running;
  return *works;
}

void finished_one() {
  Running& works = running();
  {
    std::lock_guard guard(works.lock);
    --works.count;
  }
  works.changed.notify_all();
}

Result<std::string> text_at(const json::Value& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return fail(std::string("The speech request has no \"") + key + "\"");
  if (!it->is_string())
    return fail(std::string("The speech request's \"") + key + "\" must be text");
  return it->get<std::string>();
}

Response respond(const Work& work, const std::string& bytes, const std::atomic<bool>& cancelled) {
  auto request = decode_request(bytes);
  if (!request) return Response::error(request.error().joined());
  auto response = work(*request, cancelled);
  if (!response) return Response::error(response.error().joined());
  return std::move(*response);
}

void run(const std::shared_ptr<Reply>& reply, const Work& work, const std::string& bytes) {
  std::string text;
  try {
    text = encode_response(respond(work, bytes, reply->cancelled));
  } catch (const std::exception& error) {
    text =
        encode_response(Response::error(std::string("On-device speech failed: ") + error.what()));
  } catch (...) {
    text = encode_response(Response::error("On-device speech failed"));
  }
  {
    std::lock_guard guard(reply->lock);
    reply->text = std::move(text);
    reply->done = true;
  }
  reply->signal.notify_one();
}

}  // namespace

Result<Request> decode_request(std::string_view bytes) {
  if (!quorvel_core::unicode::valid_utf8(bytes))
    return fail("The speech request is not valid UTF-8");
  auto value = json::parse(bytes);
  if (!value) return fail(std::move(value.error()).context("The speech request is not valid JSON"));
  if (!value->is_object()) return fail("The speech request must be a JSON object");

  Request request;
  const auto path = value->find("path");
  if (path != value->end() && !path->is_null()) {
    if (!path->is_string()) return fail("The speech request's \"path\" must be text or null");
    request.path = path->get<std::string>();
  }
  auto locale = text_at(*value, "locale");
  if (!locale) return fail(std::move(locale.error()));
  request.locale = std::move(*locale);

  const auto hints = value->find("hints");
  if (hints == value->end()) return fail("The speech request has no \"hints\"");
  if (!hints->is_array()) return fail("The speech request's \"hints\" must be an array of texts");
  for (const auto& hint : *hints) {
    if (!hint.is_string()) return fail("The speech request's \"hints\" must be an array of texts");
    request.hints.push_back(hint.get<std::string>());
  }

  const auto install = value->find("install");
  if (install == value->end()) return fail("The speech request has no \"install\"");
  if (!install->is_boolean()) return fail("The speech request's \"install\" must be true or false");
  request.install = install->get<bool>();
  return request;
}

std::string encode_response(const Response& response) {
  try {
    json::Value out = json::Value::object();
    out["status"] = response.status;
    if (response.locale) out["locale"] = *response.locale;
    json::Value words = json::Value::array();
    for (const Word& word : response.words) {
      json::Value item = json::Value::object();
      item["text"] = word.text;
      item["start"] = word.start;
      item["end"] = word.end;
      if (word.confidence) item["confidence"] = *word.confidence;
      item["alternatives"] = word.alternatives;
      words.push_back(std::move(item));
    }
    out["words"] = std::move(words);
    if (response.message) out["message"] = *response.message;
    return json::write(out, json::Style::compact);
  } catch (...) {
    return kInvalidResultText;
  }
}

namespace {

// Waits on `signal` until `ready` holds (true), the deadline passes (false) or `stop` is raised
// (none). The stop flag is looked at every few milliseconds, since whoever raises it cannot
// wake this wait.
template <typename Ready>
std::optional<bool> wait_for(std::unique_lock<std::mutex>& guard, std::condition_variable& signal,
                             std::chrono::steady_clock::time_point deadline,
                             const std::atomic<bool>* stop, Ready ready) {
  if (!stop) return signal.wait_until(guard, deadline, ready);
  constexpr auto kLook = std::chrono::milliseconds(20);
  while (true) {
    if (stop->load()) return std::nullopt;
    const auto next = std::min(deadline, std::chrono::steady_clock::now() + kLook);
    if (signal.wait_until(guard, next, ready)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

}  // namespace

std::optional<std::string> answer(std::string request, Work work, std::chrono::milliseconds wait,
                                  const std::atomic<bool>* stop) {
  auto reply = std::make_shared<Reply>();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // A call waits, within its own deadline, for room among the running works: works whose caller
  // timed out stop at their next stretch of audio, so room comes soon unless one is stuck.
  Running& works = running();
  {
    std::unique_lock guard(works.lock);
    const auto room =
        wait_for(guard, works.changed, deadline, stop, [&] { return works.count < kMaxRunning; });
    if (!room) return kCancelledText;
    if (!*room) return std::nullopt;
    ++works.count;
  }
  try {
    std::thread([reply, work = std::move(work), bytes = std::move(request)] {
      try {
        run(reply, work, bytes);
      } catch (...) {
        // Nothing leaves the thread; the caller sees no answer, as after a time-out.
      }
      finished_one();
    }).detach();
  } catch (const std::exception& error) {
    finished_one();
    return encode_response(
        Response::error(std::string("On-device speech could not start: ") + error.what()));
  } catch (...) {
    finished_one();
    return encode_response(Response::error("On-device speech could not start"));
  }
  std::unique_lock guard(reply->lock);
  const auto done = wait_for(guard, reply->signal, deadline, stop, [&] { return reply->done; });
  if (!done || !*done) {
    reply->cancelled.store(true);
    if (!done) return kCancelledText;
    return std::nullopt;
  }
  return std::move(reply->text);
}

}  // namespace QuorvelSpeech
