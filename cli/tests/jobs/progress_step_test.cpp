/*
 * Checks `step`, which reports progress and can refuse to finish a job when the project was saved
 * by someone else meanwhile, and the progress callbacks of the export jobs. Each case opens a
 * store, may commit through a second one, and then takes a single step out of 4.
 */
#include <string>

#include <gtest/gtest.h>

#include "job_support.hpp"
#include "quorvel/cli/jobs.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_cli::jobs {
namespace {

using namespace quorvel_core::test_support;
using testing::Recorder;
using testing::Step;

// A refusal needs all of `guard`, `revision` and `changed`, and a `done` that has reached the
// total of 4; 5 counts as the end too.
struct GuardCase {
  const char* name;
  bool guard;
  bool revision;  // the call gave `if_revision`
  bool changed;   // another program saved meanwhile
  uint64_t done;
  bool ok;
};

TEST(JobStep, ReportsAndRefusesToFinishOverAChangedProject) {
  const GuardCase cases[] = {
      {"last step, changed", true, true, true, 4, false},
      {"last step, unchanged", true, true, false, 4, true},
      {"earlier step, changed", true, true, true, 3, true},
      {"past the last step, changed", true, true, true, 5, false},
      {"no revision given", true, false, true, 4, true},
      {"job without the check", false, true, true, 4, true},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    Demo demo;
    demo.save();
    auto store = quorvel_core::Store::open(demo.root());
    ASSERT_TRUE(store);
    if (c.changed) {
      // The second store commits after `store` was opened, so the file on disk no longer matches
      // what `store` read.
      auto other = quorvel_core::Store::open(demo.root());
      other->project.name = "Renamed";
      ASSERT_TRUE(other->commit());
    }
    Recorder recorder;
    Request request = recorder.request();
    // The value is no real revision, yet the unchanged case passes: giving one turns the check on,
    // and its text is not compared here.
    if (c.revision) request.if_revision = "abc";
    const auto stepped = step(request, *store, kSequenceProgress, c.done, 4, c.guard);
    EXPECT_EQ(static_cast<bool>(stepped), c.ok);
    if (!c.ok) {
      EXPECT_EQ(stepped.error().text(), kProjectChangedMessage);
    }
    // The step is reported in the refused cases as well.
    EXPECT_EQ(recorder.steps, (std::vector<Step>{{c.done, 4, kSequenceProgress}}));
  }
}

TEST(JobStep, ExportJobsReportTheirOwnTexts) {
  Demo demo;
  demo.save();
  auto store = quorvel_core::Store::open(demo.root());
  ASSERT_TRUE(store);
  Recorder recorder;
  const Request request = recorder.request();
  ASSERT_TRUE(audio_export_progress(request, *store)(0, 2));
  ASSERT_TRUE(sequence_progress(request, *store)(1, 2));
  ASSERT_TRUE(episode_mix_progress(request, *store)(2, 2));
  EXPECT_EQ(recorder.steps, (std::vector<Step>{{0, 2, "Preparing audio files"},
                                               {1, 2, "Rendering the sequence"},
                                               {2, 2, "Preparing the mix and transcript"}}));

  // Three steps are already recorded, so the next one is number 3 and fails.
  recorder.fail_at = 3;
  const auto refused = sequence_progress(request, *store)(0, 2);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Request cancelled");
}

}  // namespace
}  // namespace quorvel_cli::jobs
