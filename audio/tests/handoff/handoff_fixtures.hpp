#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/handoff.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_audio::handoff_testing {

namespace fs = std::filesystem;

inline fs::path temp_folder(const std::string& name) {
  std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
  return fs::canonical(pattern);
}

inline Clip make_clip(std::vector<float> samples, uint16_t channels = 1, uint32_t rate = 48000,
                      uint16_t bits = 16) {
  Clip clip;
  clip.samples = std::move(samples);
  clip.channels = channels;
  clip.sample_rate = rate;
  clip.bits = bits;
  return clip;
}

// Distinct samples, exact in 16 bits; `offset` makes another signal of the same length.
inline Clip ramp(uint64_t frames, int offset = 0) {
  std::vector<float> samples(frames);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(((i + offset) % 4000) + 1) / 4096.0f;
  }
  return make_clip(std::move(samples));
}

// Replaces any file at `path`, as an editor saving over its document does.
inline void write_wav(const fs::path& path, const Clip& clip) {
  fs::create_directories(path.parent_path());
  fs::remove(path);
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
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Gives the file a modification time of its own, so saves are told apart whatever the clock's
// resolution.
inline void set_mtime(const fs::path& path, int64_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A project with line "L" whose active take t001 is a 16-bit one-second ramp, recorded for the
// line's text, and a podcast episode whose first track line has a take of the same audio.
class HandoffProject {
 public:
  HandoffProject() : folder_(temp_folder("quorvel-handoff")) {
    auto project = quorvel_core::Project::create("Demo");
    project.audio = quorvel_core::Format{48000, 1, 16};
    quorvel_core::Line line;
    line.id = "L";
    line.text = "Hello there.";
    project.lines.push_back(line);
    auto episode = project.create_episode("Pilot", {"Ann", "Bob"}, "", "");
    if (!episode) {
      ADD_FAILURE() << episode.error().joined();
      return;
    }
    track = episode->tracks[0];
    for (auto& each : project.lines) {
      if (each.id == "L" || each.id == track) {
        each.takes.push_back(take_for(each));
        each.select("t001");
      }
    }
    write_wav(folder_ / "takes/L/t001_20240101T000000000Z.wav", ramp(48000));
    write_wav(folder_ / ("takes/" + track + "/t001_20240101T000000000Z.wav"), ramp(48000));
    auto made = quorvel_core::Store::init(folder_, project);
    if (!made) {
      ADD_FAILURE() << made.error().joined();
    } else {
      store = std::move(*made);
    }
  }
  ~HandoffProject() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  HandoffProject(const HandoffProject&) = delete;
  HandoffProject& operator=(const HandoffProject&) = delete;

  const fs::path& root() const { return folder_; }
  fs::path operator/(const std::string& relative) const { return folder_ / relative; }
  const quorvel_core::Line& line(const std::string& id) const { return **store.project.line(id); }

  quorvel_core::Store store;
  std::string track;

 private:
  static quorvel_core::Take take_for(const quorvel_core::Line& line) {
    quorvel_core::Take take;
    take.id = "t001";
    take.file = "takes/" + line.id + "/t001_20240101T000000000Z.wav";
    take.recorded_at = "2024-01-01T00:00:00Z";
    take.duration_ms = 1000;
    take.format = quorvel_core::Format{48000, 1, 16};
    take.text_sha256 = quorvel_core::hash(line.text);
    return take;
  }

  fs::path folder_;
};

}  // namespace quorvel_audio::handoff_testing
