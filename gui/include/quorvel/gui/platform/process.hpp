#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "quorvel/core/error.hpp"

namespace quorvel_gui::platform {

// What a finished program wrote on standard output, with its exit status.
struct ProcessOutput {
  int exit_code = -1;  // -1 when it ended by a signal
  std::string output;
};

// Starts `argv` (its first entry found on PATH) with posix_spawn, never through a shell:
// standard input and output on /dev/null, standard error inherited, and ELEVENLABS_API_KEY
// removed from its environment. Returns the child's id; the caller reaps it.
quorvel_core::Result<pid_t> spawn_program(const std::vector<std::string>& argv);

// Runs `argv` the same way to its end and gives what it wrote on standard output. A program that
// cannot be started is an error; a program that fails is an exit code. `watch`, when given, hears
// the child's id once it started (true) and again before it is reaped (false), so another thread
// can signal it meanwhile without reaching a reused id.
quorvel_core::Result<ProcessOutput> run_program(
    const std::vector<std::string>& argv,
    const std::function<void(pid_t, bool running)>& watch = {});

// Replaces this process with `argv` (its first entry a path) in the same environment: the
// program goes on as its new version. Returns only when that fails.
quorvel_core::Status replace_process(const std::vector<std::string>& argv);

// The environment children get: this one without the ElevenLabs key.
std::vector<std::string> child_environment();

}  // namespace quorvel_gui::platform
