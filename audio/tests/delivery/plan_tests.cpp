/*
 * Runs plan_export over small projects on disk and compares the returned JSON plan, its paging and
 * its refusals with fixed expectations; a last table checks how chapter_stem turns a title into a
 * file stem. A planning test first builds a Project, which writes the recordings, then may put old
 * files in the delivery folder so that the plan finds them, and only then asks for the plan.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.hpp"
#include "quorvel/audio/delivery.hpp"
#include "quorvel/core/hash.hpp"

namespace {

using namespace delivery_test;
using quorvel_audio::export_::Settings;
using quorvel_audio::export_::layout::plan_export;
using quorvel_core::json::Value;

// The order of the fields matters: root and folder are built from dir, so dir must be declared
// before them. The struct also owns the lines that the plan gets pointers to, so it has to outlive
// the call.
struct Project {
  TempDir dir;
  fs::path root = dir.path / "project";
  fs::path folder = dir.path / "delivery";
  std::vector<quorvel_core::Line> lines;

  // Recorded lines of one second at 48000 Hz each, and one unrecorded line.
  explicit Project(int recorded) {
    for (int i = 1; i <= recorded; ++i) {
      lines.push_back(line("l" + std::to_string(i)));
      write_wav(root / lines.back().takes[0].file, 48000, 48000);
    }
    // This line is not counted in `recorded`, so Project(2) holds three lines, and a plan for it
    // should report 2 lines and 1 skipped.
    lines.push_back(line("u", {}, {}, false));
  }
};

TEST(Plan, DescribesEveryFileAndManifest) {
  Project p(2);
  Settings settings;
  settings.format = "both";
  settings.manifest_csv = true;
  // One audio file and one manifest are in place beforehand. An existing_count of 2 then shows
  // that both kinds are counted.
  write_file(p.folder / "l2.mp3", "old");
  write_file(p.folder / "manifest.csv", "old");
  auto plan = plan_export(p.root, pointers(p.lines), settings, p.folder, 0, 500);
  ASSERT_TRUE(plan) << plan.error().joined();

  std::vector<std::string> keys;
  for (const auto& [key, value] : plan->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"folder", "settings", "lines", "skipped_unrecorded",
                                            "file_count", "existing_count", "files", "manifests",
                                            "next_offset"}));
  EXPECT_EQ((*plan)["folder"], p.folder.string());
  EXPECT_EQ((*plan)["settings"], settings.to_value());
  EXPECT_EQ((*plan)["lines"], 2);
  EXPECT_EQ((*plan)["skipped_unrecorded"], 1);
  // Two recorded lines in two formats make 4 files. The manifests are not part of this number,
  // although an existing manifest does raise existing_count.
  EXPECT_EQ((*plan)["file_count"], 4);
  EXPECT_EQ((*plan)["existing_count"], 2);
  EXPECT_EQ((*plan)["files"][3],
            Value::parse(R"({"id":"l2","take":"t1","path":"l2.mp3","exists":true})"));
  EXPECT_EQ((*plan)["files"][0]["exists"], false);
  EXPECT_EQ((*plan)["manifests"], Value::parse(R"([{"path":"manifest.json","exists":false},)"
                                               R"({"path":"manifest.csv","exists":true}])"));
  EXPECT_TRUE((*plan)["next_offset"].is_null());
}

TEST(Plan, PagesFiles) {
  Project p(3);
  write_file(p.folder / "l1.wav", "old");
  struct Case {
    uint64_t offset, limit;
    std::vector<std::string> paths;
    Value next;
  };
  // A page that ends before the last file gives the offset of the next one: offset 1 with limit 1
  // gives 2. The page {2, 2} holds only the third file and ends the list, so next is null. An
  // offset equal to the file count or past it gives an empty page and no error.
  const std::vector<Case> cases = {
      {0, 2, {"l1.wav", "l2.wav"}, 2},
      {2, 2, {"l3.wav"}, nullptr},
      {1, 1, {"l2.wav"}, 2},
      {3, 5, {}, nullptr},
      {99, 5, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.limit));
    auto plan = plan_export(p.root, pointers(p.lines), Settings{}, p.folder, c.offset, c.limit);
    ASSERT_TRUE(plan) << plan.error().joined();
    std::vector<std::string> paths;
    for (const auto& file : (*plan)["files"]) paths.push_back(file["path"]);
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ((*plan)["next_offset"], c.next);
    // Existing files off the page still count.
    EXPECT_EQ((*plan)["existing_count"], 1);
  }
}

TEST(Plan, Refusals) {
  Project p(1);
  // Turns both outcomes into a string, so that a success and an error text can be compared in the
  // same way.
  auto refusal = [&](const Settings& settings, uint64_t limit) {
    auto plan = plan_export(p.root, pointers(p.lines), settings, p.folder, 0, limit);
    return plan ? std::string("accepted") : plan.error().joined();
  };
  // Peak and LUFS normalization together are invalid. With limit 0 the page error is still the one
  // returned, so the limit is checked before the settings.
  Settings bad;
  bad.normalize_lufs = -16.0;
  bad.normalize_peak = -1.0;
  EXPECT_EQ(refusal(bad, 0), "Choose 1 to 500 files per page");
  EXPECT_EQ(refusal(Settings{}, 501), "Choose 1 to 500 files per page");
  EXPECT_EQ(refusal(Settings{}, 1), "accepted");
  EXPECT_EQ(refusal(bad, 1), "Choose peak or LUFS normalization");

  // The recording lasts 1000 ms. Cutting 500 + 500 leaves nothing and is refused, while 499 + 500
  // leaves 1 ms and is accepted.
  Settings cuts;
  cuts.cut_head_ms = 500;
  cuts.cut_tail_ms = 500;
  EXPECT_EQ(refusal(cuts, 10), "Fixed trims remove the entire recording for l1");
  cuts.cut_head_ms = 499;
  EXPECT_EQ(refusal(cuts, 10), "accepted");

  fs::remove(p.root / p.lines[0].takes[0].file);
  const std::string missing = refusal(Settings{}, 10);
  // Only the start of the message is compared, since the rest carries the cause of the failed
  // read.
  EXPECT_EQ(missing.rfind("Cannot read audio for l1: ", 0), 0u) << missing;
}

TEST(ChapterStem, NamesChapterSequences) {
  using quorvel_audio::program::chapter_stem;
  // One character over the longest title that is kept whole, which is 120.
  const std::string legal_121(121, 'c');
  const std::string long_words = std::string(60, 'a') + " " + std::string(60, 'b');
  struct Case {
    std::optional<std::string> title;
    std::string expected;
  };
  // A title that needs no change is used as it is. A changed or shortened one gets the first 8
  // characters of the hash of the original title, so that different titles reduced to the same
  // words stay apart. Shortening keeps 108 characters: 60 + 1 + 47 for long_words. A missing or
  // blank title becomes "narration" without a hash, but "?!..." keeps one because it did hold
  // text.
  const std::vector<Case> cases = {
      {std::nullopt, "narration_chapter"},
      {"  \t", "narration_chapter"},
      {"Chapter-01", "Chapter-01_chapter"},
      {std::string(120, 'c'), std::string(120, 'c') + "_chapter"},
      {legal_121,
       std::string(108, 'c') + "_" + quorvel_core::hash(legal_121).substr(0, 8) + "_chapter"},
      {"?!...", "narration_" + quorvel_core::hash("?!...").substr(0, 8) + "_chapter"},
      {"The  Dark, Wood!",
       "The_Dark_Wood_" + quorvel_core::hash("The  Dark, Wood!").substr(0, 8) + "_chapter"},
      {long_words, (std::string(60, 'a') + "_" + std::string(47, 'b')) + "_" +
                       quorvel_core::hash(long_words).substr(0, 8) + "_chapter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.value_or("(none)"));
    EXPECT_EQ(chapter_stem(c.title), c.expected);
  }
}

}  // namespace
