/*
 * Tests patch_line, which applies a JSON object of changes to one line of a project in memory. A
 * patch is all or nothing: when it is refused, the project must compare equal to its earlier copy.
 * The successful cases then cover what a patch does beyond storing values, such as splitting tags,
 * adjusting the status to the script and relaxing the name check for archived lines. The tests
 * start from fresh copies of the project built by sample, so no change carries over between cases.
 */
#include <gtest/gtest.h>

#include "../support/project_fixture.hpp"
#include "quorvel/core/tool_ops.hpp"

namespace quorvel_core::test_support {
namespace {

// L1 recorded and approved, L2 without takes, archived A1, and the two track lines of a podcast
// episode.
Project sample() {
  Project project = make_project();
  Line first = make_line("L1", "Welcome to the studio.");
  // Must run before the push_back below, which copies the line together with its take.
  record(first);
  first.status = "approved";
  project.lines.push_back(first);
  Line second = make_line("L2", "Hello there.");
  second.status = "needs_rerecord";
  project.lines.push_back(second);
  Line archived = make_line("A1", "Gone.");
  archived.archived = true;
  project.lines.push_back(archived);
  EXPECT_TRUE(project.create_episode("Pilot", {"Ava", "Ben"}, "", ""));
  // Proves that the starting project is valid, so a later refusal comes from the patch itself. The
  // message is only built when the check fails.
  EXPECT_TRUE(project.check()) << project.check().error().joined();
  return project;
}

// The id must exist, since the result is dereferenced without a test. Callers read one field at
// once and do not keep the reference across a patch.
const Line& line_of(const Project& project, std::string_view id) {
  return **project.line(id);
}

struct Refused {
  const char* name;
  const char* id;
  json::Value changes;
  // Compared with the full joined error, so a patch that reports a further problem fails the case.
  const char* message;
};

TEST(PatchLine, RefusalsLeaveTheProjectAsItWas) {
  const Project original = sample();
  // Kept in a named string because the table stores only the pointer from c_str(), which must stay
  // valid through the loop.
  const std::string track = original.episodes.at(0).tracks[0];
  const Refused cases[] = {
      {"not an object", "L1", json::Value::array(), "Expected line changes"},
      {"unknown line", "NOPE", json::Value::object(), "Unknown line NOPE"},
      {"podcast track, even unchanged", track.c_str(), json::Value::object(),
       "Change podcast titles and host names through episode settings"},
      {"unrecorded with an active take",
       "L1",
       {{"status", "unrecorded"}},
       "Trash or move the active takes first"},
      {"text not a string", "L1", {{"text", 5}}, "Missing dialogue on row 1"},
      {"stem equal to another id but for case",
       "L2",
       {{"file_stem", "l1"}},
       "Duplicate export name"},
      {"unknown status", "L2", {{"status", "done"}}, "Invalid status for L2"},
      {"empty status", "L2", {{"status", ""}}, "Invalid status for L2"},
      {"illegal stem", "L2", {{"file_stem", "a/b"}}, "Illegal file stem 'a/b'"},
      {"parent naming no line", "L2", {{"variant_of", "ghost"}}, "Missing parent: ghost"},
      {"own parent", "L2", {{"variant_of", "L2"}}, "Variant cycle: L2"},
  };
  for (const Refused& c : cases) {
    // A new copy for each case, so one that wrongly changes the project cannot affect the next.
    Project project = original;
    auto patched = patch_line(project, c.id, c.changes);
    ASSERT_FALSE(patched) << c.name;
    EXPECT_EQ(patched.error().joined(), c.message) << c.name;
    EXPECT_EQ(project, original) << c.name;
  }
}

TEST(PatchLine, ChangesFieldsInPlaceAndKeepsTheId) {
  Project project = sample();
  // The "id" entry is ignored rather than refused: the call succeeds and the line is still found
  // as L2.
  ASSERT_TRUE(patch_line(project, "L2",
                         {{"id", "other"},
                          {"text", "Hi."},
                          {"chapter", "Chapter 1"},
                          {"tags", "warm, slow"},
                          {"notes", "breathe first"}}));
  ASSERT_EQ(project.lines.at(1).id, "L2");
  const Line& line = project.lines.at(1);
  EXPECT_EQ(line.text, "Hi.");
  EXPECT_EQ(line.chapter, "Chapter 1");
  // One comma-separated string becomes a list, with the blank after the comma removed.
  EXPECT_EQ(line.tags, (std::vector<std::string>{"warm", "slow"}));
  // The change is called "notes" but is stored among the extra fields as "line_notes".
  EXPECT_EQ(line.extra.at("line_notes"), "breathe first");
  EXPECT_FALSE(project.line("other"));
}

TEST(PatchLine, AParentIsAnyLineButOneOfTheLinesOwnVariants) {
  Project project = sample();
  // L1 now hangs under L2, so making L1 the parent of L2 below would close the loop L1, L2, L1.
  ASSERT_TRUE(patch_line(project, "L1", {{"variant_of", "L2"}}));
  EXPECT_EQ(line_of(project, "L1").variant_of, "L2");
  const Project before = project;
  auto looped = patch_line(project, "L2", {{"variant_of", "L1"}});
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().joined(), "Variant cycle: L2");
  EXPECT_EQ(project, before);
  // Clearing the parent is always allowed.
  ASSERT_TRUE(patch_line(project, "L1", {{"variant_of", ""}}));
  // An empty string clears the parent to an absent value instead of storing an empty id.
  EXPECT_FALSE(line_of(project, "L1").variant_of);
}

TEST(PatchLine, StatusFollowsTheScriptUnlessGiven) {
  {
    // An empty change keeps the text; the approved line was recorded for other words.
    Project project = sample();
    (*project.edit("L1"))->text = "Welcome back.";
    ASSERT_TRUE(patch_line(project, "L1", json::Value::object()));
    EXPECT_EQ(line_of(project, "L1").text, "Welcome back.");
    EXPECT_EQ(line_of(project, "L1").status, "needs_rerecord");
  }
  {
    Project project = sample();
    // The active take was recorded for "Welcome to the studio.", so the new text makes the
    // approval out of date.
    ASSERT_TRUE(patch_line(project, "L1", {{"text", "Welcome back."}}));
    EXPECT_EQ(line_of(project, "L1").status, "needs_rerecord");
  }
  {
    // An explicit status wins over the automatic change.
    Project project = sample();
    ASSERT_TRUE(patch_line(project, "L1", {{"text", "Welcome back."}, {"status", "approved"}}));
    EXPECT_EQ(line_of(project, "L1").status, "approved");
  }
  {
    // Without an active take, "unrecorded" is allowed.
    Project project = sample();
    ASSERT_TRUE(patch_line(project, "L2", {{"status", "unrecorded"}}));
    EXPECT_EQ(line_of(project, "L2").status, "unrecorded");
  }
  {
    // So it is when the line's only take is trashed.
    Project project = sample();
    Line& line = **project.edit("L1");
    // Rebuilt with the same id but as trashed. The active id is cleared next, since it would
    // otherwise name a take in the trash.
    line.takes.at(0) = make_take(line, "t001", true);
    line.active_take_id.reset();
    line.status = "needs_rerecord";
    ASSERT_TRUE(patch_line(project, "L1", {{"status", "unrecorded"}}));
    EXPECT_EQ(line_of(project, "L1").status, "unrecorded");
  }
}

TEST(PatchLine, ArchivedOnlyAsABooleanAndItLiftsTheNameCheck) {
  {
    Project project = sample();
    // The string "true" does not refuse the patch; it has no effect and the line stays unarchived.
    ASSERT_TRUE(patch_line(project, "L2", {{"archived", "true"}}));
    EXPECT_FALSE(line_of(project, "L2").archived);
  }
  {
    Project project = sample();
    // The stem "l1" alone is refused for L2, as it equals L1 but for case. Archiving in the same
    // patch lifts that, so the name check must see the new archived value.
    ASSERT_TRUE(patch_line(project, "L2", {{"archived", true}, {"file_stem", "l1"}}));
    EXPECT_TRUE(line_of(project, "L2").archived);
    EXPECT_EQ(line_of(project, "L2").file_stem, "l1");
  }
  {
    // An archived other line does not hold its name.
    Project project = sample();
    // "a1" matches A1 but for case, and would clash if A1 were not archived.
    ASSERT_TRUE(patch_line(project, "L2", {{"file_stem", "a1"}}));
    EXPECT_EQ(line_of(project, "L2").file_stem, "a1");
  }
}

}  // namespace
}  // namespace quorvel_core::test_support
