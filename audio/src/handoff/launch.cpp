/*
 * Starts an external editor on a file and follows the child process until it ends. A
 * `ChildProcess` owns one pid and reports its end through `finished`, which does not block, or
 * `wait`, which does. When it is dropped or assigned over while the child still runs, the pid
 * passes to a shared background thread that collects it later. A pid of -1 marks an object with
 * nothing left to wait for.
 */
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quorvel/audio/handoff.hpp"
#include "quorvel/core/spawn.hpp"

namespace quorvel_audio {

using quorvel_core::fail;
using quorvel_core::fail_os;

namespace {

// Children dropped while they still run. One thread waits for them all, so none is left a
// zombie and whoever drops a child never blocks. Never destroyed: it may outlive `main`.
class Reaper {
 public:
  static Reaper& instance() {
    static Reaper* const reaper = new Reaper;
    return *reaper;
  }

  void adopt(pid_t pid) noexcept {
    try {
      std::lock_guard guard(lock_);
      children_.push_back(pid);
      if (!started_) {
        // The new thread blocks on `lock_` until this call releases it. `started_` is set only
        // after the thread exists, so if starting it throws, the pid stays listed and the next
        // `adopt` tries again.
        std::thread([this] { run(); }).detach();
        started_ = true;
      }
      wake_.notify_one();
    } catch (...) {
      // Without memory or a thread the child stays unreaped until this process ends.
    }
  }

 private:
  void run() noexcept {
    std::unique_lock guard(lock_);
    for (;;) {
      wake_.wait(guard, [this] { return !children_.empty(); });
      std::erase_if(children_, [](pid_t pid) {
        pid_t got = 0;
        do {
          // With WNOHANG a child that still runs gives 0 and stays in the list.
          got = ::waitpid(pid, nullptr, WNOHANG);
        } while (got < 0 && errno == EINTR);
        return got != 0;  // reaped, or no longer ours to wait for
      });
      // While children remain, the list is checked again about every 100 ms, or sooner when a new
      // pid arrives. Both waits release the lock, so `adopt` is held up only for the length of one
      // pass.
      if (!children_.empty()) wake_.wait_for(guard, std::chrono::milliseconds(100));
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<pid_t> children_;
  bool started_ = false;
};

// Reaps the child now when it has ended, else hands it to the reaper.
void let_go(pid_t pid) noexcept {
  // To `waitpid`, 0 or -1 means a whole group of children, so an empty object must stop here or it
  // could reap a child that belongs to someone else.
  if (pid <= 0) return;
  pid_t got = 0;
  do {
    got = ::waitpid(pid, nullptr, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) Reaper::instance().adopt(pid);
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), name_(std::move(other.name_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    let_go(pid_);
    pid_ = std::exchange(other.pid_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  let_go(pid_);
}

Status ChildProcess::outcome(int status) {
  // The child has been reaped, so the system may give its pid to another process; forgetting it
  // keeps later calls from waiting on a stranger.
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
  // A failed exit is reported by the call that collects it; after that the pid is gone and further
  // calls answer true.
  if (pid_ <= 0) return true;
  int status = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(pid_, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    // `errno` is saved first because building the message may change it.
    const int error = errno;
    pid_ = -1;
    return fail_os("Could not follow " + name_, error);
  }
  if (got == 0) return false;
  if (auto ended = outcome(status); !ended) return fail(std::move(ended.error()));
  return true;
}

Status ChildProcess::wait() {
  // Returns success at once when the end was already collected, even if the child had failed.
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
  // The file goes in as the last argument, after the options that came with the command.
  arguments.push_back(file.string());
  const std::string& program = command.front();
  auto pid = quorvel_core::spawn_child(arguments, {.input = quorvel_core::kInheritStream,
                                                   .output = quorvel_core::kNullStream,
                                                   .error = quorvel_core::kInheritStream});
  if (!pid) return fail_os("Could not start " + program, pid.error());
  return ChildProcess(*pid, program);
}

Result<ChildProcess> open_in_editor(const std::vector<std::string>& editor_command,
                                    const std::filesystem::path& file) {
  // An empty command selects the desktop's default application through `xdg-open`. That child may
  // exit before the editor does, so its end does not show that editing is over.
  if (editor_command.empty()) return launch({"xdg-open"}, file);
  return launch(editor_command, file);
}

}  // namespace quorvel_audio
