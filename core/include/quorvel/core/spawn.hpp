#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <tl/expected.hpp>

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

}  // namespace quorvel_core
