#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/wav.hpp"
#include "reading_fixture.hpp"
#include "session.hpp"

// The reading tools' project, driven through `quorvel mcp` by the writing tests: one session a
// call, or many calls in one session.
namespace quorvel_cli::testing {

// A call and the error it must give.
struct Refusal {
  std::string tool;
  Value arguments;
  std::string message;
};

struct WritingProject : ReadingProject, OneCallSessions<WritingProject> {
  std::vector<Value> calls(const std::vector<Value>& messages) {
    return converse(path(), messages);
  }
  // Sends every call in one session; each must fail with its message.
  void expect_refused(const std::vector<Refusal>& refusals) {
    std::vector<Value> messages;
    for (size_t i = 0; i < refusals.size(); ++i)
      messages.push_back(
          tool_call(static_cast<int64_t>(i), refusals[i].tool, refusals[i].arguments));
    const std::vector<Value> replies = calls(messages);
    ASSERT_EQ(replies.size(), refusals.size());
    for (size_t i = 0; i < refusals.size(); ++i)
      EXPECT_EQ(tool_error(replies[i]), refusals[i].message)
          << refusals[i].tool << " " << quorvel_core::json::write(refusals[i].arguments);
  }
  core::Project opened() const {
    auto store = core::Store::open(root());
    EXPECT_TRUE(store) << store.error().joined();
    return store ? store->project : core::Project{};
  }
  const core::Line& line(const core::Project& project, const std::string& id) const {
    auto found = project.line(id);
    EXPECT_TRUE(found) << id;
    return **found;
  }
  // A WAV file inside the project, `channels` interleaved.
  void write_audio(const std::string& relative, uint16_t channels,
                   const std::vector<float>& samples) const {
    fs::create_directories((root() / relative).parent_path());
    auto writer = quorvel_audio::WavWriter::create(root() / relative, kRate, channels, 16);
    ASSERT_TRUE(writer) << writer.error().joined();
    ASSERT_TRUE(quorvel_audio::write_samples(*writer, 16, samples));
    ASSERT_TRUE(writer->finalize());
  }
};

// A tool call whose reply asks for progress notices.
inline Value with_progress(Value message, const std::string& token = "p") {
  message["params"]["_meta"] = {{"progressToken", token}};
  return message;
}

// The "message" and "progress/total" of every progress notice among the replies.
inline std::vector<std::string> notices(const std::vector<Value>& replies) {
  std::vector<std::string> out;
  for (const Value& reply : replies)
    if (reply.value("method", "") == "notifications/progress")
      out.push_back(reply["params"]["message"].get<std::string>() + " " +
                    std::to_string(reply["params"]["progress"].get<uint64_t>()) + "/" +
                    std::to_string(reply["params"]["total"].get<uint64_t>()));
  return out;
}

}  // namespace quorvel_cli::testing
