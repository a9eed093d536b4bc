/*
 * Drives plan_export and export_script through the fixture's tool calls and compares the JSON
 * replies and the files on disk with fixed expectations. The first test commits export defaults,
 * asks for plans with different arguments and ends with a batch of refused calls. The second
 * writes a script, lets it be replaced and then asks for the existing file to be kept. Both take
 * the project's bytes beforehand and compare them at the end, so a call that altered the project
 * would show.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "writing_fixture.hpp"

namespace quorvel_cli::mcp {
namespace {

using namespace testing;

std::vector<std::string> planned(const Value& plan) {
  std::vector<std::string> out;
  for (const Value& file : plan.at("files")) out.push_back(file.at("path").get<std::string>());
  return out;
}

TEST(ExportTools, PlansFollowPresetsOverridesAndTheChosenLines) {
  WritingProject project;
  {
    // Project defaults with a variable MP3 rate.
    auto store = core::Store::open(project.root());
    // The store goes out of scope before the first tool call, so the plan has to find these
    // defaults in the saved project; without the commit the vbr check below would fail.
    ASSERT_TRUE(store);
    store->project.export_defaults = {{"format", "mp3"}, {"vbr", 2}};
    ASSERT_TRUE(store->commit());
  }
  const Value plan = project.result("plan_export");
  EXPECT_EQ(plan.at("folder"), (project.root() / "exports").string());
  EXPECT_EQ(plan.at("settings").at("vbr"), 2);
  // Podcast tracks stay out unless named or asked for; L4 has no take.
  EXPECT_EQ(planned(plan), (std::vector<std::string>{"L1.mp3", "L2.mp3", "L3.mp3"}));
  // Three lines are missing from the list but one is counted: podcast tracks left out by the
  // selection do not count as unrecorded.
  EXPECT_EQ(plan.at("skipped_unrecorded"), 1);
  EXPECT_EQ(plan.at("manifests"), Value({{{"path", "manifest.json"}, {"exists", false}}}));

  const Value constant = project.result("plan_export", {{"bitrate_kbps", 128}});
  // A constant rate in the call displaces the project's default vbr of 2; the two conflict only
  // when one call gives both, as in the refusals below.
  EXPECT_EQ(constant.at("settings").at("vbr"), nullptr);
  EXPECT_EQ(constant.at("settings").at("bitrate_kbps"), 128);

  const Value preset = project.result("plan_export", {{"preset", "game-wav"},
                                                      {"normalize_peak", -3},
                                                      {"sample_rate", 44100},
                                                      {"structure", "by-chapter"},
                                                      {"folder", "take2"},
                                                      {"ids", {"L1", "ep_001_a"}}});
  EXPECT_EQ(preset.at("folder"), (project.root() / "exports/take2").string());
  EXPECT_EQ(preset.at("settings").at("normalize_peak"), -3.0);
  EXPECT_EQ(preset.at("settings").at("normalize_lufs"), nullptr);
  EXPECT_EQ(preset.at("settings").at("sample_rate"), 44100);
  // The call names no format, so .wav comes from the preset and not from the project's mp3
  // default. Naming ep_001_a in ids is enough to let a podcast track in.
  EXPECT_EQ(planned(preset), (std::vector<std::string>{"other/L1.wav", "other/ep_001_a.wav"}));
  EXPECT_EQ(planned(project.result("plan_export", {{"query", "is:podcast"}})),
            (std::vector<std::string>{"ep_001_a.mp3", "ep_001_b.mp3"}));

  // The full list is L1, L2, L3, so offset 1 with limit 1 gives L2, and next_offset is 1 + 1 = 2,
  // the position of L3.
  const Value paged = project.result("plan_export", {{"offset", 1}, {"limit", 1}});
  EXPECT_EQ(planned(paged), (std::vector<std::string>{"L2.mp3"}));
  EXPECT_EQ(paged.at("next_offset"), 2);
  // Plans write nothing, not even their folder.
  EXPECT_FALSE(fs::exists(project.root() / "exports/take2"));

  const std::string before = project.bytes();
  // Each row pairs arguments with the exact message expected. A vbr of 0 counts as given, not as
  // absent. The row with three audio values gets one general message, so it does not show which
  // value was refused.
  const std::vector<std::pair<Value, std::string>> refusals = {
      {{{"normalize_lufs", -16}, {"normalize_peak", -1}}, "Choose LUFS or peak normalization"},
      {{{"bitrate_kbps", 128}, {"vbr", 0}}, "Choose constant or variable MP3 bitrate"},
      {{{"normalize_lufs", -16}, {"true_peak_db", -120}, {"sample_rate", 22050}},
       "Unsupported audio settings"},
      {{{"folder", "a/b"}}, "Choose a single safe folder name"},
      {{{"folder", ".."}}, "Choose a single safe folder name"},
      {{{"limit", 0}}, "Choose 1 to 500 files per page"},
      {{{"ids", {"L9"}}}, "Unknown line L9"},
  };
  std::vector<Value> messages;
  for (size_t i = 0; i < refusals.size(); ++i)
    messages.push_back(tool_call(static_cast<int64_t>(i), "plan_export", refusals[i].first));
  const std::vector<Value> replies = project.calls(messages);
  // The replies are matched to the rows by position, so a missing one must stop the test before
  // the indexing below.
  ASSERT_EQ(replies.size(), refusals.size());
  for (size_t i = 0; i < refusals.size(); ++i)
    EXPECT_EQ(tool_error(replies[i]), refusals[i].second);
  EXPECT_EQ(project.bytes(), before);
}

TEST(ExportTools, ScriptWrittenIntoTheDeliveryFolder) {
  WritingProject project;
  const std::string before = project.bytes();
  const Value written = project.result("export_script", {{"format", "md"}, {"folder", "scripts"}});
  const fs::path path = project.root() / "exports/scripts/script.md";
  EXPECT_EQ(written.at("path"), path.string());
  // The expected text comes from the core's own script writer, so this compares the file with that
  // output and does not pin the wording itself.
  auto text = project.opened().script("md");
  ASSERT_TRUE(text);
  EXPECT_EQ(core::test_support::read_file(path), *text);
  EXPECT_EQ(project.bytes(), before);

  // Replaced by default, kept when asked.
  core::test_support::write_file(path, "old");
  project.result("export_script", {{"format", "md"}, {"folder", "scripts"}});
  EXPECT_EQ(core::test_support::read_file(path), *text);
  core::test_support::write_file(path, "old");
  EXPECT_EQ(project.error("export_script",
                          {{"format", "md"}, {"folder", "scripts"}, {"overwrite", false}}),
            "A file already exists at " + path.string() + ". Choose a new delivery folder.");
  EXPECT_EQ(core::test_support::read_file(path), "old");
  // The only thing left beside it is the file itself: nothing staged stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
  EXPECT_EQ(project.bytes(), before);
}

}  // namespace
}  // namespace quorvel_cli::mcp
