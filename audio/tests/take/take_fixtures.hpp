#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/project_with_takes.hpp"

namespace quorvel_audio::take_testing {

namespace fs = std::filesystem;
using test_support::make_clip;
using test_support::piece;
using test_support::read_text;
using test_support::words;
using test_support::write_wav;

// A fresh project folder with one line "L1" and no takes, removed afterwards.
class TempProject : public test_support::ProjectFolder {
 public:
  TempProject()
      : ProjectFolder("quorvel-take",
                      test_support::project_with_lines("Demo", {{"L1", "Hello there."}})) {}
};

// Frame f of channel c is (f * channels + c + 1) / 4096: distinct, exact in float and in 16 bits.
inline Clip ramp(uint64_t frames, uint16_t channels = 1, uint32_t rate = 48000,
                 uint16_t bits = 32) {
  std::vector<float> samples(frames * channels);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>((i % 4000) + 1) / 4096.0f;
  }
  return make_clip(std::move(samples), channels, rate, bits);
}

inline std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) out.push_back(entry.path());
  return out;
}

}  // namespace quorvel_audio::take_testing
