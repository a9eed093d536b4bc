#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A certificate authority made for one test with the openssl program, and a small HTTPS server on
// 127.0.0.1 that serves files from memory with one of its certificates.
namespace quorvel_gui::update::testing {

namespace fs = std::filesystem;

// ca.pem signs "server" (for IP 127.0.0.1) and "stranger" (for the host other.test only).
struct TestAuthority {
  explicit TestAuthority(const fs::path& folder);
  fs::path authority;  // ca.pem
  fs::path certificate(const std::string& name) const { return folder / (name + ".pem"); }
  fs::path key(const std::string& name) const { return folder / (name + ".key"); }
  fs::path folder;
  bool made = false;
};

class HttpsServer {
 public:
  HttpsServer(const fs::path& certificate, const fs::path& key);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  bool ready() const { return context_ != nullptr; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // Serves `body` at `path` ("/updates.json"); other paths answer 404.
  void put(const std::string& path, std::string body);
  void remove(const std::string& path);
  std::vector<std::string> requested();

 private:
  void serve();
  void answer(int client);

  void* context_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::vector<std::string> requested_;
  std::thread thread_;
};

}  // namespace quorvel_gui::update::testing
