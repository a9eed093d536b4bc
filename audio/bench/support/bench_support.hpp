#pragma once

// What the audio benchmarks share: fixtures made once with sox in the build folder, a program run
// beside ours with its peak memory, and our own peak memory over one iteration.
//
// Fixtures are moderately long by default so that a run is quick; QUORVEL_BENCH_FULL=1 gives the
// full lengths (an hour of audio, ten minutes of MP3).

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/programs.hpp"

namespace quorvel_bench {

namespace fs = std::filesystem;

inline bool full_size() {
  const char* full = std::getenv("QUORVEL_BENCH_FULL");
  return full && std::strcmp(full, "1") == 0;
}

// Seconds of audio: `full` with QUORVEL_BENCH_FULL=1, else `quick`.
inline int seconds(int quick, int full) {
  return full_size() ? full : quick;
}

struct Run {
  int status = -1;       // exit status, -1 when it could not run or did not exit
  double peak_mb = 0.0;  // the child's largest resident set
};

inline void reset_peak();

// Runs a program found on PATH with these arguments, no shell, all output discarded. The child
// starts on this process's memory, whose high-water mark the kernel hands on to it at exec, so
// the mark is reset first: the peak then counts at most this process's resident set at the spawn
// (a few megabytes here) beyond the program's own.
inline Run run(const std::vector<std::string>& argv) {
  reset_peak();
  Run result;
  const pid_t pid = quorvel_core::test_support::start_program(argv);
  if (pid < 0) return result;
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return result;
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return result;
}

// Our own peak memory from `reset_peak` on: the kernel's high-water mark of this process.
inline void reset_peak() {
  malloc_trim(0);  // what earlier benchmarks freed goes back to the system first
  std::ofstream("/proc/self/clear_refs") << "5";
}
inline double peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0.0;
}

// A fixture made once by `make` (given the path to write) and kept under `folder`; empty when it
// cannot be made.
template <class Make>
fs::path fixture(const fs::path& folder, const std::string& name, Make make) {
  const fs::path path = folder / name;
  if (fs::exists(path)) return path;
  fs::create_directories(folder);
  const fs::path partial = folder / ("partial-" + name);
  fs::remove(partial);
  if (!make(partial)) return fs::path();
  fs::rename(partial, path);
  return path;
}

// Pink noise made by sox: `seconds` long at `rate` with `channels`, `bits` per sample where the
// format has them (0 leaves it to sox), written in the format the extension names.
inline fs::path noise(const fs::path& folder, const std::string& stem, const std::string& extension,
                      int seconds, int rate, int channels, int bits) {
  const std::string name = stem + "-" + std::to_string(seconds) + "s." + extension;
  return fixture(folder, name, [&](const fs::path& out) {
    std::vector<std::string> argv = {
        "sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels)};
    if (bits > 0) argv.insert(argv.end(), {"-b", std::to_string(bits)});
    argv.insert(argv.end(),
                {out.string(), "synth", std::to_string(seconds), "pinknoise", "vol", "0.25"});
    return run(argv).status == 0;
  });
}

}  // namespace quorvel_bench
