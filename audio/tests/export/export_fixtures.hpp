#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/wav.hpp"
#include "quorvel/core/records.hpp"
#include "support/project_with_takes.hpp"

namespace quorvel_audio::export_testing {

namespace fs = std::filesystem;
using quorvel_core::Line;
using quorvel_core::Take;

inline constexpr uint32_t kRate = test_support::ScratchProject::kRate;

// `seconds` of a `hz` sine at amplitude `a`, one channel.
inline std::vector<float> tone(double seconds, double hz, float a) {
  std::vector<float> samples(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = a * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / kRate));
  }
  return samples;
}

inline std::vector<float> silence(double seconds) {
  return std::vector<float>(static_cast<size_t>(seconds * kRate), 0.0f);
}

inline std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file under `folder`, relative, sorted.
inline std::vector<std::string> files_under(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) out.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A project in a temporary folder; takes are written as 32-bit float WAVs at 48 kHz.
class ExportProject : public test_support::ScratchProject {
 public:
  ExportProject() : ScratchProject("quorvel-export"), delivery(folder() / "delivery") {
    fs::create_directories(delivery);
  }

  // Writes `samples` as the active take "t001" of `line_id`.
  void add_take(const std::string& line_id, const std::vector<float>& samples,
                uint16_t channels = 1) {
    ScratchProject::add_take(line_id, "t001", samples, channels);
  }

  std::vector<const Line*> lines() const {
    std::vector<const Line*> out;
    for (const auto& line : store.project.lines) out.push_back(&line);
    return out;
  }

  fs::path delivery;
};

// Integrated loudness and true peak as ffmpeg's EBU R 128 filter measures a file.
struct Measured {
  double lufs = 0.0;
  double true_peak_db = 0.0;
};

inline std::optional<Measured> ffmpeg_measure(const fs::path& file) {
  const std::string command = "ffmpeg -hide_banner -nostats -i '" + file.string() +
                              "' -af ebur128=peak=true -f null - 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  // The summary comes last: "I: -16.0 LUFS" and, under "True peak:", "Peak: -3.1 dBFS".
  const auto summary = output.rfind("Summary:");
  if (summary == std::string::npos) return std::nullopt;
  const std::string tail = output.substr(summary);
  std::smatch lufs;
  std::smatch peak;
  if (!std::regex_search(tail, lufs, std::regex(R"(I:\s+(-?[0-9.]+|-inf) LUFS)")) ||
      !std::regex_search(tail, peak, std::regex(R"(Peak:\s+(-?[0-9.]+|-inf) dBFS)"))) {
    return std::nullopt;
  }
  return Measured{std::stod(lufs[1].str()), std::stod(peak[1].str())};
}

}  // namespace quorvel_audio::export_testing
