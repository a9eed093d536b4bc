#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "support/project_fixture.hpp"

// A script of five lines over two chapters with real take audio and heard words, opened in a
// Studio on fake machine services, for the tests of selection, search, the banner and commands.
namespace quorvel_gui::testing {

namespace fs = std::filesystem;
using quorvel_core::test_support::read_file;
using quorvel_core::test_support::TempFolder;
using quorvel_core::test_support::write_file;

// A silent mono 24-bit WAV file of `frames` frames at 48 kHz.
inline std::string silent_wav(uint32_t frames) {
  const uint32_t data = frames * 3;
  std::string bytes;
  const auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto u16 = [&](uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xff));
    bytes.push_back(static_cast<char>(v >> 8));
  };
  bytes += "RIFF";
  u32(36 + data);
  bytes += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(48000);
  u32(48000 * 3);
  u16(3);
  u16(24);
  bytes += "data";
  u32(data);
  bytes.append(data, '\0');
  return bytes;
}

// Words of one second each, starting at second `from`.
inline quorvel_core::transcript::Transcript heard(const std::vector<std::string>& words,
                                                  uint64_t from = 0) {
  quorvel_core::transcript::Transcript transcript;
  transcript.engine = "pocketsphinx";
  transcript.locale = "en-US";
  for (std::size_t i = 0; i < words.size(); ++i) {
    quorvel_core::transcript::Word word;
    word.text = words[i];
    word.start_sample = (from + i) * 48000;
    word.end_sample = (from + i) * 48000 + 24000;
    transcript.words.push_back(word);
  }
  return transcript;
}

// L1 "hello world hello" (Ava, One/a, 4 s take), L2 unrecorded (Ben, One/b), L3 "hello again"
// (Ava, Two, 4 s take), L4 unrecorded (Cleo, Two), A1 archived; the tests add episodes.
struct ScriptProject {
  TempFolder folder;
  quorvel_core::Project project = quorvel_core::Project::create("Script");

  ScriptProject() {
    using quorvel_core::test_support::make_line;
    using quorvel_core::test_support::record;
    auto l1 = make_line("L1", "Hello world, hello.");
    l1.chapter = "One";
    l1.scene = "a";
    l1.character = "Ava";
    auto& t1 = record(l1);
    t1.duration_ms = 4000;
    t1.transcript = heard({"hello", "world", "hello"});
    auto l2 = make_line("L2", "Good morning.");
    l2.chapter = "One";
    l2.scene = "b";
    l2.character = "Ben";
    auto l3 = make_line("L3", "Hello again.");
    l3.chapter = "Two";
    l3.character = "Ava";
    auto& t3 = record(l3);
    t3.duration_ms = 4000;
    t3.transcript = heard({"hello", "again"}, 1);
    auto l4 = make_line("L4", "Goodbye.");
    l4.chapter = "Two";
    l4.character = "Cleo";
    auto a1 = make_line("A1", "Cut scene.");
    a1.archived = true;
    project.lines = {l1, l2, l3, l4, a1};
  }

  const fs::path& root() const { return folder.path(); }
  std::string bytes() const { return read_file(root() / "project.json"); }

  void save() {
    auto store = quorvel_core::Store::init(root(), project);
    ASSERT_TRUE(store) << store.error().joined();
    for (const auto& line : store->project.lines) {
      for (const auto& take : line.takes) write_file(root() / take.file, silent_wav(4 * 48000));
    }
  }
};

// The text of project.json with its save time set to `like`'s: a save always stamps the time,
// everything else must come back as it was.
inline std::string at_save_time_of(const std::string& text, const std::string& like) {
  const std::regex stamp("\"updated_at\": \"[^\"]*\"");
  std::smatch found;
  if (!std::regex_search(like, found, stamp)) return text;
  return std::regex_replace(text, stamp, found.str());
}

struct StudioFixture : ::testing::Test {
  // ElevenLabs follows the environment when its switch was never saved.
  StudioFixture() { ::unsetenv("ELEVENLABS_API_KEY"); }

  FakeMachine machine;
  TempFolder support_folder;
  ScriptProject script;

  // Opens the saved script; the welcome is already done so that no sheet is open.
  std::shared_ptr<Studio> open() {
    write_file(support_folder.path() / "guided-v1", "1");
    auto store = quorvel_core::Store::open(script.root());
    EXPECT_TRUE(store) << store.error().joined();
    return create_studio(machine.services(), std::move(*store), support_folder.path());
  }

  static std::vector<std::string> shown(const Studio& studio) {
    std::vector<std::string> ids;
    for (const auto index : studio.visible) ids.push_back(studio.store.project.lines[index].id);
    return ids;
  }
};

}  // namespace quorvel_gui::testing
