/*
 * Covers the borders of the reading tools: cancellation during and before a call, a take without
 * samples, and the listing of voices. The cancelling client ties a pipe, a reader thread and the
 * shared cancel flag together, so that the tool's own progress output triggers the cancellation.
 * The tests run call_tool directly on a fixture project, one of them after adding a line to it,
 * and inspect the result or the error text.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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
      // The loop runs to end of file and not just to the first newline, which keeps the pipe
      // drained while the tool writes further notices.
      while (::read(fds[0], &c, 1) == 1)
        if (c == '\n' && !seen) {
          seen = true;
          context.cancel->store(true);
        }
    });
  }
  // The order matters: the reader stops at end of file, so the write end is closed before the
  // join, and the read end stays open until the thread has finished.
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
  // Unlike the search, which reports the cancellation inside a successful result, the sequence
  // returns an error.
  auto heard = call_tool(context, "listen_sequence", Value::object());
  ASSERT_FALSE(heard);
  EXPECT_EQ(heard.error().text(), "Listening cancelled");
}

}  // namespace
}  // namespace quorvel_cli::mcp

namespace quorvel_cli::mcp {
namespace {

TEST(ReadingEdges, EmptyTakeIsReportedWithoutEndingTheAudit) {
  ReadingProject project;
  {
    auto store = quorvel_core::Store::open(project.root());
    ASSERT_TRUE(store);
    quorvel_core::Line line;
    line.id = "L5";
    line.text = "Silent take.";
    // The copy brings a valid format and the id t001 that select needs below. It also keeps the
    // hash of L1's text, so L5 may show other issues besides the unreadable audio.
    quorvel_core::Take take = (*store->project.line("L1"))->takes[0];
    take.file = "takes/L5/t001.wav";
    take.duration_ms = 0;
    take.transcript.reset();
    line.takes.push_back(take);
    line.select("t001");
    store->project.lines.push_back(line);
    ASSERT_TRUE(store->commit());
    std::filesystem::create_directories(project.root() / "takes/L5");
    auto writer = quorvel_audio::WavWriter::create(project.root() / take.file, 48000, 1, 16);
    // Finalizing without writing a sample leaves a WAV file with no audio, in line with the
    // duration of 0.
    ASSERT_TRUE(writer && writer->finalize());
  }
  Context context;
  context.project = project.root();
  auto audited = call_tool(context, "audit_audio", {{"ids", Value::array({"L5", "L1"})}});
  ASSERT_TRUE(audited) << audited.error().joined();
  const Value& result = audited->result;
  // The take that failed still counts as checked.
  EXPECT_EQ(result.at("checked"), 2);
  ASSERT_EQ(result.at("lines").size(), 2u);
  // In script order: L1 first, the new line last.
  const Value& empty = result.at("lines")[1];
  EXPECT_EQ(empty.at("id"), "L5");
  EXPECT_EQ(empty.at("error"), "Empty recording");
  const Value& issues = empty.at("issues");
  EXPECT_NE(std::find(issues.begin(), issues.end(), Value("unreadable_audio")), issues.end());
  EXPECT_EQ(result.at("lines")[0].at("issues"), Value::array());
}

TEST(ReadingEdges, SystemVoicesAreListed) {
  ReadingProject project;
  Context context;
  context.project = project.root();
  auto listed = call_tool(context, "list_voices", {{"provider", "apple"}});
  ASSERT_TRUE(listed) << listed.error().joined();
  const Value& voices = listed->result.at("voices");
  // Needs a machine that offers at least one system voice.
  ASSERT_FALSE(voices.empty());
  EXPECT_TRUE(voices[0].contains("id") && voices[0].contains("name"));
  // Spaces alone count as no provider.
  auto other = call_tool(context, "list_voices", {{"provider", "   "}});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().text(), "Provide provider");
}

}  // namespace
}  // namespace quorvel_cli::mcp
