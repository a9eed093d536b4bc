#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "live_server.hpp"
#include "writing_fixture.hpp"

namespace quorvel_cli::mcp {
namespace {

using namespace testing;

// The tool's add-line run once for each of `saved`, adding B0, B1, ...; each run's success is
// written to its place in `saved`.
std::jthread tool_adding(const WritingProject& project, std::vector<bool>& saved) {
  return std::jthread([&project, &saved] {
    for (size_t i = 0; i < saved.size(); ++i) {
      const Ran ran = run_tool({"--project", project.path(), "add-line", "--id",
                                "B" + std::to_string(i), "--text", "From the tool."});
      saved[i] = ran.code == 0;
    }
  });
}

// The agent server and the tool's own add-line write one project at the same time. Each save is
// refused when the other saved after it read, so some calls fail; every one reported as done
// must still be in the project at the end.
TEST(WritingRace, NoReportedSuccessIsLost) {
  WritingProject project;
  // The agent's calls are quicker than starting the tool, so it makes more of them.
  constexpr int kTool = 40;
  constexpr int kAgent = 160;

  std::vector<bool> tool_saved(kTool, false);
  std::jthread tool = tool_adding(project, tool_saved);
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

// The agent works as its instructions say: each change carries the revision it last read, and a
// refused change is read again and retried. Every change reported as done is kept, and none is
// applied over a project it did not see.
TEST(WritingRace, GuardedChangesRetriedUntilTheyLand) {
  WritingProject project;
  constexpr int kTool = 20;
  constexpr int kAgent = 30;
  std::vector<bool> tool_saved(kTool, false);
  std::jthread tool = tool_adding(project, tool_saved);

  LiveServer server(project.path());
  int64_t request = 0;
  // The reply to one request (progress notices are not asked for).
  const auto reply_to = [&](const Value& message) {
    server.send(message);
    auto reply = server.next();
    EXPECT_TRUE(reply);
    return reply ? *reply : Value();
  };
  std::string revision =
      tool_result(reply_to(tool_call(++request, "project_status"))).at("revision");
  int retries = 0;
  for (int i = 0; i < kAgent; ++i) {
    for (;;) {
      const Value reply = reply_to(
          tool_call(++request, "add_lines",
                    {{"lines", {{{"id", "A" + std::to_string(i)}, {"text", "From the agent."}}}},
                     {"if_revision", revision}}));
      const Value& result = reply.at("result");
      if (!result.at("isError").get<bool>()) {
        revision = result.at("structuredContent").at("revision");
        break;
      }
      ++retries;
      ASSERT_LT(retries, 1000);
      revision = tool_result(reply_to(tool_call(++request, "project_status"))).at("revision");
    }
  }
  tool.join();
  server.finish();

  const core::Project now = project.opened();
  for (int i = 0; i < kAgent; ++i) EXPECT_TRUE(now.line("A" + std::to_string(i))) << i;
  for (int i = 0; i < kTool; ++i)
    EXPECT_EQ(static_cast<bool>(now.line("B" + std::to_string(i))),
              static_cast<bool>(tool_saved[i]))
        << i;
}

}  // namespace
}  // namespace quorvel_cli::mcp
