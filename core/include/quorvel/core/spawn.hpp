#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "quorvel/core/error.hpp"

// Starting helper programs (editors, voice programs, file openers) without a shell.
namespace quorvel_core {

// This process's environment without the ElevenLabs key: programs started for the user have no
// use for the secret.
std::vector<std::string> child_environment();

// Where a child's standard stream comes from or goes to.
inline constexpr int kNullStream = -1;     // /dev/null
inline constexpr int kInheritStream = -2;  // this process's own
// Any other value is a descriptor of ours, duplicated onto the stream (so it may be O_CLOEXEC).
struct ChildStreams {
  int input = kNullStream;
  int output = kNullStream;
  int error = kInheritStream;
};

// Starts `argv` (its first entry found on PATH unless it holds a slash) with posix_spawnp and
// `child_environment()`. Returns the child's id for the caller to reap, or the OS error number.
tl::expected<pid_t, int> spawn_child(const std::vector<std::string>& argv,
                                     const ChildStreams& streams);

// A program run to its end with everything it sees fixed by the caller: for clients of other
// vendors that must not inherit our environment, folder or terminal, nor hang the caller.
struct CapturedRun {
  std::vector<std::string> argv;  // the first entry is the program's path, never looked up
  // Exactly these "NAME=value" entries; none given: `child_environment()`.
  std::optional<std::vector<std::string>> environment;
  std::filesystem::path directory;  // empty: ours
  std::chrono::milliseconds timeout{30000};
  std::size_t output_limit = std::size_t{1} << 20;  // bytes kept of each stream; the rest is read
                                                    // and dropped so the program never blocks
};

struct CapturedOutput {
  int exit_code = -1;  // -1 when it ended by a signal
  std::string output;
  std::string error;
};

// Runs `run` with standard input on /dev/null and both outputs captured, in a process group of
// its own. Past the time-out the whole group is killed and the run is an error.
Result<CapturedOutput> run_captured(const CapturedRun& run);

}  // namespace quorvel_core
