#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvel_test {

struct Received {
  std::string method;
  std::string target;                          // path and query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct Reply {
  int status = 200;
  std::string body;
  int delay_ms = 0;  // wait before answering, to run into the client's time-out
};

// A one-request-per-connection HTTP server on 127.0.0.1 at an ephemeral port, run on its own
// thread for the life of the object.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<Reply(const Received&)> handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Received> received();

 private:
  void serve();
  void answer(int client);

  std::function<Reply(const Received&)> handler_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Received> received_;
  std::thread thread_;
};

}  // namespace quorvel_test
