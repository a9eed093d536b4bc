// Line edits through the built tool: acknowledging a changed script, and writers racing for the
// project file.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "json_match.hpp"
#include "quorvel/core/hash.hpp"
#include "spawn.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_cli::testing {
namespace {

namespace core = quorvel_core;
using namespace quorvel_core::test_support;

// L1's script changed after its take was recorded, which demoted it from approved.
struct Changed : Demo {
  Changed() {
    core::Line& first = project.lines[0];
    first.text = "Welcome back to the studio.";
    first.status = "needs_rerecord";
    save();
  }
};

TEST(LineEdit, AcknowledgeKeepsTheActiveTakeForTheChangedText) {
  Changed demo;
  const Ran ran =
      run_tool({"--project", demo.path(), "--json", "edit-line", "L1", "--acknowledge"});
  ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
  EXPECT_TRUE(holds(parsed(ran.out), {{"line", {{"script_changed", false}}}})) << ran.out;
  const core::Project saved = demo.reopened();
  const core::Line& line = saved.lines.at(0);
  ASSERT_NE(line.active(), nullptr);
  EXPECT_EQ(line.active()->text_sha256, core::hash("Welcome back to the studio."));
  EXPECT_FALSE(line.changed());
  EXPECT_EQ(line.status, "needs_rerecord");

  // New text acknowledged in the same edit: the take fits it, and an approval stays.
  ASSERT_EQ(run_tool({"--project", demo.path(), "edit-line", "L1", "--status", "approved"}).code,
            0);
  const Ran both = run_tool({"--project", demo.path(), "--json", "edit-line", "L1", "--text",
                             "Welcome, all.", "--acknowledge"});
  ASSERT_EQ(both.code, 0) << both.out << both.err;
  EXPECT_TRUE(
      holds(parsed(both.out), {{"line", {{"status", "approved"}, {"script_changed", false}}}}))
      << both.out;
  const core::Project after = demo.reopened();
  ASSERT_NE(after.lines.at(0).active(), nullptr);
  EXPECT_EQ(after.lines.at(0).active()->text_sha256, core::hash("Welcome, all."));

  // Nothing to acknowledge without a take, and nothing is saved.
  const std::string before = demo.bytes();
  const Ran none = run_tool(
      {"--project", demo.path(), "--json", "edit-line", "L2", "--text", "Hi.", "--acknowledge"});
  EXPECT_EQ(none.code, 3) << none.out;
  EXPECT_EQ(parsed(none.out)["error"], "No take selected");
  EXPECT_EQ(demo.bytes(), before);
}

// Four loops of add-line at once: each call that lost the race tries again, so every call lands
// and every line it reported is in the project.
TEST(LineEdit, ParallelWritersRetryUntilTheirChangeLands) {
  Demo demo;
  demo.save();
  constexpr int kLoops = 4;
  constexpr int kCalls = 15;
  std::vector<std::vector<Ran>> runs(kLoops);
  {
    std::vector<std::jthread> loops;
    for (int loop = 0; loop < kLoops; ++loop) {
      loops.emplace_back([&demo, &runs, loop] {
        for (int i = 0; i < kCalls; ++i)
          runs[loop].push_back(run_tool({"--project", demo.path(), "add-line", "--id",
                                         "P" + std::to_string(loop) + "_" + std::to_string(i),
                                         "--text", "In parallel."}));
      });
    }
  }
  const core::Project now = demo.reopened();
  for (int loop = 0; loop < kLoops; ++loop) {
    for (int i = 0; i < kCalls; ++i) {
      const std::string id = "P" + std::to_string(loop) + "_" + std::to_string(i);
      const Ran& ran = runs[loop][i];
      EXPECT_EQ(ran.code, 0) << id << ": " << ran.err;
      EXPECT_EQ(static_cast<bool>(now.line(id)), ran.code == 0) << id;
    }
  }
  EXPECT_EQ(now.lines.size(), 3u + kLoops * kCalls);
}

}  // namespace
}  // namespace quorvel_cli::testing
