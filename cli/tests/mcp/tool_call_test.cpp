/*
 * Checks the tool catalogue, tool calls and resources as a client sees them. Most tests save a
 * demo project, send JSON-RPC messages through `ask` or `converse`, and compare the replies with
 * the two name lists below or with the project file's bytes. Replies are picked by position, so
 * each test that sends several messages first asserts how many came back. One test skips the
 * session and calls `call_tool` itself, to reach an error for a name outside the catalogue.
 */
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/cli/mcp/tools.hpp"
#include "quorvel/core/hash.hpp"
#include "session.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_cli::mcp {
namespace {

using namespace quorvel_core::test_support;
using testing::ask;
using testing::converse;
using testing::rpc;
using testing::tool_call;
using testing::tool_error;
using testing::tool_result;
using testing::Value;

// Order counts as well as content: the catalogue test compares the whole vector, then picks tools
// by index. A tool inserted before `move_line` also shifts the positions 3 and 12 used there.
const std::vector<std::string> all_tools = {
    "project_status", "validate_project", "list_lines",     "find_audio",      "get_line",
    "get_transcript", "audit_audio",      "listen",         "listen_sequence", "add_lines",
    "update_line",    "update_lines",     "move_line",      "import_script",   "import_audio",
    "manage_take",    "transcribe",       "set_transcript", "correct_word",    "edit_audio",
    "list_voices",    "generate_speech",  "plan_export",    "export_audio",    "rename_line",
    "set_voice",      "export_sequence",  "get_episode",    "listen_episode",  "save_episode",
    "import_episode", "export_episode",   "export_script"};

// What a `--read-only` connection lists, in the same relative order as `all_tools`. `list_voices`
// is left out on purpose: its hint says read-only, yet such a connection refuses it.
const std::vector<std::string> read_only_tools = {
    "project_status",  "validate_project", "list_lines",  "find_audio",
    "get_line",        "get_transcript",   "audit_audio", "listen",
    "listen_sequence", "plan_export",      "get_episode", "listen_episode"};

// Keeps the order of the reply, so comparing the result with a name list also checks the sequence.
std::vector<std::string> names(const Value& tools) {
  std::vector<std::string> out;
  for (const Value& tool : tools) out.push_back(tool.at("name").get<std::string>());
  return out;
}

// Saving in the constructor puts the project on disk before a test hands `path()` to a session or
// hashes `bytes()`.
struct Demo15 : Demo {
  Demo15() { save(); }
};

TEST(Catalogue, ListsEveryToolInOrderWithHintsAndRevisionArgument) {
  Demo15 demo;
  const Value tools = ask(demo.path(), rpc(1, "tools/list")).at("result").at("tools");
  ASSERT_EQ(names(tools), all_tools);
  for (const Value& tool : tools) {
    const std::string name = tool.at("name").get<std::string>();
    SCOPED_TRACE(name);
    const bool read = tool.at("annotations").at("readOnlyHint").get<bool>();
    // These two tools are the ones hinted as reaching beyond the project.
    const bool world = name == "list_voices" || name == "generate_speech";
    // The hint must agree with membership in `read_only_tools`, with `list_voices` as the one
    // exception. `!=` binds tighter than `||`, so the expected value reads as "in the list, or
    // list_voices".
    EXPECT_EQ(read, std::find(read_only_tools.begin(), read_only_tools.end(), name) !=
                            read_only_tools.end() ||
                        name == "list_voices");
    // Three hints follow from `read` and only `openWorldHint` is separate. For `generate_speech`
    // this gives false, true, false, true. Comparing whole objects also catches a hint that is
    // missing or extra.
    const Value expected_hints = {{"readOnlyHint", read},
                                  {"destructiveHint", !read},
                                  {"idempotentHint", read},
                                  {"openWorldHint", world}};
    EXPECT_EQ(tool.at("annotations"), expected_hints);
    const Value& schema = tool.at("inputSchema");
    EXPECT_EQ(schema.at("type"), "object");
    EXPECT_EQ(schema.at("additionalProperties"), false);
    const Value& properties = schema.at("properties");
    // Tools that can change something take the revision guard; tools hinted as read-only must not
    // advertise it, `list_voices` included.
    EXPECT_EQ(properties.contains("if_revision"), !read);
    if (!read) {
      // The guard comes last in iteration order, after the tool's own arguments.
      EXPECT_EQ(std::prev(properties.end()).key(), "if_revision");
    }
    // With `additionalProperties` false, a required name that is not declared would make the tool
    // impossible to call: leaving it out and passing it would both be refused.
    for (const Value& required : schema.at("required"))
      EXPECT_TRUE(properties.contains(required.get<std::string>())) << required;
    EXPECT_EQ(tool.at("description").get<std::string>().find("Mac"), std::string::npos);
  }
  // Index 3 is `find_audio` and index 12 is `move_line`; the order assertion at the top of this
  // test makes these positions reliable.
  EXPECT_EQ(tools.at(3).at("inputSchema").at("required"), Value::array({"phrase"}));
  EXPECT_EQ(tools.at(12).at("inputSchema").at("required"),
            Value::array({"id", "target", "placement"}));
}

TEST(Catalogue, ReadOnlyConnectionsListTwelveTools) {
  Demo15 demo;
  // The second call would change the project and the third only carries a read-only hint. Both
  // must be refused, which shows that the connection filters calls as well as the listing.
  const std::vector<Value> replies =
      converse(demo.path(),
               {rpc(1, "tools/list"), tool_call(2, "add_lines", {{"lines", {}}}),
                tool_call(3, "list_voices", {{"provider", "apple"}})},
               {"--read-only"});
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(names(replies[0].at("result").at("tools")), read_only_tools);
  // The refusal is a protocol-level `error`, not a tool result marked as failed, and does not tell
  // an unknown name from a disabled one.
  for (int i : {1, 2})
    EXPECT_EQ(replies[i].at("error").at("message"), "Unknown or disabled tool") << replies[i];
}

TEST(ToolCall, ResultsCarryTheRevisionOfProjectJsonOnDisk) {
  Demo15 demo;
  const Value status = tool_result(ask(demo.path(), tool_call(1, "project_status")));
  // The revision is the hash of the project file's exact bytes, so any saved change to the file
  // gives a new one.
  const std::string revision = quorvel_core::hash(demo.bytes());
  EXPECT_EQ(status.at("revision"), revision);
  EXPECT_EQ(std::prev(status.end()).key(), "revision");
  EXPECT_EQ(status.at("read_only"), false);
  EXPECT_TRUE(status.contains("elevenlabs_status"));

  const Value read_only =
      tool_result(ask(demo.path(), tool_call(1, "project_status"), {"--read-only"}));
  EXPECT_EQ(read_only.at("read_only"), true);
  EXPECT_FALSE(read_only.contains("elevenlabs_status"));
  // Opening the project read-only must give the same revision as a normal connection, since the
  // file has not changed between the two calls.
  EXPECT_EQ(read_only.at("revision"), revision);
}

TEST(ToolCall, StaleRevisionIsRefusedAndNothingIsWritten) {
  Demo15 demo;
  const std::string before = demo.bytes();
  const std::string current = quorvel_core::hash(before);
  // A new ID with ordinary text, so that the revision is what the calls are refused for.
  const Value lines = Value::array({{{"id", "N1"}, {"text", "New line."}}});
  // One revision is a character too long, one lacks its first character and one is unrelated. The
  // first two would slip through a comparison that looked only at a prefix or suffix.
  const std::vector<Value> replies =
      converse(demo.path(),
               {tool_call(1, "add_lines", {{"lines", lines}, {"if_revision", current + "0"}}),
                tool_call(2, "add_lines", {{"lines", lines}, {"if_revision", current.substr(1)}}),
                tool_call(3, "add_lines", {{"lines", lines}, {"if_revision", "abc"}})});
  ASSERT_EQ(replies.size(), 3u);
  for (const Value& reply : replies)
    EXPECT_EQ(tool_error(reply), "The project changed. Read it again and review the new plan.");
  // Comparing bytes rather than lines also catches a refused call that rewrites the file with
  // equal content in another form.
  EXPECT_EQ(demo.bytes(), before);
}

TEST(ToolCall, NamesWithoutAnOperationFailNamingThem) {
  Demo15 demo;
  Context context;
  context.project = demo.root();
  auto outcome = call_tool(context, "no_such_tool", Value::object());
  ASSERT_FALSE(outcome);
  // `joined()` adds the detail, here the requested name, to the message; `text()` alone would give
  // "Unknown operation".
  EXPECT_EQ(outcome.error().joined(), "Unknown operation: no_such_tool");
}

TEST(Resources, EveryOfferedResourceReads) {
  Demo15 demo;
  const std::vector<Value> replies =
      converse(demo.path(),
               {rpc(1, "resources/list"), rpc(2, "resources/read", {{"uri", "quorvel://project"}}),
                rpc(3, "resources/read", {{"uri", "quorvel://script"}}),
                rpc(4, "resources/read", {{"uri", "quorvel://audit"}}),
                rpc(5, "resources/read", {{"uri", "quorvel://line/L1"}}),
                rpc(6, "resources/read", {{"uri", "quorvel://line/NOPE"}}),
                rpc(7, "resources/read", {{"uri", "quorvel://line/"}}),
                rpc(8, "resources/read", {{"uri", "quorvel://other"}})});
  ASSERT_EQ(replies.size(), 8u);
  // Three entries are listed although four URIs are read below, so a readable line need not have
  // an entry of its own.
  EXPECT_EQ(replies[0].at("result").at("resources").size(), 3u);
  std::vector<Value> read;
  // Requests 2 to 5 sit at indexes 1 to 4 and land in `read` one lower: the project is `read[0]`
  // and line L1 is `read[3]`.
  for (int i = 1; i <= 4; ++i) {
    const Value& contents = replies[i].at("result").at("contents");
    ASSERT_EQ(contents.size(), 1u) << replies[i];
    EXPECT_EQ(contents[0].at("mimeType"), "application/json");
    // The payload is JSON carried inside a text field, so it needs a second parse after the
    // reply's own.
    auto parsed = quorvel_core::json::parse(contents[0].at("text").get<std::string>());
    ASSERT_TRUE(parsed);
    read.push_back(*parsed);
  }
  EXPECT_EQ(read[0].at("project_name"), "Demo");
  // The script leaves out nothing but podcast tracks: archived lines are part of it.
  ASSERT_EQ(read[1].at("lines").size(), 3u);
  EXPECT_EQ(read[1].at("lines")[0].at("id"), "L1");
  // The audit counts two lines where the script above holds three.
  EXPECT_EQ(read[2].at("total"), 2);
  EXPECT_EQ(read[3].at("line").at("id"), "L1");
  EXPECT_EQ(read[3].at("line").at("takes").size(), 1u);
  // Takes an index into `replies`, one less than the request ID: `error(5)` is the answer to
  // request 6, for line NOPE.
  const auto error = [&](int i) { return replies[i].at("error"); };
  EXPECT_EQ(error(5), Value({{"code", -32002}, {"message", "Unknown line NOPE"}}));
  // A line URI with nothing after the slash fails as a missing ID, not as an unknown line with an
  // empty name.
  EXPECT_EQ(error(6), Value({{"code", -32002}, {"message", "Provide id"}}));
  EXPECT_EQ(error(7), Value({{"code", -32002}, {"message", "Resource not found"}}));
}

}  // namespace
}  // namespace quorvel_cli::mcp
