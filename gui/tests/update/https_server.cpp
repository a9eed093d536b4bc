/*
 * Makes throwaway certificates with the openssl program and serves files from memory over HTTPS on
 * the loopback address. TestAuthority writes a root and two certificates signed by it into a
 * folder; HttpsServer loads one of them and answers from its own thread, one connection at a time.
 * The test thread changes the files while the server thread reads them, so mutex_ guards files_
 * and requested_. Failures in setting up are recorded as test failures, and callers check made and
 * ready() before going on.
 */
#include "https_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/programs.hpp"

namespace quorvel_gui::update::testing {

namespace {

bool run(const std::vector<std::string>& argv) {
  const pid_t pid = quorvel_core::test_support::start_program(argv);
  return pid > 0 && quorvel_core::test_support::exit_status(pid) == 0;
}

bool make_certificate(const fs::path& folder, const std::string& name, const std::string& host) {
  const auto path = [&](const std::string& suffix) { return (folder / (name + suffix)).string(); };
  // The temporary stream closes at the end of this statement, so the extension file is complete
  // before openssl reads it.
  std::ofstream(path(".ext")) << "subjectAltName=" << host
                              << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  return run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
              "-nodes", "-keyout", path(".key"), "-out", path(".csr"), "-subj", "/CN=" + name}) &&
         run({"openssl", "x509", "-req", "-in", path(".csr"), "-CA", (folder / "ca.pem").string(),
              "-CAkey", (folder / "ca.key").string(), "-CAcreateserial", "-days", "2", "-out",
              path(".pem"), "-extfile", path(".ext")});
}

}  // namespace

TestAuthority::TestAuthority(const fs::path& where) : authority(where / "ca.pem"), folder(where) {
  if (quorvel_core::test_support::find_program("openssl").empty()) {
    ADD_FAILURE() << "The openssl program is needed to make the test authority";
    return;
  }
  // The root comes first because both certificates are signed with its key; && stops at the first
  // command that fails and leaves made false.
  made = run({"openssl",
              "req",
              "-x509",
              "-newkey",
              "ec",
              "-pkeyopt",
              "ec_paramgen_curve:prime256v1",
              "-nodes",
              "-keyout",
              (folder / "ca.key").string(),
              "-out",
              authority.string(),
              "-days",
              "2",
              "-subj",
              "/CN=Quorvel Test Authority",
              "-addext",
              "basicConstraints=critical,CA:TRUE",
              "-addext",
              "keyUsage=critical,keyCertSign,cRLSign"}) &&
         make_certificate(folder, "server", "IP:127.0.0.1") &&
         make_certificate(folder, "stranger", "DNS:other.test");
  if (!made) ADD_FAILURE() << "openssl could not make the test authority";
}

HttpsServer::HttpsServer(const fs::path& certificate, const fs::path& key) {
  // A client that gives up mid-handshake must not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context || SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1) {
    // Freeing a null context does nothing, so this also serves when SSL_CTX_new failed.
    SSL_CTX_free(context);
    ADD_FAILURE() << "The test server cannot load " << certificate;
    return;
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, which makes the kernel pick a free one; getsockname then overwrites the
  // address with the real port.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      ::listen(listener_, 16) ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length)) {
    SSL_CTX_free(context);
    ADD_FAILURE() << "The test server cannot listen";
    return;
  }
  // Set only once listening works, so ready() also means the port is open. The thread starts last
  // because it uses both context_ and listener_.
  context_ = context;
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HttpsServer::~HttpsServer() {
  stop_ = true;
  // The thread must end before the socket and context it uses are released. When idle it notices
  // stop_ within about 20 ms; after a failed construction there is no thread to join.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

void HttpsServer::put(const std::string& path, std::string body) {
  std::lock_guard lock(mutex_);
  files_[path] = std::move(body);
}

void HttpsServer::remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  files_.erase(path);
}

std::vector<std::string> HttpsServer::requested() {
  std::lock_guard lock(mutex_);
  return requested_;
}

void HttpsServer::serve() {
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The short timeout lets the loop look at stop_ again when nobody connects.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Five seconds for each blocking read or write, so a silent client cannot hold the only
    // serving thread, and with it the destructor, for good.
    timeval limit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    answer(client);
    ::close(client);
  }
}

void HttpsServer::answer(int client) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
  if (!ssl) return;
  // The SSL object does not take over the descriptor; serve() closes it after this returns.
  SSL_set_fd(ssl, client);
  // A client that rejects the certificate fails the handshake here, so its request never reaches
  // requested_.
  if (SSL_accept(ssl) == 1) {
    std::string request;
    char buffer[4096];
    // Reads up to the blank line that ends the headers; a body is not expected. The size bound
    // ends the loop for a client that never sends that line.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      const int got = SSL_read(ssl, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    // "GET /path HTTP/1.1"
    const auto first = request.find(' ');
    // Without a first space, first + 1 wraps to 0 and this search finds nothing either, so the
    // path stays empty.
    const auto second = request.find(' ', first + 1);
    const std::string path = first == std::string::npos || second == std::string::npos
                                 ? std::string()
                                 : request.substr(first + 1, second - first - 1);
    std::string reply;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the lookup, so requests answered with 404 are listed as well.
      requested_.push_back(path);
      const auto file = files_.find(path);
      if (file == files_.end()) {
        reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      } else {
        reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file->second.size()) +
                "\r\nConnection: close\r\n\r\n" + file->second;
      }
    }
    // The reply is built under the lock but sent after it is released, so a slow client does not
    // block put() or remove().
    for (size_t sent = 0; sent < reply.size();) {
      const int put = SSL_write(ssl, reply.data() + sent, static_cast<int>(reply.size() - sent));
      if (put <= 0) break;
      sent += static_cast<size_t>(put);
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  // A failed handshake leaves entries in this thread's OpenSSL error queue, which would otherwise
  // carry over to the next connection.
  ERR_clear_error();
}

}  // namespace quorvel_gui::update::testing
