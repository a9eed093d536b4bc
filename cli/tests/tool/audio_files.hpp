#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

// Audio files made at test time with ffmpeg, which the tests need (see scripts/setup).
namespace quorvel_cli::testing {

// Runs a program found on PATH with an argument vector (no shell), output to /dev/null; true
// when it exits with 0.
inline bool run_program(const std::vector<std::string>& args) {
  std::vector<std::string> text = args;
  std::vector<char*> argv;
  for (std::string& arg : text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << args.at(0) << " (see scripts/setup)";
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A 440 Hz tone of `seconds` at 44100 Hz in two channels, in the format the file's extension
// names (wav, flac, mp3, ...). Records a failure when ffmpeg cannot make it.
inline void make_tone(const std::filesystem::path& path, double seconds) {
  std::filesystem::create_directories(path.parent_path());
  const bool made =
      run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds),
                   "-ac", "2", path.string()});
  EXPECT_TRUE(made) << "ffmpeg could not make " << path;
}

}  // namespace quorvel_cli::testing
