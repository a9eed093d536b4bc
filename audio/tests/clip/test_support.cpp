/*
 * Runs outside tools for the tests, moves whole files between disk and memory, and builds
 * interleaved test signals. `run_tool` goes through `run_program` with a log in the test's
 * directory and puts that log into the failure it records. The signal builders fill in a whole
 * clip, which `write_clip` then turns into a source file for those tools.
 */
#include "test_support.hpp"

#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

#include <gtest/gtest.h>

#include "quorvel/audio/wav.hpp"
#include "support/wav_files.hpp"

namespace quorvel_audio::testing {

// `argv` must name a program first: `at(0)` throws on an empty list.
int run_program(const std::vector<std::string>& argv, const std::filesystem::path& error_log) {
  const std::filesystem::path program = find_program(argv.at(0));
  if (program.empty()) return -1;
  std::vector<std::string> args = argv;
  // Starts the very file the lookup found, in place of the bare name.
  args.front() = program.string();
  const pid_t pid = quorvel_core::test_support::start_program(
      args, {.output = "/dev/null",
             .errors = error_log.empty() ? std::filesystem::path("/dev/null") : error_log,
             .append = false,
             .handed = {}});
  if (pid < 0) return -1;
  return quorvel_core::test_support::exit_status(pid);
}

bool run_tool(const std::vector<std::string>& argv, const TempDir& dir) {
  // Looked up here as well so that a missing tool gets its own message, where `run_program` would
  // give only -1.
  if (find_program(argv.at(0)).empty()) {
    ADD_FAILURE() << argv.at(0) << " is not installed; the test needs it (see scripts/setup)";
    return false;
  }
  // Runs in one directory share this log, and each starts it afresh, so it holds the errors of the
  // latest run only.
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

// A file that cannot be opened reads as an empty vector, the same as an empty file.
std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The phase is worked out from the frame number each time, so rounding errors do not add up over a
// long clip. An empty `hertz` gives zero channels and no samples.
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
      // The phase is the integral of a frequency that moves evenly from `from` to `to`;
      // multiplying the current frequency by t would sweep twice as far. From 200 to 2000 Hz over
      // 2 s, t = 1 gives 200 + 1800 / 4 = 650 cycles.
      const double phase = 2 * std::numbers::pi * (from * t + (to - from) * t * t / (2 * length));
      clip.samples.push_back(static_cast<float>(amplitude * std::sin(phase)));
    }
  }
  return clip;
}

void write_clip(const std::filesystem::path& path, const Clip& clip) {
  test_support::write_wav(path, clip);
}

}  // namespace quorvel_audio::testing
