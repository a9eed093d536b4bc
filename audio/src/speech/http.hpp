#pragma once

#include <string>
#include <utility>
#include <vector>

#include "quorvel/audio/speech.hpp"

namespace quorvel_audio::voice::http {

struct Request {
  std::string method;  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool https_only = false;      // ElevenLabs: refuse anything but HTTPS
  bool plain_loopback = false;  // with https_only: http://127.0.0.1 too, in the tests' build only
  long timeout_ms = 120000;
};

// One request on a new client handle: no proxy, error statuses returned as responses.
HttpResult perform(const Request& request);

// Percent-encodes a query value.
std::string escape(std::string_view text);

}  // namespace quorvel_audio::voice::http
