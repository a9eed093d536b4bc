#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel/audio/handoff.hpp"

extern char** environ;

namespace quorvel_audio {

using quorvel_core::fail;
using quorvel_core::fail_os;

namespace {

// The secret stays with this process: helpers started for the user have no use for it.
std::vector<std::string> child_environment() {
  constexpr std::string_view kHidden = "ELEVENLABS_API_KEY=";
  std::vector<std::string> out;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::string_view(*entry).substr(0, kHidden.size()) == kHidden) continue;
    out.emplace_back(*entry);
  }
  return out;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& text : strings) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// posix_spawn's file actions and attributes, released however the launch ends.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  bool have_actions = false;
  bool have_attributes = false;
  ~SpawnSetup() {
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
    if (have_attributes) posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), name_(std::move(other.name_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0) ::waitpid(pid_, nullptr, WNOHANG);
    pid_ = std::exchange(other.pid_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) ::waitpid(pid_, nullptr, WNOHANG);
}

Status ChildProcess::outcome(int status) {
  pid_ = -1;
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return fail(name_ + " failed with exit status " + std::to_string(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) {
    return fail(name_ + " was stopped by signal " + std::to_string(WTERMSIG(status)));
  }
  return fail(name_ + " ended unexpectedly");
}

Result<bool> ChildProcess::finished() {
  if (pid_ <= 0) return true;
  int status = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(pid_, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int error = errno;
    pid_ = -1;
    return fail_os("Could not follow " + name_, error);
  }
  if (got == 0) return false;
  if (auto ended = outcome(status); !ended) return fail(std::move(ended.error()));
  return true;
}

Status ChildProcess::wait() {
  if (pid_ <= 0) return {};
  int status = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int error = errno;
    pid_ = -1;
    return fail_os("Could not follow " + name_, error);
  }
  return outcome(status);
}

Result<ChildProcess> launch(const std::vector<std::string>& command,
                            const std::filesystem::path& file) {
  if (command.empty() || command.front().empty()) return fail("No external editor is set");
  std::vector<std::string> arguments = command;
  arguments.push_back(file.string());
  std::vector<std::string> environment = child_environment();
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);
  const std::string& program = command.front();

  SpawnSetup setup;
  if (int error = posix_spawn_file_actions_init(&setup.actions); error != 0) {
    return fail_os("Could not start " + program, error);
  }
  setup.have_actions = true;
  if (int error =
          posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      error != 0) {
    return fail_os("Could not start " + program, error);
  }
  if (int error = posix_spawnattr_init(&setup.attributes); error != 0) {
    return fail_os("Could not start " + program, error);
  }
  setup.have_attributes = true;

  pid_t pid = -1;
  // glibc reports a failed exec (a missing or unrunnable program) here rather than in the child.
  if (int error = ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                 argv.data(), envp.data());
      error != 0) {
    return fail_os("Could not start " + program, error);
  }
  return ChildProcess(pid, program);
}

Result<ChildProcess> open_in_editor(const std::vector<std::string>& editor_command,
                                    const std::filesystem::path& file) {
  if (editor_command.empty()) return launch({"xdg-open"}, file);
  return launch(editor_command, file);
}

}  // namespace quorvel_audio
