/*
 * Starts child processes through posix_spawn, either leaving them running for the caller or
 * following them to the end while capturing their output. Both ways build the argument and
 * environment arrays from copies that live until the spawn call returns. The capturing run reads
 * two pipes until both close or the deadline passes, kills the process group if it stopped early,
 * and then collects the child before it reports anything. Start errors come back as errno values
 * or as messages built from them.
 */
#include "quorvel/core/spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "quorvel/core/fd.hpp"

extern char** environ;

namespace quorvel_core {

namespace {

// The result points into the given strings, which must outlive it unchanged. The closing null is
// the end mark that exec expects.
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
    // Only a successful init leaves something to destroy.
    if (error == 0) posix_spawn_file_actions_destroy(&actions);
  }
  Actions(const Actions&) = delete;
  Actions& operator=(const Actions&) = delete;
};

struct Spawn {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  bool have_actions = false;
  bool have_attributes = false;
  ~Spawn() {
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
    if (have_attributes) posix_spawnattr_destroy(&attributes);
  }
};

int reap(pid_t pid, int& status) {
  pid_t got = 0;
  do {
    // A signal can interrupt the wait, so EINTR tries again; any other failure is returned as its
    // errno, and 0 means the child was collected.
    got = ::waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? errno : 0;
}

int route(posix_spawn_file_actions_t& actions, int stream, int target) {
  if (target == kInheritStream) return 0;
  if (target == kNullStream) {
    return posix_spawn_file_actions_addopen(&actions, stream, "/dev/null",
                                            stream == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  // The copy made by dup2 does not carry close-on-exec, so the stream survives into the program
  // even if the target has that flag.
  return posix_spawn_file_actions_adddup2(&actions, target, stream);
}

}  // namespace

// Copies this process's environment without one API key entry, so children do not inherit it. The
// equals sign in the prefix keeps longer names that merely begin alike.
std::vector<std::string> child_environment() {
  constexpr std::string_view kHidden = "ELEVENLABS_API_KEY=";
  std::vector<std::string> out;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::string_view(*entry).starts_with(kHidden)) continue;
    out.emplace_back(*entry);
  }
  return out;
}

