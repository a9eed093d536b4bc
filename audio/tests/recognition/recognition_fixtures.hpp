#pragma once

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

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

extern char** environ;

namespace quorvel_audio::recognition_testing {

namespace fs = std::filesystem;
using quorvel_core::Take;
using quorvel_core::transcript::Transcript;
using quorvel_core::transcript::Word;

inline fs::path make_temp_folder(const char* name) {
  std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
  return fs::canonical(pattern);
}

inline std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_clip(const fs::path& path, const Clip& clip, uint16_t bits) {
  fs::create_directories(path.parent_path());
  auto writer = WavWriter::create(path, clip.sample_rate, clip.channels, bits);
  ASSERT_TRUE(writer) << writer.error().joined();
  ASSERT_TRUE(write_samples(*writer, bits, clip.samples));
  ASSERT_TRUE(writer->finalize());
}

// Speaks `text` with flite into `path`, run with an argument vector (no shell).
inline bool synthesise(const std::string& text, const fs::path& path) {
  std::vector<std::string> args{"flite", "-voice", "kal16", "-t", text, "-o", path.string()};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawnp(&child, "flite", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline Word word(std::string text, uint64_t start, uint64_t end) {
  Word made;
  made.text = std::move(text);
  made.start_sample = start;
  made.end_sample = end;
  return made;
}

inline Transcript transcript_of(std::vector<Word> words, std::string engine = "pocketsphinx") {
  Transcript made;
  made.engine = std::move(engine);
  made.locale = "en-US";
  made.words = std::move(words);
  return made;
}

// A saved project with line "L1" and, unless told otherwise, an active 48 kHz take t001 over a
// quiet 24-bit file of `frames` frames. Removed afterwards.
class Project {
 public:
  static constexpr const char* kTakeFile = "takes/L1/t001_20260101T000000Z.wav";

  explicit Project(uint64_t frames = 4800, bool with_take = true) {
    folder_ = make_temp_folder("quorvel-recognition");
    auto project = quorvel_core::Project::create("Demo");
    project.locale = "en-US";
    quorvel_core::Line line;
    line.id = "L1";
    line.text = "Hello world.";
    project.lines.push_back(line);
    auto made = quorvel_core::Store::init(folder_, project);
    if (!made) {
      ADD_FAILURE() << made.error().joined();
      return;
    }
    store = std::move(*made);
    if (with_take) add_take("t001", kTakeFile, quiet(frames));
  }
  ~Project() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  static Clip quiet(uint64_t frames) {
    Clip clip;
    clip.samples.assign(frames, 0.0f);
    clip.channels = 1;
    clip.sample_rate = 48000;
    clip.bits = 24;
    return clip;
  }

  // Writes `clip` (48 kHz mono) as a take of L1 and makes it active, saved.
  void add_take(const std::string& id, const std::string& file, const Clip& clip,
                std::optional<Transcript> transcript = std::nullopt) {
    write_clip(folder_ / file, clip, 24);
    auto line = store.project.edit("L1");
    ASSERT_TRUE(line) << line.error().joined();
    Take take;
    take.id = id;
    take.file = file;
    take.recorded_at = "2026-01-01T00:00:00Z";
    take.duration_ms = clip.samples.size() / 48;
    take.format = quorvel_core::Format{48000, 1, 24};
    take.text_sha256 = quorvel_core::hash((*line)->text);
    take.transcript = std::move(transcript);
    (*line)->takes.push_back(std::move(take));
    (*line)->select(id);
    auto saved = store.commit();
    ASSERT_TRUE(saved) << saved.error().joined();
  }

  Take& take(const std::string& id = "t001") {
    for (Take& take : (*store.project.edit("L1"))->takes)
      if (take.id == id) return take;
    ADD_FAILURE() << "no take " << id;
    static Take none;
    return none;
  }
  std::string on_disk() const { return read_text(folder_ / "project.json").value_or(""); }
  const fs::path& root() const { return folder_; }

  quorvel_core::Store store;

 private:
  fs::path folder_;
};

}  // namespace quorvel_audio::recognition_testing
