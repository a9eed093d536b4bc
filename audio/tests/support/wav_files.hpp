#pragma once

// Clips, WAV files written and read with our own writer and reader, and text files, for the audio
// layer's tests.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/wav.hpp"

namespace quorvel_audio::test_support {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, by its canonical path.
inline fs::path make_temp_folder(const std::string& name) {
  std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
  return fs::canonical(pattern);
}

inline Clip make_clip(std::vector<float> samples, uint16_t channels = 1, uint32_t rate = 48000,
                      uint16_t bits = 32) {
  Clip clip;
  clip.samples = std::move(samples);
  clip.channels = channels;
  clip.sample_rate = rate;
  clip.bits = bits;
  return clip;
}

// Writes the clip as a WAV file with our writer at `bits` (the clip's own when 0), creating its
// folder and replacing any file there, as an editor saving over its document does.
inline void write_wav(const fs::path& path, const Clip& clip, uint16_t bits = 0) {
  if (bits == 0) bits = clip.bits;
  fs::create_directories(path.parent_path());
  std::error_code ignored;
  fs::remove(path, ignored);
  auto writer = WavWriter::create(path, clip.sample_rate, clip.channels, bits);
  ASSERT_TRUE(writer) << writer.error().joined();
  auto written = write_samples(*writer, bits, clip.samples);
  ASSERT_TRUE(written) << written.error().joined();
  auto finished = writer->finalize();
  ASSERT_TRUE(finished) << finished.error().joined();
}

// Every sample of a WAV file, read with our reader; its header too when asked for.
inline std::vector<float> read_samples(const fs::path& path, WavHeader* header = nullptr) {
  auto reader = WavReader::open(path);
  EXPECT_TRUE(reader) << path << ": " << (reader ? "" : reader.error().joined());
  if (!reader) return {};
  if (header) *header = reader->header();
  std::vector<float> out(reader->samples());
  size_t filled = 0;
  while (filled < out.size()) {
    auto got = reader->read(std::span<float>(out.data() + filled, out.size() - filled));
    EXPECT_TRUE(got);
    if (!got || *got == 0) break;
    filled += *got;
  }
  out.resize(filled);
  return out;
}

inline std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace quorvel_audio::test_support
