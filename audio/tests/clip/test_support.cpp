#include "test_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

#include "quorvel/audio/wav.hpp"

extern char** environ;

namespace quorvel_audio::testing {

std::filesystem::path find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

int run_program(const std::vector<std::string>& argv, const std::filesystem::path& error_log) {
  const std::filesystem::path program = find_program(argv.at(0));
  if (program.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (error_log.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, error_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool run_tool(const std::vector<std::string>& argv, const TempDir& dir) {
  if (find_program(argv.at(0)).empty()) {
    ADD_FAILURE() << argv.at(0) << " is not installed; the test needs it (see scripts/setup)";
    return false;
  }
  const std::filesystem::path log = dir / "tool-errors.txt";
  const int status = run_program(argv, log);
  if (status != 0) {
    std::string command;
    for (const std::string& arg : argv) command += arg + " ";
    const std::vector<uint8_t> errors = read_bytes(log);
    ADD_FAILURE() << command << "exited with " << status << ": "
                  << std::string(errors.begin(), errors.end());
    return false;
  }
  return true;
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Clip sine_clip(uint32_t rate, uint16_t bits, uint64_t frames, const std::vector<double>& hertz,
               double amplitude) {
  Clip clip;
  clip.sample_rate = rate;
  clip.channels = static_cast<uint16_t>(hertz.size());
  clip.bits = bits;
  clip.samples.reserve(frames * hertz.size());
  for (uint64_t f = 0; f < frames; ++f) {
    for (double h : hertz) {
      clip.samples.push_back(static_cast<float>(
          amplitude * std::sin(2 * std::numbers::pi * h * static_cast<double>(f) / rate)));
    }
  }
  return clip;
}

Clip sweep_clip(uint32_t rate, uint16_t bits, uint64_t frames,
                const std::vector<std::pair<double, double>>& hertz, double amplitude) {
  Clip clip;
  clip.sample_rate = rate;
  clip.channels = static_cast<uint16_t>(hertz.size());
  clip.bits = bits;
  clip.samples.reserve(frames * hertz.size());
  const double length = static_cast<double>(frames) / rate;
  for (uint64_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / rate;
    for (auto [from, to] : hertz) {
      const double phase = 2 * std::numbers::pi * (from * t + (to - from) * t * t / (2 * length));
      clip.samples.push_back(static_cast<float>(amplitude * std::sin(phase)));
    }
  }
  return clip;
}

void write_clip(const std::filesystem::path& path, const Clip& clip) {
  auto writer = WavWriter::create(path, clip.sample_rate, clip.channels, clip.bits);
  ASSERT_TRUE(writer) << writer.error().joined();
  auto written = write_samples(*writer, clip.bits, clip.samples);
  ASSERT_TRUE(written) << written.error().joined();
  auto finished = writer->finalize();
  ASSERT_TRUE(finished) << finished.error().joined();
}

}  // namespace quorvel_audio::testing
