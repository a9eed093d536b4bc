#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "quorvel/core/error.hpp"

namespace quorvel_gui::update {

using quorvel_core::Result;
using quorvel_core::Status;

// What the updater needs of the network: one GET read whole, and one GET written to a file.
// Transport failures and HTTP error statuses are errors with the client's own text.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Fails once the body passes `limit` bytes.
  virtual Result<std::string> get(const std::string& url, uint64_t limit) = 0;
  // Creates or truncates `file` and writes the body into it.
  virtual Status download(const std::string& url, const std::filesystem::path& file,
                          uint64_t limit) = 0;
};

// libcurl over HTTPS only, peer and host verified, redirects followed to HTTPS addresses only.
// `authorities` replaces the system's certificate authorities (a file of PEM certificates); the
// tests' own authority goes there.
class CurlClient final : public HttpClient {
 public:
  explicit CurlClient(std::filesystem::path authorities = {});
  Result<std::string> get(const std::string& url, uint64_t limit) override;
  Status download(const std::string& url, const std::filesystem::path& file,
                  uint64_t limit) override;
  // Ends the transfers that run and refuses new ones, so that quitting does not wait for a
  // slow server. Safe from any thread.
  void stop() { stopped_ = true; }

 private:
  std::filesystem::path authorities_;
  std::atomic<bool> stopped_{false};
};

}  // namespace quorvel_gui::update
