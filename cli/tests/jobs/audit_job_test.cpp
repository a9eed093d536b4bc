/*
 * Checks audit_lines by what it reports, what it lists and how it ends. Each test builds a Page,
 * whose `lines` point into its own project, and passes the request of a Recorder, which writes
 * down the steps the job reports. take_ids then reduces the audited JSON to one string a line, so
 * that a whole listing is compared at once.
 */
#include <string>

#include <gtest/gtest.h>

#include "audit_fixtures.hpp"
#include "job_support.hpp"
#include "quorvel/cli/jobs.hpp"

namespace quorvel_cli::jobs {
namespace {

using quorvel_audio::audit_testing::alternating;
using quorvel_audio::audit_testing::AuditProject;
using quorvel_audio::audit_testing::heard;
using testing::Recorder;
using testing::Step;

// L1: one good take; L2: unrecorded; L3: a good active take and a silent alternate.
struct Page {
  AuditProject project;
  // Pointers into `project`, so they are valid only while this Page lives.
  std::vector<const quorvel_core::Line*> lines;

  Page() {
    project.add_line("L1", "One.");
    project.add_take("L1", "t001", alternating(48000, 0.5f)).transcript = heard("One.");
    project.add_line("L2", "Two.");
    project.add_line("L3", "Three.");
    // The silent take goes in first; the tests expect t002, added after it, to be the active one.
    project.add_take("L3", "t001", std::vector<float>(48000, 0.0f)).transcript = heard("Three.");
    project.add_take("L3", "t002", alternating(48000, 0.5f)).transcript = heard("Three.");
    for (const char* id : {"L1", "L2", "L3"}) lines.push_back(&project.line(id));
  }
};

// An unrecorded line has a null take_id and becomes "-", so the three lines of a Page give t001,
// -, t002.
std::vector<std::string> take_ids(const json::Value& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines)
    out.push_back(line["take_id"].is_null() ? "-" : line["take_id"].get<std::string>());
  return out;
}

TEST(AuditLinesJob, StepsPerLineThenFinished) {
  Page page;
  Recorder recorder;
  auto audited = audit_lines(recorder.request(), page.project.store, page.lines, {});
  ASSERT_TRUE(audited) << audited.error().joined();
  // Three lines give four steps: 0, 1 and 2 of 3 with the running text, then 3 of 3 with its own
  // text.
  EXPECT_EQ(recorder.steps, (std::vector<Step>{{0, 3, "Checking recordings"},
                                               {1, 3, "Checking recordings"},
                                               {2, 3, "Checking recordings"},
                                               {3, 3, "Finished checking recordings"}}));
  EXPECT_EQ(audited->checked, 3u);
  EXPECT_FALSE(audited->cancelled);
  EXPECT_EQ(take_ids(audited->lines), (std::vector<std::string>{"t001", "-", "t002"}));
  // Without all_takes the key is absent, not an empty array.
  EXPECT_FALSE(audited->lines[0].contains("alternates"));
}

struct OptionCase {
  const char* name;
  AuditOptions options;
  std::vector<std::string> listed;
};

TEST(AuditLinesJob, AlternatesAndOnlyIssues) {
  const OptionCase cases[] = {
      {"only issues", {.all_takes = false, .only_issues = true}, {"-"}},
      // The silent alternate gives L3 issues of its own.
      {"all takes, only issues", {.all_takes = true, .only_issues = true}, {"-", "t002"}},
      {"all takes", {.all_takes = true, .only_issues = false}, {"t001", "-", "t002"}},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    Recorder recorder;
    auto audited = audit_lines(recorder.request(), page.project.store, page.lines, c.options);
    ASSERT_TRUE(audited) << audited.error().joined();
    // `checked` counts the lines audited, not those listed: it stays 3 even when only "-" is left.
    EXPECT_EQ(audited->checked, 3u);
    EXPECT_EQ(take_ids(audited->lines), c.listed);
    if (c.options.all_takes) {
      const json::Value& last = audited->lines.back();
      ASSERT_EQ(last["alternates"].size(), 1u);
      EXPECT_EQ(last["alternates"][0]["take_id"], "t001");
      EXPECT_EQ(last["alternates"][0]["issues"], json::Value::array({"near_silence"}));
    }
  }
}

TEST(AuditLinesJob, CancellationStopsTheAudit) {
  Page page;
  Recorder recorder;
  Request request = recorder.request();
  // The flag is set before the job starts, so it stops ahead of the first line and still succeeds,
  // with `cancelled` set and nothing checked.
  request.cancel->store(true);
  auto audited = audit_lines(request, page.project.store, page.lines, {});
  ASSERT_TRUE(audited) << audited.error().joined();
  EXPECT_TRUE(audited->cancelled);
  EXPECT_EQ(audited->checked, 0u);
  EXPECT_TRUE(audited->lines.empty());

  // The server's step fails once the call is cancelled, which ends the job with its error.
  Recorder refusing;
  // Step 0 is accepted and the next one, 1 of 3, is refused.
  refusing.fail_at = 1;
  auto refused = audit_lines(refusing.request(), page.project.store, page.lines, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Request cancelled");
}

}  // namespace
}  // namespace quorvel_cli::jobs
