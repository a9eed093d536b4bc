/*
 * Checks how Layout::create turns recorded lines and export settings into destination paths, and
 * which inputs it refuses. Each test builds lines with line, passes pointers to them with a
 * temporary folder, and compares either the relative paths or the error text. Entries point back
 * into the lines, so the vectors have to stay alive and unchanged while a layout is in use.
 * Several tests put files or folders in the way on disk, and the order of those steps matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.hpp"
#include "quorvel/audio/delivery.hpp"

namespace {

using namespace delivery_test;
using quorvel_audio::export_::Settings;
using quorvel_audio::export_::layout::Layout;

// Flattens the destinations in entry order, so comparing the result also checks the order of lines
// and of formats.
std::vector<std::string> relatives(const Layout& layout) {
  std::vector<std::string> out;
  for (const auto& entry : layout.entries) {
    for (const auto& destination : entry.destinations) out.push_back(destination.relative);
  }
  return out;
}

// Returns the error text, or "accepted" when a layout is made, so that either outcome can be
// compared as one string.
std::string refusal(const std::vector<quorvel_core::Line>& lines, const Settings& settings,
                    const fs::path& folder) {
  auto layout = Layout::create(pointers(lines), settings, folder);
  return layout ? std::string("accepted") : layout.error().joined();
}

TEST(Layout, PlacesFilesByStructureAndFormat) {
  TempDir dir;
  std::vector<quorvel_core::Line> lines = {line("a1", "Intro", "Hall"), line("a2", {}, {}, false),
                                           line("a3", "Intro")};
  // A stem takes the place of the id in the file name. The dot in it must not be taken for an
  // extension: the result is Stem.three.wav, not Stem.wav.
  lines[2].file_stem = "Stem.three";
  struct Case {
    std::string structure, format;
    std::vector<std::string> expected;
  };
  // Line a2 has no take and appears nowhere. "both" lists WAV before MP3 for each line, and a3,
  // which has no scene, goes into "other" under by-scene.
  const std::vector<Case> cases = {
      {"flat", "wav", {"a1.wav", "Stem.three.wav"}},
      {"flat", "mp3", {"a1.mp3", "Stem.three.mp3"}},
      {"flat", "both", {"a1.wav", "a1.mp3", "Stem.three.wav", "Stem.three.mp3"}},
      {"by-chapter", "wav", {"Intro/a1.wav", "Intro/Stem.three.wav"}},
      {"by-scene",
       "both",
       {"Intro/Hall/a1.wav", "Intro/Hall/a1.mp3", "Intro/other/Stem.three.wav",
        "Intro/other/Stem.three.mp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.structure + " " + c.format);
    Settings settings;
    settings.structure = c.structure;
    settings.format = c.format;
    auto layout = Layout::create(pointers(lines), settings, dir.path);
    ASSERT_TRUE(layout) << layout.error().joined();
    EXPECT_EQ(relatives(*layout), c.expected);
    EXPECT_EQ(layout->skipped, 1u);
    ASSERT_EQ(layout->entries.size(), 2u);
    // Compares addresses: the layout refers to the caller's own line and take, not to copies.
    EXPECT_EQ(layout->entries[0].line, &lines[0]);
    EXPECT_EQ(layout->entries[0].take, &lines[0].takes[0]);
    const auto& first = layout->entries[0].destinations.front();
    EXPECT_EQ(first.path, dir.path / first.relative);
    EXPECT_EQ(first.extension, c.format == "mp3" ? "mp3" : "wav");
  }
}

TEST(Layout, ListsEnabledManifestsJsonFirst) {
  TempDir dir;
  Settings settings;
  // Only the CSV switch is set here, yet both files are expected, because the JSON manifest is on
  // by default.
  settings.manifest_csv = true;
  auto both = Layout::create({}, settings, dir.path);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->manifests,
            (std::vector<fs::path>{dir.path / "manifest.json", dir.path / "manifest.csv"}));
  settings.manifest = false;
  settings.manifest_csv = false;
  auto none = Layout::create({}, settings, dir.path);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->manifests.empty());

  // This comes last because the folder stays on disk and would make the earlier layouts fail.
  fs::create_directories(dir.path / "manifest.json");
  EXPECT_EQ(refusal({}, Settings{}, dir.path),
            "Expected a file at " + (dir.path / "manifest.json").string());
}

TEST(Layout, PreparesFolderTitles) {
  TempDir dir;
  struct Case {
    std::optional<std::string> chapter, scene;
    std::string expected;  // a relative path, or the refusal
  };
  const std::string long_title(241, 'a');
  // A blank or absent title becomes "other". Characters such as : ? * and | turn into dashes, and
  // trailing dots are dropped. Separators, a leading dot, control characters (also the two-byte
  // U+0085) and titles over 240 characters are refused. Device names are refused in any case and
  // with any ending, as lpt3.txt shows. The error quotes the title without its outer spaces but
  // with its trailing dot, as in "con.".
  const std::vector<Case> cases = {
      {"  ", {}, "other/other/x.wav"},
      {"Part: one?", "s", "Part- one-/s/x.wav"},
      {"a*b\"c<d>e|f", "s", "a-b-c-d-e-f/s/x.wav"},
      {"Wait...", "s", "Wait/s/x.wav"},
      {std::string(240, 'b'), "s", std::string(240, 'b') + "/s/x.wav"},
      {"a/b", "s", "Choose a folder title without path separators for a/b"},
      {" back\\slash ", "s", "Choose a folder title without path separators for back\\slash"},
      {".hidden", "s", "Choose a folder title without path separators for .hidden"},
      {"tab\there", "s", "Choose a folder title without path separators for tab\there"},
      {"c1\xc2\x85", "s", "Choose a folder title without path separators for c1\xc2\x85"},
      {long_title, "s", "Choose a folder title without path separators for " + long_title},
      {"CON", "s", "Choose a different folder title for CON"},
      {"con.", "s", "Choose a different folder title for con."},
      {"lpt3.txt", "s", "Choose a different folder title for lpt3.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::vector<quorvel_core::Line> lines = {line("x", c.chapter, c.scene)};
    Settings settings;
    // Uses both titles as folders, so one path shows how each was prepared.
    settings.structure = "by-scene";
    auto layout = Layout::create(pointers(lines), settings, dir.path);
    const std::string got =
        layout ? layout->entries.at(0).destinations.at(0).relative : layout.error().joined();
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Layout, RefusesClashingNames) {
  TempDir dir;
  Settings both;
  both.format = "both";
  // The names differ only in case, so on a file system that ignores case one file would replace
  // the other. The message names the later line's file.
  std::vector<quorvel_core::Line> cased = {line("Take"), line("take")};
  EXPECT_EQ(refusal(cased, Settings{}, dir.path), "Filename collision: take.wav");
  std::vector<quorvel_core::Line> single = {line("solo")};
  // The WAV and the MP3 of one line share a stem but do not clash. This check has to run before
  // solo.wav is made a folder below.
  EXPECT_EQ(refusal(single, both, dir.path), "accepted");

  std::vector<quorvel_core::Line> stem = {line("a"), line("b")};
  // A stem is compared with the ids of other lines as well: "A" clashes with the line a.
  stem[1].file_stem = "A";
  EXPECT_EQ(refusal(stem, Settings{}, dir.path), "Filename collision: A.wav");

  fs::create_directories(dir.path / "solo.wav");
  EXPECT_EQ(refusal(single, Settings{}, dir.path), "The output is a folder: solo.wav");

  // A plain file sits where the chapter folder would have to go, so the layout is refused before
  // anything is exported.
  write_file(dir.path / "Intro", "a file");
  std::vector<quorvel_core::Line> chaptered = {line("c", "Intro")};
  Settings by_chapter;
  by_chapter.structure = "by-chapter";
  EXPECT_EQ(refusal(chaptered, by_chapter, dir.path),
            "Folder name is already used by a file at " + (dir.path / "Intro").string());
}

TEST(Layout, RefusesStemsThatAreNotPlainNames) {
  TempDir dir;
  for (const std::string stem : {"../up", "a/b", "NUL", "aux.wav", ""}) {
    SCOPED_TRACE(stem);
    std::vector<quorvel_core::Line> lines = {line("x")};
    lines[0].file_stem = stem;
    // The message names the line's id, not the rejected stem. Reserved device names fail in any
    // case and with an extension too, like aux.wav.
    EXPECT_EQ(refusal(lines, Settings{}, dir.path), "Choose a different file name for x");
  }
}

TEST(Layout, ValidatesSettingsFirstAndStructureAtTheFirstRecordedLine) {
  TempDir dir;
  std::vector<quorvel_core::Line> unrecorded = {line("u", {}, {}, false)};
  std::vector<quorvel_core::Line> recorded = {line("u", {}, {}, false), line("r")};
  Settings bad_structure;
  bad_structure.structure = "nested";
  // The structure is looked at only when a recorded line needs a folder, so a wrong value passes
  // while there is nothing to place.
  EXPECT_EQ(refusal(unrecorded, bad_structure, dir.path), "accepted");
  EXPECT_EQ(refusal(recorded, bad_structure, dir.path), "Invalid structure");

  // Keeps the invalid structure and adds a second fault. The normalization error must win, which
  // shows that the settings are checked before the lines.
  Settings both_targets = bad_structure;
  both_targets.normalize_lufs = -16.0;
  both_targets.normalize_peak = -1.0;
  EXPECT_EQ(refusal(recorded, both_targets, dir.path), "Choose peak or LUFS normalization");
  Settings bad_rate;
  // The quality setting concerns MP3 only, so the format has to include it. 5 is the first value
  // past V4.
  bad_rate.format = "both";
  bad_rate.vbr = 5;
  EXPECT_EQ(refusal(recorded, bad_rate, dir.path), "Choose a supported MP3 bitrate or V0–V4");
}

}  // namespace
