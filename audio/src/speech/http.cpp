/*
 * Runs single HTTP requests through libcurl and turns their outcome into either a body or a
 * message for the user. `perform` gathers the reply in a size-limited sink and reports transport
 * trouble and HTTP status separately. `provider_error_message` then reads those fields, so callers
 * pass the result of the first straight to the second.
 */
#include "http.hpp"

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <mutex>

namespace quorvel_audio::voice {

namespace {

// Bodies larger than this are refused rather than held in memory.
constexpr size_t max_body_bytes = 100663296;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Both entry points call this before they create a handle; call_once keeps threads that arrive
// together from initialising libcurl twice.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The flag lets `perform` tell a body refused for its size from other write errors, which libcurl
// reports with the same code.
struct Sink {
  std::string body;
  bool overflow = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  // Compares with the room left instead of adding, so the sum cannot wrap; the body never exceeds
  // the limit, so the subtraction cannot either. With 6 bytes of room, a block of 6 fits and one
  // of 7 ends the transfer.
  if (bytes > max_body_bytes - sink->body.size()) {
    sink->overflow = true;
    return 0;  // ends the transfer with a write error
  }
  sink->body.append(data, bytes);
  return bytes;
}

#ifdef QUORVEL_SPEECH_TEST_SEAM
// The colon is part of the match, so a longer host that merely begins with the same digits does
// not pass.
bool is_plain_loopback(const std::string& url) {
  return url.rfind("http://127.0.0.1:", 0) == 0;
}
#endif

}  // namespace

namespace http {

HttpResult perform(const Request& request) {
  global_init();
  HttpResult result;
  Easy easy(curl_easy_init());
  if (!easy) {
    result.client_error = "Could not start an HTTP request";
    return result;
  }
  CURL* h = easy.get();
  Sink sink;
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.timeout_ms);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  // A redirect comes back as its own 3xx status, so headers such as the API key are not sent on to
  // another host.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
#ifdef QUORVEL_SPEECH_TEST_SEAM
  const bool plain_allowed =
      !request.https_only || (request.plain_loopback && is_plain_loopback(request.url));
#else
  const bool plain_allowed = !request.https_only;
#endif
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, plain_allowed ? "http,https" : "https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

  HeaderList headers;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    // Appending to a filled list returns the same head. The owner must therefore release it before
    // the reset, or the reset would free the list still in use. On null the old list is intact and
    // still owned.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) {
      result.client_error = "Could not prepare the HTTP request";
      return result;
    }
    (void)headers.release();
    headers.reset(grown);
  }
  // An empty Expect keeps uploads from waiting for a "100 Continue".
  if (curl_slist* grown = curl_slist_append(headers.get(), "Expect:")) {
    (void)headers.release();
    headers.reset(grown);
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps a pointer to the body and does not copy it, so the request must outlive the
    // transfer. The explicit size lets the body contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  result.status = status;
  // Status 0 means that no response arrived. A transfer that breaks after the status line still
  // counts as reached, but with an incomplete body.
  result.reached = status != 0;
  result.body_complete = code == CURLE_OK;
  if (code != CURLE_OK) {
    result.client_error =
        sink.overflow ? "The response is larger than 96 MiB" : curl_easy_strerror(code);
  }
  result.body = std::move(sink.body);
  return result;
}

// Gives an empty text when libcurl cannot create the handle or the escaped copy.
std::string escape(std::string_view text) {
  global_init();
  Easy easy(curl_easy_init());
  if (!easy) return {};
  char* out = curl_easy_escape(easy.get(), text.data(), static_cast<int>(text.size()));
  if (!out) return {};
  std::string escaped(out);
  curl_free(out);
  return escaped;
}

}  // namespace http

// On a 2xx status this returns the body itself, provided it arrived whole; a cut transfer fails
// with the client's message. For other statuses the body is ignored: 503, say, becomes "Voice
// provider returned HTTP 503".
Result<std::string> provider_error_message(const HttpResult& result) {
  if (!result.reached) {
    return quorvel_core::fail(
        "Couldn\u2019t reach the voice provider. Check your connection or local model.");
  }
  const long status = result.status;
  if (status >= 200 && status <= 299) {
    if (!result.body_complete) return quorvel_core::fail(result.client_error);
    return result.body;
  }
  switch (status) {
    case 401:
    case 403:
      return quorvel_core::fail("Check the API key and its speech or voice permissions");
    case 402:
      return quorvel_core::fail(
          "The provider requires a different plan or more credits for this voice");
    case 404:
      return quorvel_core::fail("Voice or model not found");
    case 422:
      return quorvel_core::fail("The provider could not use this text, voice or model");
    case 429:
      return quorvel_core::fail("The provider is busy or has reached its rate limit");
    default:
      return quorvel_core::fail("Voice provider returned HTTP " + std::to_string(status));
  }
}

}  // namespace quorvel_audio::voice
