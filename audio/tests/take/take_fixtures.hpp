#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_audio::take_testing {

namespace fs = std::filesystem;

// A fresh project folder with one line "L1" and no takes, removed afterwards.
class TempProject {
 public:
  TempProject() {
    std::string pattern = (fs::temp_directory_path() / "quorvel-take-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    folder_ = fs::canonical(pattern);
    auto project = quorvel_core::Project::create("Demo");
    quorvel_core::Line line;
    line.id = "L1";
    line.text = "Hello there.";
    project.lines.push_back(line);
    auto made = quorvel_core::Store::init(folder_, project);
    if (!made) {
      ADD_FAILURE() << made.error().joined();
    } else {
      store = std::move(*made);
    }
  }
  ~TempProject() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  TempProject(const TempProject&) = delete;
  TempProject& operator=(const TempProject&) = delete;

  const fs::path& root() const { return folder_; }
  fs::path operator/(const std::string& relative) const { return folder_ / relative; }

  quorvel_core::Store store;

 private:
  fs::path folder_;
};

inline Clip make_clip(std::vector<float> samples, uint16_t channels = 1, uint32_t rate = 48000,
                      uint16_t bits = 32) {
  Clip clip;
  clip.samples = std::move(samples);
  clip.channels = channels;
  clip.sample_rate = rate;
  clip.bits = bits;
  return clip;
}

// Frame f of channel c is (f * channels + c + 1) / 4096: distinct, exact in float and in 16 bits.
inline Clip ramp(uint64_t frames, uint16_t channels = 1, uint32_t rate = 48000,
                 uint16_t bits = 32) {
  std::vector<float> samples(frames * channels);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>((i % 4000) + 1) / 4096.0f;
  }
  return make_clip(std::move(samples), channels, rate, bits);
}

// Writes the clip as a WAV file with our writer, creating its folder.
inline void write_wav(const fs::path& path, const Clip& clip) {
  fs::create_directories(path.parent_path());
  auto writer = WavWriter::create(path, clip.sample_rate, clip.channels, clip.bits);
  ASSERT_TRUE(writer) << writer.error().joined();
  ASSERT_TRUE(write_samples(*writer, clip.bits, clip.samples));
  ASSERT_TRUE(writer->finalize());
}

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) out.push_back(entry.path());
  return out;
}

inline quorvel_core::Piece piece(std::string source, uint64_t start, uint64_t end,
                                 bool muted = false) {
  quorvel_core::Piece p;
  p.source = std::move(source);
  p.start_sample = start;
  p.end_sample = end;
  p.muted = muted;
  return p;
}

inline quorvel_core::transcript::Transcript words(
    std::vector<std::pair<uint64_t, uint64_t>> spans) {
  quorvel_core::transcript::Transcript transcript;
  int n = 0;
  for (auto [start, end] : spans) {
    quorvel_core::transcript::Word word;
    word.text = "w" + std::to_string(n++);
    word.start_sample = start;
    word.end_sample = end;
    transcript.words.push_back(word);
  }
  return transcript;
}

}  // namespace quorvel_audio::take_testing
