/*
 * Gives the recognition tests a temporary saved project, speech synthesised by flite, and short
 * builders for words and transcripts. The Project class sets up a demo project with one line, adds
 * takes to it through its base class and hands out references into the open store. Changes made
 * through those references stay in memory until the test commits them.
 */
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
#include "support/project_with_takes.hpp"

// POSIX leaves this declaration to the program; passing it on lets flite inherit the environment.
extern char** environ;

namespace quorvel_audio::recognition_testing {

namespace fs = std::filesystem;
using quorvel_core::Take;
using quorvel_core::transcript::Transcript;
using quorvel_core::transcript::Word;

using test_support::make_temp_folder;
using test_support::read_text;

inline void write_clip(const fs::path& path, const Clip& clip, uint16_t bits) {
  test_support::write_wav(path, clip, bits);
}

// Speaks `text` with flite into `path`, run with an argument vector (no shell).
inline bool synthesise(const std::string& text, const fs::path& path) {
  std::vector<std::string> args{"flite", "-voice", "kal16", "-t", text, "-o", path.string()};
  // These pointers refer to the strings in args, which must stay unchanged until the spawn. The
  // list ends with a null pointer, as exec requires.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // The program is looked up in PATH. The call returns an error number directly, so any nonzero
  // value means that no child was started.
  if (::posix_spawnp(&child, "flite", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  // A child ended by a signal counts as failure, as does a nonzero exit code.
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
class Project : public test_support::ProjectFolder {
 public:
  static constexpr const char* kTakeFile = "takes/L1/t001_20260101T000000Z.wav";

  explicit Project(uint64_t frames = 4800, bool with_take = true)
      : ProjectFolder("quorvel-recognition", demo()) {
    if (with_take) add_take("t001", kTakeFile, quiet(frames));
  }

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
    // The file is written with 24 bits whatever clip.bits says.
    ProjectFolder::add_take("L1", id, file, clip, 24, std::move(transcript));
  }

  Take& take(const std::string& id = "t001") {
    // Line L1 must exist, since the result of edit is dereferenced unchecked.
    for (Take& take : (*store.project.edit("L1"))->takes)
      if (take.id == id) return take;
    ADD_FAILURE() << "no take " << id;
    // The function returns a reference, so a failed lookup needs an object that outlives the call.
    // It is shared by later failed lookups.
    static Take none;
    return none;
  }
  std::string on_disk() const { return read_text(root() / "project.json").value_or(""); }

 private:
  static quorvel_core::Project demo() {
    auto project = test_support::project_with_lines("Demo", {{"L1", "Hello world."}});
    project.locale = "en-US";
    return project;
  }
};

}  // namespace quorvel_audio::recognition_testing
