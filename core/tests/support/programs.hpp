#pragma once

// Starting the programs a test needs (a display server, a sound server, the built tool) and
// following them, without a shell.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace quorvel_core::test_support {

// The full path of a program on PATH, or empty.
inline std::filesystem::path find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Where a started program's output goes. Standard input is always /dev/null.
struct ProgramStreams {
  std::filesystem::path output = "/dev/null";
  std::filesystem::path errors = "/dev/null";  // empty: onto standard output
  bool append = false;                         // add to the files rather than replace them
  std::vector<std::pair<int, int>> handed;     // descriptors of ours, at the child's numbers
};

// Starts `argv` (its first entry a path, or a name found on PATH) with `environment`, or this
// process's own when none is given. Returns the child's id, or -1.
inline pid_t start_program(const std::vector<std::string>& argv, const ProgramStreams& streams = {},
                           std::optional<std::vector<std::string>> environment = std::nullopt) {
  if (argv.empty()) return -1;
  std::vector<std::string> text = argv;
  std::vector<char*> args;
  for (auto& arg : text) args.push_back(arg.data());
  args.push_back(nullptr);
  std::vector<std::string> env_text = environment.value_or(std::vector<std::string>());
  std::vector<char*> env;
  for (auto& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);
  const int flags = O_WRONLY | O_CREAT | (streams.append ? O_APPEND : O_TRUNC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, streams.output.c_str(), flags, 0644);
  if (streams.errors.empty()) {
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, streams.errors.c_str(), flags, 0644);
  }
  for (const auto& [ours, theirs] : streams.handed) {
    posix_spawn_file_actions_adddup2(&actions, ours, theirs);
  }
  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(),
                                   environment ? env.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Waits for the child to end, up to `limit`; returns its wait status (-1 when it cannot be
// followed), or nothing when it still runs.
inline std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Waits for the child to end; its exit status, or -1 when it did not exit normally.
inline int exit_status(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Kills and reaps a child that a test leaves behind when it ends early; a test that reaps the
// child itself sets `pid` to -1.
struct KillOnExit {
  pid_t pid = -1;
  ~KillOnExit() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

}  // namespace quorvel_core::test_support
