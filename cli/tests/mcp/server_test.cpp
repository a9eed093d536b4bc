/*
 * Starts the command line tool as a child process, feeds raw bytes to its standard input and
 * checks exit code, replies and error text. Requests and most expected replies are spelled out as
 * strings, so comparisons also fix member order and spacing. Each serve call saves a demo project
 * of its own, so no run sees what another left behind.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/cli/mcp/server.hpp"
#include "spawn.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_cli::mcp {
namespace {

using namespace quorvel_core::test_support;
using testing::Ran;

// Both id and params are pasted in as raw JSON, so a string id must bring its own quotes: "3"
// gives a number, "\"two\"" gives a string. Empty params leave the member out.
std::string request(const std::string& id, const std::string& method,
                    const std::string& params = "") {
  std::string out = R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":")" + method + '"';
  if (!params.empty()) out += R"(,"params":)" + params;
  return out + "}";
}

std::string error_reply(const std::string& id, int code, const std::string& message) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"error":{"code":)" + std::to_string(code) +
         R"(,"message":")" + message + "\"}}";
}

std::string ping_reply(const std::string& id) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})";
}

// Runs `quorvel --project <demo> mcp` over pipes with the given input bytes.
Ran serve(const std::string& input, std::vector<std::string> extra = {},
          bool close_output = false) {
  // The demo must be saved before the tool starts, since the child process reads it from disk, and
  // must stay in scope until run_tool returns.
  Demo demo;
  demo.save();
  std::vector<std::string> args{"--project", demo.path(), "mcp"};
  args.insert(args.end(), extra.begin(), extra.end());
  return testing::run_tool(args, input, {}, close_output);
}

std::string lines(const std::vector<std::string>& each) {
  std::string out;
  for (const std::string& line : each) out += line + "\n";
  return out;
}

TEST(Server, EmptyInputEndsWithSuccessAndNoOutput) {
  const Ran ran = serve("");
  EXPECT_EQ(ran.code, 0);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "");
}

TEST(Server, AnswersEachRequestLineInOrder) {
  // Fifteen lines go in and ten replies come out: the two blank lines and the three notifications,
  // which carry no id, get no answer.
  const std::string input = lines({
      request("1", "initialize", R"({"protocolVersion":"1999-01-01"})"),
      request("\"two\"", "initialize", R"({"protocolVersion":"2024-11-05"})"),
      request("3", "ping"),
      "   ",
      "",
      "[1,2]",
      R"([{"jsonrpc":"2.0","id":4,"method":"ping"}])",
      "{\"jsonrpc\":",
      request("5", "resources/subscribe"),
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":99}})",
      R"({"jsonrpc":"2.0","method":"notifications/cancelled"})",
      request("6", "tools/list"),
      request("7", "tools/call", R"({"name":"no_such_tool","arguments":{}})"),
      request("8", "ping", R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2025-01-01"}})"),
  });
  const Ran ran = serve(input);
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  const std::string capabilities = R"("capabilities":{"tools":{},"resources":{},"prompts":{}})";
  const std::string info = R"("serverInfo":{"name":"quorvel","title":"Quorvel","version":"0.1.0"})";
  const std::string text = ran.out;
  std::vector<std::string> got;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    got.push_back(text.substr(at, end - at));
  ASSERT_EQ(got.size(), 10u) << text;
  // An unknown requested version is answered with 2025-11-25, not refused; a known one, as in the
  // second request, is echoed back.
  EXPECT_TRUE(
      got[0].starts_with(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-11-25",)" +
                         capabilities + "," + info + R"(,"instructions":"This server)"))
      << got[0];
  EXPECT_TRUE(got[1].starts_with(
      R"({"jsonrpc":"2.0","id":"two","result":{"protocolVersion":"2024-11-05",)"))
      << got[1];
  EXPECT_EQ(got[2], ping_reply("3"));
  EXPECT_EQ(got[3], error_reply("null", -32600, "Invalid request"));
  // Batches are not taken.
  EXPECT_EQ(got[4], error_reply("null", -32600, "Invalid request"));
  // Broken JSON gives -32700, while well-formed JSON that is no request object gives -32600.
  // Neither has a usable id, hence null.
  EXPECT_EQ(got[5], error_reply("null", -32700, "Parse error"));
  EXPECT_EQ(got[6], error_reply("5", -32601, "Method not found"));
  EXPECT_TRUE(
      got[7].starts_with(R"({"jsonrpc":"2.0","id":6,"result":{"tools":[{"name":"project_status",)"))
      << got[7];
  // An unknown tool is a protocol error, not a tool result with isError set.
  EXPECT_EQ(got[8], error_reply("7", -32602, "Unknown or disabled tool"));
  // A version named in a request's own _meta is not negotiated as in initialize: the request fails
  // and lists what is supported.
  EXPECT_EQ(
      got[9],
      R"({"jsonrpc":"2.0","id":8,"error":{"code":-32022,"message":"Unsupported protocol version","data":{"supported":["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"],"requested":"2025-01-01"}}})");
}

TEST(Server, LineEndings) {
  // A carriage return stays in the line, where JSON reads it as space; a last line needs no
  // line feed.
  const Ran ran = serve(request("1", "ping") + "\r\n" + request("2", "ping"));
  EXPECT_EQ(ran.code, 0);
  EXPECT_EQ(ran.out, lines({ping_reply("1"), ping_reply("2")}));
}

TEST(Server, InvalidUtf8EndsReadingAfterQueuedRequests) {
  // The bytes ff and fe never occur in UTF-8. That line gets no reply and the ping after it is
  // never answered, yet the exit code stays 0.
  const Ran ran = serve(lines({request("1", "ping"), "\"\xff\xfe\"", request("2", "ping")}));
  EXPECT_EQ(ran.code, 0);
  EXPECT_EQ(ran.out, lines({ping_reply("1")}));
}

TEST(Server, OverlongLineIsRefusedAndReadingGoesOn) {
  std::string input = request("1", "ping") + "\n";
  // Four bytes over the limit, counting brackets and quotes. The line is valid JSON, so only its
  // length can cause the parse error.
  input += "[\"" + std::string(max_line_bytes, 'a') + "\"]\n";
  input += request("2", "ping") + "\n";
  const Ran ran = serve(input);
  EXPECT_EQ(ran.code, 0);
  EXPECT_EQ(ran.out,
            lines({ping_reply("1"), error_reply("null", -32700, "Parse error"), ping_reply("2")}));
  EXPECT_NE(ran.err.find("longer than"), std::string::npos);
}

TEST(Server, ReadOnlyConnectionsOfferFewerPrompts) {
  const std::string input = lines({request("1", "prompts/list")});
  const Ran writable = serve(input);
  const Ran read_only = serve(input, {"--read-only"});
  EXPECT_NE(writable.out.find("fill_missing"), std::string::npos);
  EXPECT_EQ(read_only.out.find("fill_missing"), std::string::npos);
  // Shows that the read-only list still has entries, so the missing prompt above is not just an
  // empty reply.
  EXPECT_NE(read_only.out.find("audit_takes"), std::string::npos);
}

TEST(Server, ProjectThatCannotBeOpenedWritesNothing) {
  TempFolder empty;
  const Ran ran = testing::run_tool({"--project", (empty.path() / "none").string(), "mcp"},
                                    lines({request("1", "ping")}));
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_TRUE(ran.err.starts_with("Quorvel MCP error: Cannot open ")) << ran.err;
}

TEST(Server, ClosedOutputEndsTheServerWithAnError) {
  // The last argument closes the output, so the replies have nowhere to go.
  const Ran ran = serve(lines({request("1", "ping"), request("2", "ping")}), {}, true);
  EXPECT_EQ(ran.code, 1);
  EXPECT_TRUE(ran.err.starts_with("Quorvel MCP error: ")) << ran.err;
}

}  // namespace
}  // namespace quorvel_cli::mcp
