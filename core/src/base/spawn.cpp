#include "quorvel/core/spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

extern char** environ;

namespace quorvel_core {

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
  int error = 0;
  Actions() { error = posix_spawn_file_actions_init(&actions); }
  ~Actions() {
    if (error == 0) posix_spawn_file_actions_destroy(&actions);
  }
  Actions(const Actions&) = delete;
  Actions& operator=(const Actions&) = delete;
};

int route(posix_spawn_file_actions_t& actions, int stream, int target) {
  if (target == kInheritStream) return 0;
  if (target == kNullStream) {
    return posix_spawn_file_actions_addopen(&actions, stream, "/dev/null",
                                            stream == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  return posix_spawn_file_actions_adddup2(&actions, target, stream);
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

tl::expected<pid_t, int> spawn_child(const std::vector<std::string>& argv,
                                     const ChildStreams& streams) {
  if (argv.empty() || argv.front().empty()) return tl::unexpected(ENOENT);
  Actions setup;
  if (setup.error != 0) return tl::unexpected(setup.error);
  const int routes[][2] = {{STDIN_FILENO, streams.input},
                           {STDOUT_FILENO, streams.output},
                           {STDERR_FILENO, streams.error}};
  for (const auto& [stream, target] : routes) {
    if (const int error = route(setup.actions, stream, target); error != 0) {
      return tl::unexpected(error);
    }
  }
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = child_environment();
  auto argument_pointers = pointers(arguments);
  auto environment_pointers = pointers(environment);
  pid_t pid = -1;
  // glibc reports a failed exec (a missing or unrunnable program) here rather than in the child.
  const int error = ::posix_spawnp(&pid, arguments.front().c_str(), &setup.actions, nullptr,
                                   argument_pointers.data(), environment_pointers.data());
  if (error != 0) return tl::unexpected(error);
  return pid;
}

}  // namespace quorvel_core
