#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "writing_fixture.hpp"

namespace quorvel_cli::mcp {
namespace {

using namespace testing;

// The agent server and the tool's own add-line write one project at the same time. Each save is
// refused when the other saved after it read, so some calls fail; every one reported as done
// must still be in the project at the end.
TEST(WritingRace, NoReportedSuccessIsLost) {
  WritingProject project;
  // The agent's calls are quicker than starting the tool, so it makes more of them.
  constexpr int kTool = 40;
  constexpr int kAgent = 160;

  std::vector<bool> tool_saved(kTool, false);
  std::thread tool([&] {
    for (int i = 0; i < kTool; ++i) {
      const Ran ran = run_tool({"--project", project.path(), "add-line", "--id",
                                "B" + std::to_string(i), "--text", "From the tool."});
      tool_saved[static_cast<size_t>(i)] = ran.code == 0;
    }
  });
  std::vector<Value> messages;
  for (int i = 0; i < kAgent; ++i)
    messages.push_back(
        tool_call(i, "add_lines",
                  {{"lines", {{{"id", "A" + std::to_string(i)}, {"text", "From the agent."}}}}}));
  const std::vector<Value> replies = project.calls(messages);
  tool.join();

  ASSERT_EQ(replies.size(), static_cast<size_t>(kAgent));
  const core::Project now = project.opened();
  int agent_saves = 0, tool_saves = 0;
  for (const Value& reply : replies) {
    const int id = reply.at("id").get<int>();
    const std::string line = "A" + std::to_string(id);
    if (reply.at("result").at("isError").get<bool>()) {
      EXPECT_FALSE(now.line(line)) << line << " was refused but saved";
      continue;
    }
    ++agent_saves;
    EXPECT_TRUE(now.line(line)) << line << " was reported saved";
  }
  for (int i = 0; i < kTool; ++i) {
    const std::string line = "B" + std::to_string(i);
    EXPECT_EQ(static_cast<bool>(now.line(line)), static_cast<bool>(tool_saved[i])) << line;
    tool_saves += tool_saved[i] ? 1 : 0;
  }
  // Both writers got work done.
  EXPECT_GT(agent_saves, 0);
  EXPECT_GT(tool_saves, 0);
  EXPECT_EQ(now.lines.size(), 6u + static_cast<size_t>(agent_saves + tool_saves));
}

}  // namespace
}  // namespace quorvel_cli::mcp
