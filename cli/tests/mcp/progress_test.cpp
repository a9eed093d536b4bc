/*
 * Calls report_progress with a context whose output is a pipe and reads back the JSON lines it
 * wrote. One helper runs every step up to a total and parses the notices, another picks out their
 * progress numbers, and the tests use them to check how notices are thinned out and how the token
 * is echoed. Cancellation and a failing write are tested by direct calls.
 */
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/cli/mcp/progress.hpp"
#include "quorvel/core/json.hpp"
#include "spawn.hpp"

namespace quorvel_cli::mcp {
namespace {

namespace json = quorvel_core::json;

// Runs `report_progress` for every step 0..total and gives the notices written.
std::vector<json::Value> notices(uint64_t total, std::optional<json::Value> token) {
  // Nothing is read until all steps are done, so the notices of one run have to fit in the pipe's
  // buffer.
  testing::Pipe pipe;
  ::fcntl(pipe.read_end(), F_SETFL, O_NONBLOCK);
  Output output;
  output.fd = pipe.write_end();
  Context context;
  context.output = &output;
  context.progress_token = std::move(token);
  for (uint64_t done = 0; done <= total; ++done) {
    const auto reported = report_progress(context, done, total, "Rendering the sequence");
    EXPECT_TRUE(reported) << reported.error().joined();
  }
  std::string bytes;
  char buffer[65536];
  // The write end is still open, so no end of file will come; the loop ends because a non-blocking
  // read of an empty pipe fails.
  for (ssize_t n; (n = ::read(pipe.read_end(), buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(n));
  std::vector<json::Value> out;
  for (size_t at = 0, end; (end = bytes.find('\n', at)) != std::string::npos; at = end + 1)
    out.push_back(*json::parse(bytes.substr(at, end - at)));
  return out;
}

std::vector<uint64_t> steps(const std::vector<json::Value>& sent) {
  std::vector<uint64_t> out;
  for (const json::Value& notice : sent)
    out.push_back(notice["params"]["progress"].get<uint64_t>());
  return out;
}

TEST(ReportProgress, AboutAHundredNoticesAndTheLast) {
  std::vector<uint64_t> expected;
  // For 250 steps every third one is reported, in line with 250 / 100 rounded up. That gives 0, 3,
  // up to 249, and the final 250 is sent although it is off the grid.
  for (uint64_t done = 0; done < 250; done += 3) expected.push_back(done);
  expected.push_back(250);
  EXPECT_EQ(steps(notices(250, json::Value(5))), expected);

  EXPECT_EQ(steps(notices(100, json::Value(5))).size(), 101u);
  EXPECT_EQ(steps(notices(1, json::Value(5))), (std::vector<uint64_t>{0, 1}));
  // The helper still makes one call, for step 0 of 0, and it must succeed without a notice.
  EXPECT_TRUE(notices(0, json::Value(5)).empty());
}

TEST(ReportProgress, NoticeEchoesTheToken) {
  const auto as_number = notices(1, json::Value(5));
  ASSERT_EQ(as_number.size(), 2u);
  EXPECT_EQ(
      json::write(as_number[1]),
      R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progressToken":5,"progress":1,"total":1,"message":"Rendering the sequence"}})");
  const auto as_text = notices(1, json::Value("abc"));
  ASSERT_EQ(as_text.size(), 2u);
  EXPECT_EQ(as_text[0]["params"]["progressToken"], "abc");
  EXPECT_TRUE(notices(10, std::nullopt).empty());
}

TEST(ReportProgress, CancelledRequestStopsWithOrWithoutToken) {
  for (const bool with_token : {true, false}) {
    // No output is set, which works because neither call gets as far as writing: the first has a
    // total of zero and the second is already cancelled.
    Context context;
    if (with_token) context.progress_token = json::Value(1);
    EXPECT_TRUE(report_progress(context, 0, 0, "x"));
    context.cancel->store(true);
    const auto stopped = report_progress(context, 0, 10, "x");
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().joined(), "Request cancelled");
  }
}

TEST(ReportProgress, WriteFailureIsReturned) {
  testing::Pipe pipe;
  // With no reader left the write fails. SIGPIPE has to be ignored, or the signal would end the
  // test process before an error could be returned.
  pipe.close_read();
  ::signal(SIGPIPE, SIG_IGN);
  Output output;
  output.fd = pipe.write_end();
  Context context;
  context.output = &output;
  context.progress_token = json::Value(1);
  // Step 1 of 1 is the last, so a notice is due and the write is really tried.
  const auto reported = report_progress(context, 1, 1, "x");
  ASSERT_FALSE(reported);
  EXPECT_TRUE(reported.error().io);
}

}  // namespace
}  // namespace quorvel_cli::mcp
