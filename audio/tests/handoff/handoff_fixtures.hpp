#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/handoff.hpp"
#include "support/project_with_takes.hpp"

namespace quorvel_audio::handoff_testing {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::write_text;
using test_support::write_wav;

inline fs::path temp_folder(const std::string& name) {
  return test_support::make_temp_folder(name);
}

// Hand-off takes are 16-bit.
inline Clip make_clip(std::vector<float> samples, uint16_t channels = 1, uint32_t rate = 48000,
                      uint16_t bits = 16) {
  return test_support::make_clip(std::move(samples), channels, rate, bits);
}

// Distinct samples, exact in 16 bits; `offset` makes another signal of the same length.
inline Clip ramp(uint64_t frames, int offset = 0) {
  std::vector<float> samples(frames);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(((i + offset) % 4000) + 1) / 4096.0f;
  }
  return make_clip(std::move(samples));
}

// Gives the file a modification time of its own, so saves are told apart whatever the clock's
// resolution.
inline void set_mtime(const fs::path& path, int64_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A project with line "L" whose active take t001 is a 16-bit one-second ramp, recorded for the
// line's text, and a podcast episode whose first track line has a take of the same audio.
class HandoffProject : public test_support::ProjectFolder {
 public:
  HandoffProject() : ProjectFolder("quorvel-handoff", demo()) {
    track = store.project.episodes.empty() ? std::string() : store.project.episodes[0].tracks[0];
    for (const std::string& id : {std::string("L"), track}) {
      add_take(id, "t001", "takes/" + id + "/t001_20240101T000000000Z.wav", ramp(48000), 16);
    }
  }

  std::string track;

 private:
  static quorvel_core::Project demo() {
    auto project = test_support::project_with_lines("Demo", {{"L", "Hello there."}});
    project.audio = quorvel_core::Format{48000, 1, 16};
    if (auto episode = project.create_episode("Pilot", {"Ann", "Bob"}, "", ""); !episode) {
      ADD_FAILURE() << episode.error().joined();
    }
    return project;
  }
};

}  // namespace quorvel_audio::handoff_testing
