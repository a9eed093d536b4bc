/*
 * Runs the built tool on project folders on disk and checks what its subcommands leave behind, as
 * well as what they print. Most tests change the fixture's project in memory, save it, plant or
 * remove files, and only then start the tool, which sees nothing but the saved state. Afterwards
 * the results are read back from disk, because the tool works in its own process and the in-memory
 * project goes stale. Commands inside one test often build on each other, so their order matters.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_match.hpp"
#include "spawn.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_cli::testing {

namespace core = quorvel_core;
using namespace quorvel_core::test_support;

namespace {

namespace json = quorvel_core::json;

// Everything filed under the old id has to follow the new one: the three folders, the paths stored
// in the takes, and the reference from another line.
TEST(ToolFiles, RenameCarriesTakesTrashAndBackups) {
  Demo demo;
  // This reference is used only before the push_back on `lines` below, which may reallocate the
  // vector and leave it dangling.
  core::Line& line = demo.project.lines.at(0);  // L1, with t001 in takes/
  line.takes.push_back(make_take(line, "t002", true));
  // Its id begins with the renamed one, so it also shows that only the exact id L1 is renamed: L1b
  // is still found by that name afterwards.
  core::Line variant = make_line("L1b", "Welcome, again.");
  variant.variant_of = "L1";
  demo.project.lines.push_back(variant);
  demo.save();
  write_file(demo.root() / "backups/L1/t001.history.json", "{}");

  const Ran ran = run_tool({"--project", demo.path(), "rename-id", "L1", "Opening", "--json"});
  ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
  EXPECT_EQ(ran.out, "{\"ok\":true,\"old\":\"L1\",\"new\":\"Opening\"}\n");
  for (const char* there :
       {"takes/Opening/t001_20240101T000000000Z.wav", "trash/Opening/t002_20240101T000000000Z.wav",
        "backups/Opening/t001.history.json"})
    EXPECT_TRUE(fs::exists(demo.root() / there)) << there;
  // The old folders themselves must be gone, not just emptied.
  for (const char* gone : {"takes/L1", "trash/L1", "backups/L1"})
    EXPECT_FALSE(fs::exists(demo.root() / gone)) << gone;

  // Moving the files is not enough; the paths recorded in the project must name the new folder,
  // for the trashed take as well.
  const Ran shown =
      run_tool({"--project", demo.path(), "--json", "line", "Opening", "--include-trashed"});
  ASSERT_EQ(shown.code, 0) << shown.err;
  EXPECT_TRUE(holds(parsed(shown.out),
                    parsed(R"({"ok":true,"line":{"id":"Opening","active_take_id":"t001","takes":[)"
                           R"({"file":"takes/Opening/t001_20240101T000000000Z.wav"},)"
                           R"({"file":"trash/Opening/t002_20240101T000000000Z.wav"}]}})")))
      << shown.out;
  EXPECT_EQ((*demo.reopened().line("L1b"))->variant_of, "Opening");
  // Without --include-trashed the trashed take stays out of the listing.
  const Ran kept = run_tool({"--project", demo.path(), "--json", "line", "Opening"});
  EXPECT_EQ(parsed(kept.out)["line"]["takes"].size(), 1u) << kept.out;

  // An empty report confirms that files and records still agree: a path left behind would show up
  // as missing audio or as an orphan.
  const Ran report = run_tool({"--project", demo.path(), "--json", "validate"});
  EXPECT_EQ(report.out, "{\"ok\":true,\"errors\":[],\"warnings\":[]}\n");
}

// Sets up one fault of each kind: t001 is recorded but its file is deleted, t005 is a file without
// a take, and the stem l2 clashes with L2 because letter case is ignored. The clip under imports/
// must not be reported, so the report has exactly one orphan.
TEST(ToolFiles, ValidateFindsMissingOrphanAndCollision) {
  Demo demo;
  core::Line stem = make_line("L9", "Another welcome.");
  stem.file_stem = "l2";  // the export name of L2, in other letters
  demo.project.lines.push_back(stem);
  demo.save();
  fs::remove(demo.root() / "takes/L1/t001_20240101T000000000Z.wav");
  write_file(demo.root() / "takes/L2/t005_20240101T000000000Z.wav");
  write_file(demo.root() / "takes/L1/imports/clip.wav");

  // One compact text serves both runs. The text-mode report is parsed and written again before the
  // comparison, which drops its indentation.
  const char* expected =
      R"({"ok":false,"errors":["Missing audio: takes/L1/t001_20240101T000000000Z.wav",)"
      R"("Filename collision: l2"],"warnings":["Orphan WAV: takes/L2/t005_20240101T000000000Z.wav"]})";
  // A report with "ok": false goes to standard error in text, to standard output in JSON; both
  // end the tool with 3.
  const Ran text = run_tool({"--project", demo.path(), "validate"});
  EXPECT_EQ(text.code, 3);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(json::write(parsed(text.err)), expected);
  EXPECT_NE(text.err.find("\n  \"ok\": false,\n"), std::string::npos) << text.err;

  const Ran as_json = run_tool({"--project", demo.path(), "validate", "--json"});
  EXPECT_EQ(as_json.code, 3);
  EXPECT_EQ(as_json.err, "");
  EXPECT_EQ(as_json.out, std::string(expected) + "\n");
}

// The relative path is resolved against the working folder given to the tool, and the missing
// parent `shows` is created on the way. The output repeats the path as it was typed, not made
// absolute.
TEST(ToolFiles, InitCreatesTheProjectWhereGiven) {
  TempFolder cwd;
  const Ran ran = run_tool({"init", "shows/pilot", "--name", "Pilot"}, "", cwd.path());
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(
      ran.out,
      "{\n  \"ok\": true,\n  \"project\": \"shows/pilot\",\n  \"project_name\": \"Pilot\"\n}\n");
  auto store = core::Store::open(cwd.path() / "shows/pilot");
  ASSERT_TRUE(store) << store.error().joined();
  EXPECT_EQ(store->project.name, "Pilot");
  // No --locale was given, so this is the default.
  EXPECT_EQ(store->project.locale, "en-US");

  const Ran other =
      run_tool({"init", "fr", "--name", "Pilote", "--locale", "fr-FR"}, "", cwd.path());
  ASSERT_EQ(other.code, 0) << other.err;
  EXPECT_EQ(core::Store::open(cwd.path() / "fr")->project.locale, "fr-FR");
}

TEST(ToolFiles, DryRunAndFailuresLeaveTheProjectAlone) {
  Demo demo;
  demo.save();
  TempFolder scratch;
  write_file(scratch.path() / "more.csv", "id,text\nS1,First.\n");
  const std::string before = demo.bytes();
  // The first command succeeds without writing; the others are refused. The first edit has a valid
  // new text but an unknown destination, so it must not be applied by half. The stem L1 clashes
  // with the export name of line L1, and l1 counts as the taken id L1 in other letters.
  const std::vector<std::vector<std::string>> untouched = {
      {"import", (scratch.path() / "more.csv").string(), "--dry-run"},
      {"edit-line", "L2", "--text", "Changed.", "--before", "NOPE"},
      {"edit-line", "L2", "--file-stem", "L1"},
      {"rename-id", "L2", "l1"},
      {"add-line", "--id", "L1", "--text", "Again."},
  };
  // Taken by value so that the project option can be put in front. All commands share one project,
  // which works only because none of them may change it.
  for (std::vector<std::string> args : untouched) {
    args.insert(args.begin(), {"--project", demo.path()});
    run_tool(args);
    EXPECT_EQ(demo.bytes(), before) << ::testing::PrintToString(args);
  }
}

// Four writes in a row on one project, each starting from what the previous one saved.
TEST(ToolFiles, WritesReachTheProject) {
  Demo demo;
  demo.save();
  TempFolder scratch;
  write_file(scratch.path() / "more.csv", "id,text,character\nS1,First.,Cy\n");
  const std::string project = demo.path();

  ASSERT_EQ(run_tool({"--project", project, "import", (scratch.path() / "more.csv").string()}).code,
            0);
  // The tags are split at the semicolon and trimmed, so "warm; slow" is stored as "warm" and
  // "slow".
  ASSERT_EQ(run_tool({"--project", project, "add-line", "--id", "L3", "--text", "Third.", "--tags",
                      "warm; slow", "--chapter", "Chapter 2"})
                .code,
            0);
  // Changes the text and moves the line in one command: L2 ends up directly in front of L1.
  ASSERT_EQ(run_tool({"--project", project, "edit-line", "L2", "--before", "L1", "--text",
                      "Hello again.", "--archived", "false"})
                .code,
            0);
  const Ran from_stdin = run_tool({"--project", project, "add-line", "--stdin-json"},
                                  R"({"lines":[{"id":"J1","text":"One.","tags":["x"]}]})");
  ASSERT_EQ(from_stdin.code, 0) << from_stdin.err;

  const core::Project saved = demo.reopened();
  std::vector<std::string> ids;
  for (const core::Line& line : saved.lines) ids.push_back(line.id);
  // Merge puts the script's lines first and keeps the others after them; append adds at the end.
  EXPECT_EQ(ids, (std::vector<std::string>{"S1", "L2", "L1", "A1", "L3", "J1"}));
  const core::Line& third = **saved.line("L3");
  EXPECT_EQ(third.tags, (std::vector<std::string>{"warm", "slow"}));
  EXPECT_EQ(third.chapter, "Chapter 2");
  EXPECT_EQ((*saved.line("L2"))->text, "Hello again.");
  EXPECT_EQ((*saved.line("J1"))->tags, (std::vector<std::string>{"x"}));

  // Without --out the script is written to the project folder as script.csv.
  const Ran exported =
      run_tool({"--project", project, "--json", "export-script", "--format", "csv"});
  ASSERT_EQ(exported.code, 0) << exported.out;
  const fs::path script = demo.root() / "script.csv";
  EXPECT_EQ(parsed(exported.out)["path"], script.string());
  EXPECT_NE(read_file(script).find("Hello again."), std::string::npos);
}

// The 30-letter id is wider than its column: it is printed in full with one space after it, and
// pushes the rest of its row to the right. The status column stays even, since "recorded" with 9
// spaces and "unrecorded" with 7 both take 17 characters.
TEST(ToolFiles, TextListingPadsColumns) {
  Demo demo;
  demo.project.lines.push_back(make_line(std::string(30, 'x'), "Long id."));
  demo.save();
  const Ran ran = run_tool({"--project", demo.path(), "list"});
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(ran.out,
            "L1                           recorded         Welcome to the studio.\n"
            "L2                           unrecorded       Hello there.\n" +
                std::string(30, 'x') + " unrecorded       Long id.\n");
}

TEST(ToolFiles, ClosedOutputPipeIsNotACrash) {
  Demo demo;
  // Each row is longer than 50 characters, so 3000 of them make over 150000 bytes, against the
  // 65536 that a Linux pipe holds by default.
  for (int i = 0; i < 3000; ++i)
    demo.project.lines.push_back(make_line("M" + std::to_string(i), "A line of the script."));
  demo.save();
  // The listing is larger than a pipe holds, so the tool writes into a pipe nobody reads: it
  // must end normally rather than be killed by the signal.
  const Ran ran = run_tool({"--project", demo.path(), "list"}, "", {}, true);
  EXPECT_EQ(ran.code, 0) << ran.err;
}

}  // namespace
}  // namespace quorvel_cli::testing
