#pragma once

// What the audio layer's tests share: a saved project in a folder of its own with takes over WAV
// files written by our writer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/clip.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"
#include "support/wav_files.hpp"

namespace quorvel_audio::test_support {

namespace fs = std::filesystem;

inline quorvel_core::Piece piece(std::string source, uint64_t start, uint64_t end,
                                 bool muted = false) {
  return quorvel_core::Piece{muted, std::move(source), start, end};
}

// Words "w0", "w1", ... over the given frame spans.
inline quorvel_core::transcript::Transcript words(std::vector<std::pair<uint64_t, uint64_t>> spans,
                                                  std::string engine = "engine") {
  quorvel_core::transcript::Transcript transcript;
  transcript.engine = std::move(engine);
  transcript.locale = "en-US";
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

// A take `id` of `line` over `file`, recorded for the line's text.
inline quorvel_core::Take take_for(const quorvel_core::Line& line, std::string id, std::string file,
                                   quorvel_core::Format format, uint64_t frames) {
  quorvel_core::Take take;
  take.id = std::move(id);
  take.file = std::move(file);
  take.recorded_at = "2026-01-01T00:00:00Z";
  take.duration_ms = format.sample_rate == 0 ? 0 : frames * 1000 / format.sample_rate;
  take.format = format;
  take.text_sha256 = quorvel_core::hash(line.text);
  return take;
}

// A project named `name` with one line for each id and text.
inline quorvel_core::Project project_with_lines(
    std::string name, const std::vector<std::pair<std::string, std::string>>& lines) {
  auto project = quorvel_core::Project::create(std::move(name));
  for (const auto& [id, text] : lines) {
    quorvel_core::Line line;
    line.id = id;
    line.text = text;
    project.lines.push_back(std::move(line));
  }
  return project;
}

// A project saved in a fresh folder for one test, removed with everything in it afterwards.
class ProjectFolder {
 public:
  ProjectFolder(const std::string& name, const quorvel_core::Project& project)
      : folder_(make_temp_folder(name)) {
    auto made = quorvel_core::Store::init(folder_, project);
    if (!made) {
      ADD_FAILURE() << made.error().joined();
    } else {
      store = std::move(*made);
    }
  }
  ~ProjectFolder() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  ProjectFolder(const ProjectFolder&) = delete;
  ProjectFolder& operator=(const ProjectFolder&) = delete;

  const fs::path& root() const { return folder_; }
  fs::path operator/(const std::string& relative) const { return folder_ / relative; }
  const quorvel_core::Line& line(const std::string& id) const { return **store.project.line(id); }

  // Writes `clip` at `file` with `bits` and makes it the active take `take_id` of the line, saved.
  void add_take(const std::string& line_id, const std::string& take_id, const std::string& file,
                const Clip& clip, uint16_t bits,
                std::optional<quorvel_core::transcript::Transcript> transcript = std::nullopt) {
    write_wav(folder_ / file, clip, bits);
    auto line = store.project.edit(line_id);
    ASSERT_TRUE(line) << line.error().joined();
    quorvel_core::Take take =
        take_for(**line, take_id, file, quorvel_core::Format{clip.sample_rate, clip.channels, bits},
                 clip.frames());
    take.transcript = std::move(transcript);
    (*line)->takes.push_back(std::move(take));
    (*line)->select(take_id);
    auto saved = store.commit();
    ASSERT_TRUE(saved) << saved.error().joined();
  }

  quorvel_core::Store store;

 private:
  fs::path folder_;
};

// A project "Demo" saved at "p" in a fresh folder, its lines added in memory and its takes written
// as 32-bit float WAV files at 48 kHz; removed with the folder afterwards.
class ScratchProject {
 public:
  static constexpr uint32_t kRate = 48000;

  explicit ScratchProject(const std::string& name) : folder_(make_temp_folder(name)) {
    auto made = quorvel_core::Store::init(folder_ / "p", quorvel_core::Project::create("Demo"));
    if (!made) {
      ADD_FAILURE() << made.error().joined();
      return;
    }
    store = std::move(*made);
  }
  ~ScratchProject() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  ScratchProject(const ScratchProject&) = delete;
  ScratchProject& operator=(const ScratchProject&) = delete;

  const fs::path& folder() const { return folder_; }
  const quorvel_core::Line& line(const std::string& id) const { return **store.project.line(id); }

  quorvel_core::Line& add_line(const std::string& id, const std::string& text,
                               std::optional<std::string> chapter = std::nullopt) {
    quorvel_core::Line line;
    line.id = id;
    line.text = text;
    line.chapter = std::move(chapter);
    store.project.lines.push_back(std::move(line));
    return store.project.lines.back();
  }

  // Writes `samples` as take `take_id` of `line_id` and makes it active; returns the take.
  quorvel_core::Take& add_take(const std::string& line_id, const std::string& take_id,
                               const std::vector<float>& samples, uint16_t channels = 1) {
    const std::string file = "takes/" + line_id + "/" + take_id + ".wav";
    write_wav(store.root / file, make_clip(samples, channels, kRate, 32));
    quorvel_core::Line& line = **store.project.edit(line_id);
    line.takes.push_back(take_for(line, take_id, file, quorvel_core::Format{kRate, channels, 32},
                                  samples.size() / channels));
    line.select(take_id);
    return line.takes.back();
  }

  quorvel_core::Store store;

 private:
  fs::path folder_;
};

}  // namespace quorvel_audio::test_support
