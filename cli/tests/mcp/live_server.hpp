#pragma once

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/json.hpp"
#include "spawn.hpp"

// `quorvel mcp` kept running while a test talks to it line by line, so the test can act while a
// long tool call is under way (cancel it, or change the project under it).
namespace quorvel_cli::testing {

class LiveServer {
 public:
  explicit LiveServer(const std::string& project) {
    ::signal(SIGPIPE, SIG_IGN);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_.read_end(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_.write_end(), STDOUT_FILENO);
    std::vector<std::string> argv_text{QUORVEL_TOOL, "--project", project, "mcp"};
    std::vector<char*> argv;
    for (std::string& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, QUORVEL_TOOL, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) ADD_FAILURE() << "cannot start " << QUORVEL_TOOL;
    in_.close_read();
    out_.close_write();
  }
  ~LiveServer() { finish(); }
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  void send(const quorvel_core::json::Value& message) {
    const std::string line = quorvel_core::json::write(message) + "\n";
    for (size_t written = 0; written < line.size();) {
      const ssize_t n = ::write(in_.write_end(), line.data() + written, line.size() - written);
      if (n <= 0) {
        ADD_FAILURE() << "cannot write to the server";
        return;
      }
      written += static_cast<size_t>(n);
    }
  }

  // The next message the server sends, none when it ends or stays silent for 60 seconds.
  std::optional<quorvel_core::json::Value> next() {
    for (;;) {
      if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
        const std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        auto parsed = quorvel_core::json::parse(line);
        EXPECT_TRUE(parsed) << line;
        if (parsed) return *parsed;
        continue;
      }
      pollfd ready{out_.read_end(), POLLIN, 0};
      if (::poll(&ready, 1, 60000) <= 0) return std::nullopt;
      char chunk[65536];
      const ssize_t n = ::read(out_.read_end(), chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Closes the server's input, collects everything else it sends and waits for it to end.
  std::vector<quorvel_core::json::Value> finish() {
    std::vector<quorvel_core::json::Value> rest;
    if (pid_ <= 0) return rest;
    in_.close_write();
    while (auto message = next()) rest.push_back(std::move(*message));
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    pid_ = 0;
    return rest;
  }

 private:
  Pipe in_, out_;
  pid_t pid_ = 0;
  std::string buffer_;
};

}  // namespace quorvel_cli::testing
