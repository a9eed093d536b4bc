/*
 * Runs the built tool's export command on a temporary project and checks the exit code, the JSON
 * report and the files delivered. `Recorded` prepares a project whose takes are real audio, since
 * an export has to decode them. The tests then start the tool through `run_tool` and read its
 * output with `parsed`. Within one test the runs share a project folder, so a later run meets what
 * an earlier one left there.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_match.hpp"
#include "quorvel/audio/wav.hpp"
#include "spawn.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_cli::testing {

namespace core = quorvel_core;
using namespace quorvel_core::test_support;

namespace {

namespace json = quorvel_core::json;

// Writes one second of a 440 Hz tone at -20 dBFS over every take file of the project.
void real_audio(const Demo& demo) {
  for (const core::Line& line : demo.project.lines) {
    for (const core::Take& take : line.takes) {
      // The old take is removed first, so the writer starts on a path that does not exist.
      fs::remove(demo.root() / take.file);
      auto writer = quorvel_audio::WavWriter::create(demo.root() / take.file, 48000, 1, 24);
      // ASSERT_TRUE leaves this function and not the test, which goes on with the failure already
      // noted. It also needs the function to return void.
      ASSERT_TRUE(writer) << writer.error().joined();
      for (int i = 0; i < 48000; ++i) {
        // The product is a double before it is divided by 48000. Written as `(i / 48000)`, integer
        // division would give 0 for each i and the file would be silent. The amplitude 0.1 is the
        // -20 dB: 20 * log10(0.1) = -20.
        const auto sample = static_cast<float>(0.1 * std::sin(2.0 * M_PI * 440.0 * i / 48000));
        ASSERT_TRUE(quorvel_audio::write_sample(*writer, 24, sample));
      }
      ASSERT_TRUE(writer->finalize());
    }
  }
}

// Adds a second recorded line in another chapter, so that exports have two lines to deliver while
// L2 stays unrecorded.
struct Recorded : Demo {
  Recorded() {
    core::Line third = make_line("L3", "Goodbye.");
    third.chapter = "Chapter 2";
    // `push_back` stores a copy, so the chapter and the take have to be in place before it.
    record(third);
    project.lines.push_back(third);
    save();
    // Has to follow the `push_back`, because it walks `project.lines` and would otherwise leave L3
    // without a tone.
    real_audio(*this);
  }
};

TEST(ToolExport, ExportsThePresetIntoTheProjectsExportsFolder) {
  Recorded demo;
  const Ran ran = run_tool(
      {"--project", demo.path(), "--json", "export", "--preset", "game-mp3", "--manifest-csv"});
  ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
  EXPECT_EQ(ran.err, "");  // no bar when standard error is not a terminal
  const fs::path exports = demo.root() / "exports";
  // Compared below as written text, so key order and any extra key matter too. L1 and L3 make the
  // two exports, L2 the one skipped.
  const json::Value expected = {{"ok", true},
                                {"output_dir", exports.string()},
                                {"manifest_path", (exports / "manifest.json").string()},
                                {"exported_count", 2},
                                {"skipped_unrecorded", 1},
                                {"file_count", 2},
                                {"warnings", json::Value::array()}};
  EXPECT_EQ(ran.out, json::write(expected) + "\n");
  for (const char* file : {"L1.mp3", "L3.mp3", "manifest.json", "manifest.csv"})
    EXPECT_TRUE(fs::is_regular_file(exports / file)) << file;

  // The folder holds the delivery now: a second run refuses to replace it.
  const Ran again =
      run_tool({"--project", demo.path(), "--json", "export", "--preset", "game-mp3"});
  // The refusal names the manifest, although the audio files are in the folder as well.
  EXPECT_EQ(again.code, 3);
  EXPECT_EQ(parsed(again.out)["error"], "A file already exists at " +
                                            (exports / "manifest.json").string() +
                                            ". Choose a new delivery folder.");

  // Asked to, it replaces the delivery through the same staged publish.
  write_file(exports / "L1.mp3", "stale");
  const Ran replaced = run_tool(
      {"--project", demo.path(), "--json", "export", "--preset", "game-mp3", "--overwrite"});
  ASSERT_EQ(replaced.code, 0) << replaced.out << replaced.err;
  EXPECT_EQ(parsed(replaced.out)["exported_count"], 2);
  // "stale" is 5 bytes, so a size above 1000 shows that the file was really replaced.
  EXPECT_GT(fs::file_size(exports / "L1.mp3"), 1000u);
}

// The preset alone would not give this result: `--format both` turns the single line L3 into two
// files, hence a file count of 2 beside an exported count of 1.
TEST(ToolExport, OptionsOverrideThePresetAndChooseTheLines) {
  Recorded demo;
  const fs::path out = demo.root() / "exports" / "review";
  const Ran ran =
      run_tool({"--project", demo.path(), "--json", "export", "--line", "L3", "--preset",
                "wav-master", "--format", "both", "--vbr", "V2", "--no-manifest", "--sample-rate",
                "44100", "--structure", "by-chapter", "--out", out.string()});
  ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
  const json::Value result = parsed(ran.out);
  EXPECT_TRUE(result["manifest_path"].is_null());
  EXPECT_EQ(result["file_count"], 2);
  EXPECT_EQ(result["exported_count"], 1);
  EXPECT_TRUE(fs::is_regular_file(out / "Chapter 2" / "L3.wav"));
  EXPECT_TRUE(fs::is_regular_file(out / "Chapter 2" / "L3.mp3"));
  // L1 belongs to Chapter 1 and was not chosen, so its folder must not be created either.
  EXPECT_FALSE(fs::exists(out / "Chapter 1"));
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;  // after "--project DIR --json"
  int code;
  // The beginning of the message. It is checked with `starts_with`, so a row can leave out details
  // that follow, such as the cause of a decoding error.
  std::string error;
};

TEST(ToolExport, FailuresEndWithTheirExitCodes) {
  Recorded demo;
  // L1's take no longer holds audio that decodes.
  write_file(demo.root() / demo.project.lines[0].takes[0].file, "RIFF and nothing else");
  // Bad quality and the undecodable take both end with 5, so the message is what tells them apart.
  // An unrecorded line and an unknown one share both code and message.
  const FailureCase cases[] = {
      {"unrecorded line", {"export", "--line", "L2"}, 3, "Line unavailable or unrecorded"},
      {"unknown line", {"export", "--line", "NOPE"}, 3, "Line unavailable or unrecorded"},
      {"bad quality", {"export", "--vbr", "V9"}, 5, "Choose a supported MP3 bitrate or V0–V4"},
      {"unknown preset",
       {"export", "--preset", "radio"},
       3,
       "Unknown preset radio; choose game-wav, game-mp3 or wav-master"},
      // Levels out of range are refused before any take is read (L1's would fail to decode).
      {"loudness too low",
       {"export", "--normalize-lufs", "-200"},
       3,
       "Use a value from -70 to 0 for LUFS"},
      {"peak above full scale",
       {"export", "--normalize-peak", "3"},
       3,
       "Use a value from -120 to 0 for Peak (dB)"},
      {"ceiling above full scale",
       {"export", "--normalize-lufs", "-16", "--true-peak-db", "0.5"},
       3,
       "Use a value from -120 to 0 for Ceiling (dB)"},
      {"threshold too low when trimming",
       {"export", "--trim-silence", "--silence-threshold", "-121"},
       3,
       "Use a value from -120 to 0 for Threshold (dB)"},
      {"undecodable take", {"export", "--line", "L1"}, 5, "Audio decoding error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--project", demo.path(), "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran ran = run_tool(args);
    EXPECT_EQ(ran.code, c.code) << ran.out << ran.err;
    // Because the runs pass `--json`, the error is read from standard output even though the tool
    // failed.
    const std::string error = parsed(ran.out)["error"];
    EXPECT_TRUE(error.starts_with(c.error)) << error;
  }
  // Checked once after the loop, since the rows share one project: none of the failed exports may
  // leave a manifest behind.
  EXPECT_FALSE(fs::exists(demo.root() / "exports" / "manifest.json"));

  // Kept out of the table because the rows always use the demo's own path. A missing project is a
  // file error, so it ends with 4 and not 3.
  const Ran missing =
      run_tool({"--project", (demo.root() / "nowhere").string(), "--json", "export"});
  EXPECT_EQ(missing.code, 4) << missing.out;
}

}  // namespace

}  // namespace quorvel_cli::testing
