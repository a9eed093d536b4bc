#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/wav.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_audio::audit_testing {

namespace fs = std::filesystem;
using quorvel_core::Line;
using quorvel_core::Take;
using quorvel_core::transcript::Transcript;

inline constexpr uint32_t kRate = 48000;

// Heard words, one per whitespace-separated word of `text`, 4800 frames each.
inline Transcript heard(const std::string& text, bool partial = false) {
  Transcript transcript;
  transcript.engine = "engine";
  transcript.locale = "en-US";
  transcript.partial = partial;
  std::istringstream in(text);
  uint64_t at = 0;
  for (std::string word; in >> word; at += 4800) {
    transcript.words.push_back({std::nullopt, word, at, at + 4800});
  }
  return transcript;
}

// `frames` frames of +a, -a, ... (one channel), peak exactly `a`.
inline std::vector<float> alternating(uint64_t frames, float a) {
  std::vector<float> samples(frames);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = i % 2 ? -a : a;
  return samples;
}

// A project in a temporary folder with lines in memory; takes are written as 32-bit float WAVs.
class AuditProject {
 public:
  AuditProject() {
    std::string pattern = (fs::temp_directory_path() / "quorvel-audit-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      ADD_FAILURE() << "mkdtemp failed";
      return;
    }
    folder_ = fs::canonical(pattern);
    auto made = quorvel_core::Store::init(folder_ / "p", quorvel_core::Project::create("Demo"));
    if (!made) {
      ADD_FAILURE() << made.error().joined();
      return;
    }
    store = std::move(*made);
  }
  ~AuditProject() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  AuditProject(const AuditProject&) = delete;
  AuditProject& operator=(const AuditProject&) = delete;

  Line& add_line(const std::string& id, const std::string& text) {
    Line line;
    line.id = id;
    line.text = text;
    store.project.lines.push_back(std::move(line));
    return store.project.lines.back();
  }

  // Writes `samples` as take `take_id` of `line_id` and makes it active; returns the take.
  Take& add_take(const std::string& line_id, const std::string& take_id,
                 const std::vector<float>& samples, uint16_t channels = 1) {
    const std::string file = "takes/" + line_id + "/" + take_id + ".wav";
    const fs::path path = store.root / file;
    fs::create_directories(path.parent_path());
    auto writer = WavWriter::create(path, kRate, channels, 32);
    EXPECT_TRUE(writer) << writer.error().joined();
    if (writer) {
      EXPECT_TRUE(write_samples(*writer, 32, samples));
      EXPECT_TRUE(writer->finalize());
    }
    Line& line = **store.project.edit(line_id);
    Take take;
    take.id = take_id;
    take.file = file;
    take.recorded_at = "2026-01-01T00:00:00Z";
    take.duration_ms = samples.size() / channels * 1000 / kRate;
    take.format = quorvel_core::Format{kRate, channels, 32};
    take.text_sha256 = quorvel_core::hash(line.text);
    line.takes.push_back(std::move(take));
    line.select(take_id);
    return line.takes.back();
  }

  const Line& line(const std::string& id) const { return **store.project.line(id); }

  quorvel_core::Store store;

 private:
  fs::path folder_;
};

}  // namespace quorvel_audio::audit_testing
