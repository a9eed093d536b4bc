#include "quorvel/gui/platform/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "quorvel/core/fd.hpp"

extern char** environ;

namespace quorvel_gui::platform {

using quorvel_core::fail;
using quorvel_core::fail_os;
using quorvel_core::UniqueFd;

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& text : strings) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// posix_spawn's file actions, released however the start ends.
struct Actions {
  posix_spawn_file_actions_t actions{};
  Actions() { posix_spawn_file_actions_init(&actions); }
  ~Actions() { posix_spawn_file_actions_destroy(&actions); }
  Actions(const Actions&) = delete;
  Actions& operator=(const Actions&) = delete;
};

// Starts the program with standard output on `output` (-1: /dev/null).
quorvel_core::Result<pid_t> start(const std::vector<std::string>& argv, int output) {
  if (argv.empty() || argv.front().empty()) return fail("No program to start");
  Actions setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, output, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = child_environment();
  auto argument_pointers = pointers(arguments);
  auto environment_pointers = pointers(environment);
  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, arguments.front().c_str(), &setup.actions, nullptr,
                                   argument_pointers.data(), environment_pointers.data());
  if (error != 0) return fail_os("Cannot start " + argv.front(), error);
  return pid;
}

}  // namespace

std::vector<std::string> child_environment() {
  constexpr std::string_view kHidden = "ELEVENLABS_API_KEY=";
  std::vector<std::string> out;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::string_view(*entry).starts_with(kHidden)) continue;
    out.emplace_back(*entry);
  }
  return out;
}

quorvel_core::Result<pid_t> spawn_program(const std::vector<std::string>& argv) {
  return start(argv, -1);
}

quorvel_core::Result<ProcessOutput> run_program(const std::vector<std::string>& argv) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail_os("Cannot start " + argv.front(), errno);
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  auto pid = start(argv, write_end.get());
  write_end.reset();  // the child holds its own copy; the read below ends when it exits
  if (!pid) return fail(std::move(pid.error()));

  auto output = quorvel_core::read_all(read_end.get(), argv.front());
  int status = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(*pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail_os("Could not follow " + argv.front(), errno);
  if (!output) return fail(std::move(output.error()));
  ProcessOutput result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.output = std::move(*output);
  return result;
}

}  // namespace quorvel_gui::platform
