#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "quorvel/audio/clip.hpp"
#include "support/programs.hpp"
#include "support/temp_dir.hpp"

namespace quorvel_audio::testing {

using test_support::TempDir;

using quorvel_core::test_support::find_program;

// Runs a program with these arguments (no shell), standard input and output on /dev/null and
// standard error into `error_log` when given. Returns the exit status, or -1 when it could not
// be started or did not exit normally.
int run_program(const std::vector<std::string>& argv, const std::filesystem::path& error_log = {});

// Runs a tool that the test needs, recording a test failure (never a skip) when the tool is
// missing or fails. Returns whether it succeeded.
bool run_tool(const std::vector<std::string>& argv, const TempDir& dir);

std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Interleaved sines, one frequency per channel.
Clip sine_clip(uint32_t rate, uint16_t bits, uint64_t frames, const std::vector<double>& hertz,
               double amplitude);

// Interleaved rising sweeps, one (start, end) frequency pair per channel: unlike a steady sine,
// the result lines up with itself at one offset only.
Clip sweep_clip(uint32_t rate, uint16_t bits, uint64_t frames,
                const std::vector<std::pair<double, double>>& hertz, double amplitude);

// Writes a clip as a WAV file with our writer at the clip's bits.
void write_clip(const std::filesystem::path& path, const Clip& clip);

}  // namespace quorvel_audio::testing
