/*
 * Checks how audio tools react when Context::cancel becomes true, either during a call or before
 * it. For the first, a pipe takes the tool's output: a thread reads the progress notices and sets
 * the flag at the first full line while call_tool runs on the test's thread. The audit and the
 * search return a result marked cancelled, whereas the listening sequence fails.
 */
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "quorvel/cli/mcp/tools.hpp"
#include "reading_fixture.hpp"

namespace quorvel_cli::mcp {
namespace {

using testing::ReadingProject;
using Value = quorvel_core::json::Value;

// The client cancels as soon as the first progress notice reaches it.
struct CancellingClient {
  Context context;
  Output output;
  int fds[2] = {-1, -1};
  std::thread reader;

  explicit CancellingClient(const ReadingProject& project) {
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    output.fd = fds[1];
    context.project = project.root();
    context.output = &output;
    context.progress_token = Value(1);
    reader = std::thread([this] {
      char c;
      bool seen = false;
      // Reading goes on after the flag is set, so the pipe cannot fill up and block the tool.
      while (::read(fds[0], &c, 1) == 1)
        if (c == '\n' && !seen) {
          seen = true;
          context.cancel->store(true);
        }
    });
  }
  // Closing the write end gives the reader its end of file; joining before that would wait
  // forever.
  ~CancellingClient() {
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
  }
};

TEST(ReadingCancel, CancelledAuditEndsEarlyWithWhatItChecked) {
  ReadingProject project;
  CancellingClient client(project);
  // The 40-second take comes first, so the cancellation arrives while it is measured.
  const Value arguments = {{"ids", Value::array({"L2", "L1", "L3", "L4"})}};
  auto audited = call_tool(client.context, "audit_audio", arguments);
  ASSERT_TRUE(audited) << audited.error().joined();
  EXPECT_EQ(audited->result.at("cancelled"), true);
  // Only a bound, as the moment of cancellation varies between runs.
  EXPECT_LT(audited->result.at("checked").get<uint64_t>(), 4u);
  EXPECT_EQ(audited->result.at("total"), 4);
}

TEST(ReadingCancel, CancelledSearchAndSequence) {
  ReadingProject project;
  Context context;
  context.project = project.root();
  context.cancel->store(true);
  auto found = call_tool(context, "find_audio", {{"phrase", "hello"}});
  ASSERT_TRUE(found) << found.error().joined();
  EXPECT_EQ(found->result.at("cancelled"), true);
  EXPECT_EQ(found->result.at("matches"), Value::array());
  auto heard = call_tool(context, "listen_sequence", Value::object());
  ASSERT_FALSE(heard);
  EXPECT_EQ(heard.error().text(), "Listening cancelled");
}

}  // namespace
}  // namespace quorvel_cli::mcp
