/*
 * Builds a small project in a temporary folder and reads its audio back, so that tests can compare
 * tool output with known samples. The constructor fills the Project in memory while queuing the
 * samples of each take, then has Store::init write the project, and only after that writes the WAV
 * files. The takes are mono 220 Hz sines that differ in length and level. unbase64 turns audio
 * from a reply back into bytes for such comparisons.
 */
#pragma once

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/wav.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"
#include "support/project_fixture.hpp"

// A project with real 16-bit takes and timed words, for the reading and listening tools.
namespace quorvel_cli::testing {

namespace fs = std::filesystem;
namespace core = quorvel_core;

inline constexpr uint32_t kRate = 48000;

// Heard words, one per word of `text`, `frames` frames each, back to back.
inline core::transcript::Transcript heard(const std::string& text, uint64_t frames = 12000) {
  // At the default 12000 frames a word lasts 250 ms, so in "the quick brown fox" the word quick
  // spans samples 12000 to 24000.
  core::transcript::Transcript transcript;
  transcript.engine = "pocketsphinx";
  transcript.locale = "en-US";
  std::istringstream in(text);
  uint64_t at = 0;
  for (std::string word; in >> word; at += frames)
    transcript.words.push_back({std::nullopt, word, at, at + frames});
  return transcript;
}

// L1 "the quick brown fox" (1 s, read exactly), L2 "hello there" (40 s, heard "hello there
// hello"), L3 "Nothing heard yet." (0.5 s, no transcript), L4 "Still to record." (no take), and
// episode ep_001 with hosts Ava and Ben, 2 s each, Ava heard.
struct ReadingProject {
  core::test_support::TempFolder folder;
  core::Project project = core::Project::create("Reading");

  ReadingProject() {
    project.audio = core::Format{kRate, 1, 16};
    // add returns a reference into project.lines, so the transcript is set in the same statement,
    // before another line is added.
    add("L1", "the quick brown fox", 48000, 0.5f).transcript = heard("the quick brown fox");
    add("L2", "hello there", 40 * 48000, 0.25f).transcript = heard("hello there hello");
    add("L3", "Nothing heard yet.", 24000, 0.3f);
    core::Line waiting;
    waiting.id = "L4";
    waiting.text = "Still to record.";
    project.lines.push_back(waiting);
    auto episode = project.create_episode("Talk", {"Ava", "Ben"}, "Agenda", "Notes");
    // EXPECT and not ASSERT, since ASSERT returns a value-less result and cannot be used in a
    // constructor.
    EXPECT_TRUE(episode) << episode.error().joined();
    // Four words of 24000 frames fill the 96000 frames of the track.
    take_on(episode->tracks[0], 96000, 0.6f).transcript = heard("welcome to the show", 24000);
    take_on(episode->tracks[1], 96000, 0.6f);
    auto store = core::Store::init(root(), project);
    EXPECT_TRUE(store) << store.error().joined();
    for (const auto& [file, samples] : files) write_wav(root() / file, samples);
  }

  const fs::path& root() const { return folder.path(); }
  std::string path() const { return root().string(); }
  std::string bytes() const { return core::test_support::read_file(root() / "project.json"); }

  // The samples of a take's file as the WAV reader gives them.
  static std::vector<float> samples_of(const fs::path& file) {
    auto reader = quorvel_audio::WavReader::open(file);
    EXPECT_TRUE(reader) << file;
    if (!reader) return {};
    std::vector<float> out(reader->samples());
    auto got = reader->read(out);
    EXPECT_TRUE(got);
    // Keeps only what was read, or nothing if the read failed, so a short read does not look like
    // trailing silence.
    out.resize(got ? *got : 0);
    return out;
  }

  std::vector<float> take_samples(const std::string& line) const {
    return samples_of(root() / ("takes/" + line + "/t001.wav"));
  }

 private:
  std::vector<std::pair<std::string, std::vector<float>>> files;

  core::Take& add(const std::string& id, const std::string& text, uint64_t frames, float level) {
    core::Line line;
    line.id = id;
    line.text = text;
    project.lines.push_back(line);
    return take_on(id, frames, level);
  }

  core::Take& take_on(const std::string& id, uint64_t frames, float level) {
    // Serves script lines and host tracks alike, as edit finds either by its id.
    core::Line& line = **project.edit(id);
    core::Take take;
    take.id = "t001";
    take.file = "takes/" + id + "/t001.wav";
    take.recorded_at = "2026-01-01T00:00:00Z";
    // For L3, 24000 * 1000 / 48000 gives 500 ms.
    take.duration_ms = frames * 1000 / kRate;
    take.format = core::Format{kRate, 1, 16};
    take.text_sha256 = core::hash(line.text);
    std::vector<float> samples(frames);
    for (uint64_t i = 0; i < frames; ++i)
      samples[i] = level * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / kRate));
    files.emplace_back(take.file, std::move(samples));
    line.takes.push_back(take);
    line.select("t001");
    return line.takes.back();
  }

  static void write_wav(const fs::path& path, const std::vector<float>& samples) {
    fs::create_directories(path.parent_path());
    auto writer = quorvel_audio::WavWriter::create(path, kRate, 1, 16);
    ASSERT_TRUE(writer) << writer.error().joined();
    ASSERT_TRUE(quorvel_audio::write_samples(*writer, 16, samples));
    ASSERT_TRUE(writer->finalize());
  }
};

// Standard Base64 back to bytes.
inline std::string unbase64(const std::string& text) {
  std::string out;
  // At most 12 bits are pending at once, so older ones can shift out of the top without harm.
  uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    // Characters outside the alphabet, padding included, are skipped, so value is set wherever it
    // is used.
    int value;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else
      continue;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    held += 6;
    // "TW" gives 19 and 22, so bits is 1238 with 12 held. Taking a byte leaves 4 held, and 1238 >>
    // 4 is 77, the letter M.
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xff));
    }
  }
  return out;
}

}  // namespace quorvel_cli::testing
