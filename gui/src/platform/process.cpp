/*
 * Starts other programs, either left running, run to their end with their output collected, or in
 * place of this process. Arguments are passed as a list with no shell between, so spaces and
 * quotes need no escaping. A caller of spawn_program has to reap the child itself, while
 * run_program does so before it returns.
 */
#include "quorvel/gui/platform/process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "quorvel/core/fd.hpp"
#include "quorvel/core/spawn.hpp"

namespace quorvel_gui::platform {

using quorvel_core::fail;
using quorvel_core::fail_os;
using quorvel_core::UniqueFd;

namespace {

// Starts the program with standard output on `output` (-1: /dev/null).
quorvel_core::Result<pid_t> start(const std::vector<std::string>& argv, int output) {
  if (argv.empty() || argv.front().empty()) return fail("No program to start");
  auto pid =
      quorvel_core::spawn_child(argv, {.input = quorvel_core::kNullStream,
                                       .output = output >= 0 ? output : quorvel_core::kNullStream,
                                       .error = quorvel_core::kInheritStream});
  if (!pid) return fail_os("Cannot start " + argv.front(), pid.error());
  return *pid;
}

}  // namespace

std::vector<std::string> child_environment() {
  return quorvel_core::child_environment();
}

quorvel_core::Status replace_process(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return fail("No program to start");
  // execv wants writable, null-terminated strings. The pointers in args lead into this copy, so it
  // must not change before the call.
  std::vector<std::string> text = argv;
  std::vector<char*> args;
  for (auto& arg : text) args.push_back(arg.data());
  args.push_back(nullptr);
  ::execv(args.front(), args.data());
  // Reached only when execv failed; on success this program's code is gone.
  return fail_os("Cannot start " + argv.front(), errno);
}

quorvel_core::Result<pid_t> spawn_program(const std::vector<std::string>& argv) {
  return start(argv, -1);
}

quorvel_core::Result<ProcessOutput> run_program(
    const std::vector<std::string>& argv, const std::function<void(pid_t, bool running)>& watch) {
  int ends[2];
  // Close-on-exec keeps the write end out of other children started meanwhile, which would hold
  // the pipe open and stall the read.
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail_os("Cannot start " + argv.front(), errno);
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  auto pid = start(argv, write_end.get());
  write_end.reset();  // the child holds its own copy; the read below ends when it exits
  if (!pid) return fail(std::move(pid.error()));
  if (watch) watch(*pid, true);

  auto output = quorvel_core::read_all(read_end.get(), argv.front());
  // Until it is reaped below the id stays the child's, even after it ended.
  if (watch) watch(*pid, false);
  int status = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(*pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail_os("Could not follow " + argv.front(), errno);
  // Checked only after waitpid, so that a failed read leaves no zombie behind.
  if (!output) return fail(std::move(output.error()));
  ProcessOutput result;
  // A child ended by a signal has no exit code and gets -1, as a chooser does after SIGTERM.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.output = std::move(*output);
  return result;
}

}  // namespace quorvel_gui::platform
