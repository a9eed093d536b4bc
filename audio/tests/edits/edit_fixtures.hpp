#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_audio::edits_testing {

namespace fs = std::filesystem;
using quorvel_core::Piece;
using quorvel_core::Take;
using quorvel_core::transcript::Transcript;
using quorvel_core::transcript::Word;

inline Piece piece(std::string source, uint64_t start, uint64_t end, bool muted = false) {
  return Piece{muted, std::move(source), start, end};
}

// Words "w0", "w1", ... over the given frame spans.
inline Transcript words(std::vector<std::pair<uint64_t, uint64_t>> spans,
                        std::string engine = "engine") {
  Transcript transcript;
  transcript.engine = std::move(engine);
  transcript.locale = "en-US";
  int n = 0;
  for (auto [start, end] : spans) {
    Word word;
    word.text = "w" + std::to_string(n++);
    word.start_sample = start;
    word.end_sample = end;
    transcript.words.push_back(word);
  }
  return transcript;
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

// A steady tone-like signal of `frames` frames at `amplitude` (alternating signs).
inline Clip tone(uint64_t frames, float amplitude, uint32_t rate = 48000, uint16_t bits = 32) {
  std::vector<float> samples(frames);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2 ? -amplitude : amplitude);
  return make_clip(std::move(samples), 1, rate, bits);
}

inline void write_wav(const fs::path& path, const Clip& clip) {
  fs::create_directories(path.parent_path());
  auto writer = WavWriter::create(path, clip.sample_rate, clip.channels, clip.bits);
  ASSERT_TRUE(writer) << writer.error().joined();
  ASSERT_TRUE(write_samples(*writer, clip.bits, clip.samples));
  ASSERT_TRUE(writer->finalize());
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

// A fresh project with one line "L1" ("Hello there.") and an active take t001 of `frames`
// frames over its own 24-bit WAV file, saved; removed afterwards.
class TempProject {
 public:
  static constexpr const char* kTakeFile = "takes/L1/t001_20260101T000000Z.wav";

  explicit TempProject(uint64_t frames = 4800,
                       std::optional<Transcript> transcript = std::nullopt) {
    std::string pattern = (fs::temp_directory_path() / "quorvel-edits-XXXXXX").string();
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
      return;
    }
    store = std::move(*made);
    add_take("L1", "t001", kTakeFile, frames, std::move(transcript));
  }
  ~TempProject() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  TempProject(const TempProject&) = delete;
  TempProject& operator=(const TempProject&) = delete;

  // Writes a take file of `frames` frames and makes it the line's active take, saved.
  void add_take(const std::string& line_id, const std::string& take_id, const std::string& file,
                uint64_t frames, std::optional<Transcript> transcript = std::nullopt) {
    write_wav(folder_ / file, tone(frames, 0.25f, 48000, 24));
    auto line = store.project.edit(line_id);
    ASSERT_TRUE(line) << line.error().joined();
    Take take;
    take.id = take_id;
    take.file = file;
    take.recorded_at = "2026-01-01T00:00:00Z";
    take.duration_ms = frames / 48;
    take.format = quorvel_core::Format{48000, 1, 24};
    take.text_sha256 = quorvel_core::hash((*line)->text);
    take.transcript = std::move(transcript);
    (*line)->takes.push_back(std::move(take));
    (*line)->select(take_id);
    auto saved = store.commit();
    ASSERT_TRUE(saved) << saved.error().joined();
  }

  const Take& take(const std::string& line_id = "L1") const {
    auto line = store.project.line(line_id);
    EXPECT_TRUE(line);
    return *(*line)->active();
  }
  const quorvel_core::Line& line(const std::string& line_id = "L1") const {
    return **store.project.line(line_id);
  }

  const fs::path& root() const { return folder_; }
  fs::path operator/(const std::string& relative) const { return folder_ / relative; }

  quorvel_core::Store store;

 private:
  fs::path folder_;
};

}  // namespace quorvel_audio::edits_testing
