/*
 * Answers HTTP requests on the loopback address with replies chosen by the test's handler. The
 * constructor binds and starts a thread that runs serve, which hands one connection at a time to
 * answer; that reads the request, records it, calls the handler and sends the reply. The handler
 * runs on the server thread, while the mutex guards just the list of requests.
 */
#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace quorvel_test {

LoopbackServer::LoopbackServer(std::function<Reply(const Received&)> handler)
    : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  // Port 0 lets the system pick a free port, which getsockname then reports. A throwing
  // constructor runs no destructor, so the listener is closed by hand.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    throw std::runtime_error("bind failed");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  stop_ = true;
  // Joining first keeps the thread from polling a descriptor that is already closed.
  thread_.join();
  ::close(listener_);
}

std::vector<Received> LoopbackServer::received() {
  std::lock_guard lock(mutex_);
  return received_;
}

void LoopbackServer::serve() {
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 20 ms limit lets an idle thread notice stop_ soon.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // A throwing handler or an unreadable content length drops this connection; an exception
    // leaving the thread would end the process.
    try {
      answer(client);
    } catch (...) {
    }
    ::close(client);
  }
}

void LoopbackServer::answer(int client) {
  std::string data;
  char buffer[65536];
  size_t header_end = std::string::npos;
  size_t content_length = 0;
  Received request;
  for (;;) {
    pollfd readable{client, POLLIN, 0};
    if (::poll(&readable, 1, 2000) <= 0) return;
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    data.append(buffer, static_cast<size_t>(got));
    if (header_end == std::string::npos) {
      header_end = data.find("\r\n\r\n");
      if (header_end == std::string::npos) continue;
      const std::string head = data.substr(0, header_end);
      size_t line_end = head.find("\r\n");
      const std::string first = head.substr(0, line_end);
      const size_t space = first.find(' ');
      request.method = first.substr(0, space);
      // The target lies between the first and last space: in "GET /a HTTP/1.1" these are at 3 and
      // 6, giving two characters from 4.
      request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
      while (line_end != std::string::npos) {
        const size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line = head.substr(start, line_end - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers[name] = value;
      }
      if (auto found = request.headers.find("content-length"); found != request.headers.end()) {
        content_length = std::stoul(found->second);
      }
    }
    if (data.size() >= header_end + 4 + content_length) break;
  }
  request.body = data.substr(header_end + 4, content_length);
  {
    // Recorded before the handler and the delay, so a request whose client timed out still counts.
    std::lock_guard lock(mutex_);
    received_.push_back(request);
  }
  const Reply reply = handler_(request);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.delay_ms);
  while (!stop_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " Reply\r\n" +
                         "Content-Length: " + std::to_string(reply.body.size()) +
                         "\r\nConnection: close\r\n\r\n" + reply.body;
  std::string_view rest(response);
  while (!rest.empty()) {
    // MSG_NOSIGNAL turns a client that has hung up into an error return instead of a SIGPIPE that
    // kills the tests.
    const ssize_t sent = ::send(client, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    rest.remove_prefix(static_cast<size_t>(sent));
  }
}

}  // namespace quorvel_test
