/*
 * Checks the request that job_request builds from a tool call's context and arguments. One test
 * sends a progress report through a pipe, compares the exact line written, then sets the context's
 * cancel flag and expects the next report to fail.
 */
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "quorvel/cli/mcp/job_request.hpp"

namespace quorvel_cli::mcp {
namespace {

TEST(JobRequest, SendsNoticesAndStopsWhenCancelled) {
  int fds[2];
  // Non-blocking, so a notice that was never written makes the read fail at once instead of
  // hanging the test.
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  Output output;
  output.fd = fds[1];
  Context context;
  context.output = &output;
  context.progress_token = quorvel_core::json::Value("tok");

  quorvel_core::json::Value arguments = quorvel_core::json::Value::object();
  arguments["if_revision"] = "0123";
  const jobs::Request request = job_request(context, arguments);
  EXPECT_EQ(request.if_revision, "0123");
  // Both must be the same flag, because it is set through the context below.
  EXPECT_EQ(request.cancel, context.cancel);
  ASSERT_TRUE(request.report(1, 1, jobs::kHostSplitProgress));
  char buffer[4096];
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)),
            R"({"jsonrpc":"2.0","method":"notifications/progress","params":)"
            R"({"progressToken":"tok","progress":1,"total":1,"message":"Separating host tracks"}})"
            "\n");

  context.cancel->store(true);
  const auto cancelled = request.report(0, 1, jobs::kHostSplitProgress);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().text(), "Request cancelled");
  ::close(fds[0]);
  ::close(fds[1]);

  quorvel_core::json::Value not_text = quorvel_core::json::Value::object();
  not_text["if_revision"] = 5;
  // A revision that is not text is dropped, not converted.
  EXPECT_FALSE(job_request(context, not_text).if_revision);
}

}  // namespace
}  // namespace quorvel_cli::mcp
