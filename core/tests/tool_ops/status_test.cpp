/*
 * Builds small projects in memory, passes them to `status` and compares the JSON it returns:
 * totals first, then the groups by chapter, scene and character. Lines are copied into the
 * project, so each one is fully set up before its `push_back`.
 */
#include <gtest/gtest.h>

#include "../support/project_fixture.hpp"
#include "quorvel/core/tool_ops.hpp"

namespace quorvel_core::test_support {
namespace {

// The archived line has a take, yet it adds to no total and creates no group. With no lines left
// to count, completion is 0.0.
TEST(ProjectStatus, AllArchivedCountsNothing) {
  Project project = make_project("Quiet");
  Line line = make_line("L1");
  record(line);
  line.archived = true;
  project.lines.push_back(line);
  EXPECT_EQ(json::write(status(project)),
            R"({"ok":true,"project_name":"Quiet","totals":{"lines":0,"recorded":0,"approved":0,)"
            R"("unrecorded":0,"needs_rerecord":0,"script_changed":0,"completion_pct":0.0},)"
            R"("by_chapter":[],"by_scene":[],"by_character":[]})");
}

TEST(ProjectStatus, CountsStatusesTakesAndGroups) {
  Project project = make_project("Book");
  // Approved, then edited: counts as approved and as a changed script.
  Line edited = make_line("a", "Old words.");
  // Recorded before the text changes, so the take belongs to the old words and the line counts in
  // `script_changed`.
  record(edited);
  edited.status = "approved";
  edited.text = "New words.";
  edited.chapter = "Chapter 2";
  edited.character = "Ava";
  project.lines.push_back(edited);
  // Needs a new take but still has its old one: counts towards completion.
  Line redo = make_line("b");
  record(redo);
  redo.status = "needs_rerecord";
  redo.chapter = "Chapter 10";
  project.lines.push_back(redo);
  Line fresh = make_line("c");
  fresh.scene = "Night";
  project.lines.push_back(fresh);
  // Shares "Chapter 2" with the edited line, so a leak of archived lines would show there as 2
  // lines.
  Line archived = make_line("d");
  archived.chapter = "Chapter 2";
  archived.archived = true;
  project.lines.push_back(archived);

  const json::Value got = status(project);
  // `recorded` goes by status, so it stays 0 though two lines have takes. Completion goes by
  // takes: 2 of 3 is 66.67, rounded to 66.7.
  EXPECT_EQ(json::write(got["totals"]),
            R"({"lines":3,"recorded":0,"approved":1,"unrecorded":1,"needs_rerecord":1,)"
            R"("script_changed":1,"completion_pct":66.7})");
  // No chapter first, then by bytes: "Chapter 10" before "Chapter 2".
  EXPECT_EQ(json::write(got["by_chapter"]),
            R"([{"chapter":null,"lines":1,"recorded_or_approved":0,"unrecorded":1},)"
            R"({"chapter":"Chapter 10","lines":1,"recorded_or_approved":0,"unrecorded":0},)"
            R"({"chapter":"Chapter 2","lines":1,"recorded_or_approved":1,"unrecorded":0}])");
  // The two counts need not add up to `lines`: the `needs_rerecord` line is in neither, so the
  // null scene shows 1 and 0 of 2.
  EXPECT_EQ(json::write(got["by_scene"]),
            R"([{"scene":null,"lines":2,"recorded_or_approved":1,"unrecorded":0},)"
            R"({"scene":"Night","lines":1,"recorded_or_approved":0,"unrecorded":1}])");
  // A missing character stays null, not the default speaker.
  EXPECT_EQ(json::write(got["by_character"]),
            R"([{"character":null,"lines":2,"recorded_or_approved":0,"unrecorded":1},)"
            R"({"character":"Ava","lines":1,"recorded_or_approved":1,"unrecorded":0}])");
}

TEST(ProjectStatus, CompletionRoundsToOneDecimal) {
  const struct {
    int lines;
    int recorded;
    double pct;
  } cases[] = {{3, 2, 66.7}, {3, 1, 33.3}, {8, 1, 12.5}, {1, 1, 100.0}, {7, 0, 0.0}};
  for (const auto& c : cases) {
    Project project = make_project();
    for (int i = 0; i < c.lines; ++i) {
      Line line = make_line("L" + std::to_string(i));
      if (i < c.recorded) record(line);
      project.lines.push_back(line);
    }
    // Compared exactly, so the value itself must be rounded, not just its printed form: 1 of 3
    // must give 33.3, not 33.333.
    EXPECT_EQ(status(project)["totals"]["completion_pct"].get<double>(), c.pct)
        << c.recorded << " of " << c.lines;
  }
}

}  // namespace
}  // namespace quorvel_core::test_support