// Does not wait: the caller gets the pid and has to reap it. The program is looked up through PATH
// when its name has no slash.
tl::expected<pid_t, int> spawn_child(const std::vector<std::string>& argv,
                                     const ChildStreams& streams) {
  if (argv.empty() || argv.front().empty()) return tl::unexpected(ENOENT);
  Actions setup;
  if (setup.error != 0) return tl::unexpected(setup.error);
  // The routes are applied in this order, so an error target of 1 means the output stream as
  // already redirected.
  const int routes[][2] = {{STDIN_FILENO, streams.input},
                           {STDOUT_FILENO, streams.output},
                           {STDERR_FILENO, streams.error}};
  for (const auto& [stream, target] : routes) {
    if (const int error = route(setup.actions, stream, target); error != 0) {
      return tl::unexpected(error);
    }
  }
  // posix_spawnp wants pointers to mutable characters, which the const argv cannot give.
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

Result<CapturedOutput> run_captured(const CapturedRun& run) {
  if (run.argv.empty() || run.argv.front().empty()) return fail("No program to start");
  const std::string& program = run.argv.front();
  int out_ends[2];
  int err_ends[2];
  // Close-on-exec keeps the original pipe ends out of the child; it gets only the copies placed on
  // its output and error streams.
  if (::pipe2(out_ends, O_CLOEXEC) != 0) return fail_os("Cannot start " + program, errno);
  UniqueFd out_read(out_ends[0]);
  UniqueFd out_write(out_ends[1]);
  if (::pipe2(err_ends, O_CLOEXEC) != 0) return fail_os("Cannot start " + program, errno);
  UniqueFd err_read(err_ends[0]);
  UniqueFd err_write(err_ends[1]);

  Spawn spawn;
  int error = posix_spawn_file_actions_init(&spawn.actions);
  spawn.have_actions = error == 0;
  if (error == 0) error = posix_spawnattr_init(&spawn.attributes);
  // The attributes are initialised only if the actions were, so both must have succeeded before
  // the destructor may destroy them.
  spawn.have_attributes = spawn.have_actions && error == 0;
  if (error == 0) {
    error =
        posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (error == 0) {
    error = posix_spawn_file_actions_adddup2(&spawn.actions, out_write.get(), STDOUT_FILENO);
  }
  if (error == 0) {
    error = posix_spawn_file_actions_adddup2(&spawn.actions, err_write.get(), STDERR_FILENO);
  }
  if (error == 0 && !run.directory.empty()) {
    error = posix_spawn_file_actions_addchdir_np(&spawn.actions, run.directory.c_str());
  }
  // A group of its own, so a time-out also ends whatever the program started.
  if (error == 0) error = posix_spawnattr_setpgroup(&spawn.attributes, 0);
  // The group set above takes effect only with this flag.
  if (error == 0) error = posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETPGROUP);
  if (error != 0) return fail_os("Cannot start " + program, error);

  std::vector<std::string> arguments = run.argv;
  // An environment given by the caller is used unfiltered; only the default one passes through
  // child_environment.
  std::vector<std::string> environment = run.environment.value_or(child_environment());
  auto argument_pointers = pointers(arguments);
  auto environment_pointers = pointers(environment);
  pid_t pid = -1;
  // Unlike posix_spawnp this does not search PATH, so the program must be given as a path.
  error = ::posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attributes,
                        argument_pointers.data(), environment_pointers.data());
  // The parent has to drop its write ends, or the reads below would never see the end of the
  // streams.
  out_write.reset();
  err_write.reset();
  if (error != 0) return fail_os("Cannot start " + program, error);

  CapturedOutput result;
  // One deadline for the whole run; output that arrives does not extend it.
  const auto deadline = std::chrono::steady_clock::now() + run.timeout;
  bool out_open = true;
  bool err_open = true;
  bool timed_out = false;
  int read_error = 0;
  char buffer[16384];
  while (out_open || err_open) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    // poll ignores a negative descriptor, so a finished stream stays in its slot without being
    // watched.
    pollfd fds[2] = {{out_open ? out_read.get() : -1, POLLIN, 0},
                     {err_open ? err_read.get() : -1, POLLIN, 0}};
    // Waits at most a second at a time: with 2500 ms left it waits up to 1000 and then measures
    // again. The cap also keeps the value within int.
    const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) {
      read_error = errno;
      break;
    }
    for (int index = 0; index < 2; ++index) {
      if (fds[index].fd < 0 || fds[index].revents == 0) continue;
      const ssize_t got = ::read(fds[index].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // The end of the stream and a read error both finish this stream; the other one goes on.
      if (got <= 0) {
        (index == 0 ? out_open : err_open) = false;
        continue;
      }
      std::string& into = index == 0 ? result.output : result.error;
      // Bytes past the limit are read but dropped, so the child does not block on a full pipe.
      // With a limit of 100 and 90 held, 50 new bytes add 10.
      const std::size_t room = run.output_limit > into.size() ? run.output_limit - into.size() : 0;
      into.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
  }
  // The negative pid addresses the whole group. When both streams ended by themselves nothing is
  // killed.
  if (timed_out || out_open || err_open) ::kill(-pid, SIGKILL);
  int status = 0;
  // Reaping comes before the time-out and read errors are returned, so those paths leave no
  // zombie.
  if (const int failed = reap(pid, status); failed != 0) {
    return fail_os("Could not follow " + program, failed);
  }
  if (timed_out) {
    return fail(program + " did not finish in time");
  }
  if (read_error != 0) return fail_os("Could not read from " + program, read_error);
  // A child ended by a signal has no exit code and is reported as -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace quorvel_core
