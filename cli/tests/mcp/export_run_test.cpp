/*
 * Runs the export tools on a project with a short chapter and one very long line. The first test
 * compares an agent's export with that of the command line, file by file. The second interferes
 * while an export is running and expects nothing to be delivered. The third checks sequences and
 * episode mixes, then a list of refusals. files_in supplies the names for these comparisons, and
 * the hash of the project file serves as the revision that ties a call to the state it was planned
 * on.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "live_server.hpp"
#include "quorvel/core/hash.hpp"
#include "writing_fixture.hpp"

namespace quorvel_cli::mcp {
namespace {

using namespace testing;

// Every file under `folder`, relative to it, hidden ones included.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> out;
  // A missing folder counts as empty, so a test for "nothing delivered" passes whether or not the
  // folder was created.
  if (!fs::exists(folder)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) out.push_back(entry.path().lexically_relative(folder).string());
  // Directory iteration has no fixed order, so the names are sorted to be comparable.
  std::sort(out.begin(), out.end());
  return out;
}

// The reading project with chapter "c1" on L1 to L3 and a four-minute line LONG, long enough
// that a test can act while it is exported.
struct ExportProject : WritingProject {
  // The base class has built the project by the time this body runs, so the store below has
  // something to open.
  ExportProject() {
    // One channel of 240 seconds, which agrees with the 240000 ms and the single channel the take
    // declares below.
    std::vector<float> samples(static_cast<size_t>(240) * kRate);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 330.0 * i / kRate));
    write_audio("takes/LONG/t001.wav", 1, samples);
    auto store = core::Store::open(root());
    EXPECT_TRUE(store);
    for (const char* id : {"L1", "L2", "L3"}) (*store->project.edit(id))->chapter = "c1";
    core::Line line;
    line.id = "LONG";
    line.text = "A long passage.";
    core::Take take;
    take.id = "t001";
    take.file = "takes/LONG/t001.wav";
    take.recorded_at = "2026-01-01T00:00:00Z";
    take.duration_ms = 240000;
    take.format = core::Format{kRate, 1, 16};
    // Hashed from the line's own text, so it has to come after the text is set.
    take.text_sha256 = core::hash(line.text);
    line.takes.push_back(take);
    // The take has to be in `takes` before it can be selected by its id.
    line.select("t001");
    store->project.lines.push_back(line);
    EXPECT_TRUE(store->commit());
  }
};

// Two exports run at different moments, so exported_at would differ. The manifest is taken by
// value, which leaves the caller's untouched.
Value without_time(Value manifest) {
  manifest.erase("exported_at");
  return manifest;
}

TEST(ExportRuns, AgentExportMatchesTheToolsExport) {
  ExportProject project;
  const Ran ran =
      run_tool({"--project", project.path(), "--json", "export", "--chapter", "c1", "--format",
                "both", "--normalize-lufs", "-18", "--trim-silence", "--manifest-csv", "--bitrate",
                "128", "--out", (project.root() / "exports/cli").string()});
  ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
  // Read after the command line's export, so the comparison below covers the agent's calls alone.
  const std::string before = project.bytes();
  // The same choices as the command above under the tool's names: the query stands for --chapter,
  // and only the folder differs.
  const Value settings = {{"query", "chapter:c1"}, {"format", "both"},     {"normalize_lufs", -18},
                          {"trim_silence", true},  {"manifest_csv", true}, {"bitrate_kbps", 128},
                          {"folder", "agent"}};
  const Value plan = project.result("plan_export", settings);
  Value guarded = settings;
  // The export is tied to the plan: it runs only if the project is still the one that was planned.
  guarded["if_revision"] = plan.at("revision");
  const std::vector<Value> replies =
      project.calls({with_progress(tool_call(1, "export_audio", guarded))});
  ASSERT_FALSE(replies.empty());
  const Value report = tool_result(replies.back());
  const fs::path cli = project.root() / "exports/cli";
  const fs::path agent = project.root() / "exports/agent";
  EXPECT_EQ(report.at("folder"), agent.string());
  EXPECT_EQ(report.at("output_dir"), agent.string());
  EXPECT_EQ(report.at("exported_count"), 3);
  // Three lines in two formats make six files; the two manifests are not counted.
  EXPECT_EQ(report.at("file_count"), 6);
  EXPECT_EQ(report.at("revision"), core::hash(before));
  EXPECT_EQ(project.bytes(), before);
  const std::vector<std::string> sent = notices(replies);
  ASSERT_FALSE(sent.empty());
  for (const std::string& notice : sent)
    EXPECT_TRUE(notice.starts_with("Preparing audio files ")) << notice;
  // The text after the last space is "done/total". For a notice ending in 4/4 both sides of the
  // slash are 4, which shows that the last notice reached the total.
  const std::string fraction = sent.back().substr(sent.back().rfind(' ') + 1);
  EXPECT_EQ(fraction.substr(0, fraction.find('/')), fraction.substr(fraction.find('/') + 1));

  const std::vector<std::string> names = files_in(agent);
  EXPECT_EQ(names, (std::vector<std::string>{"L1.mp3", "L1.wav", "L2.mp3", "L2.wav", "L3.mp3",
                                             "L3.wav", "manifest.csv", "manifest.json"}));
  EXPECT_EQ(files_in(cli), names);
  // The plan named exactly the files the export wrote.
  std::vector<std::string> planned;
  // The plan lists audio files and manifests apart, so both go into one list: six and two make the
  // eight names above.
  for (const Value& file : plan.at("files")) planned.push_back(file.at("path"));
  for (const Value& manifest : plan.at("manifests")) planned.push_back(manifest.at("path"));
  std::sort(planned.begin(), planned.end());
  EXPECT_EQ(planned, names);
  // Everything but manifest.json has to match byte for byte, the MP3 files included. That manifest
  // is parsed first so that its time can be left out.
  for (const std::string& name : names) {
    const std::string ours = core::test_support::read_file(agent / name);
    const std::string theirs = core::test_support::read_file(cli / name);
    if (name == "manifest.json") {
      EXPECT_EQ(without_time(*core::json::parse(ours)), without_time(*core::json::parse(theirs)));
    } else {
      EXPECT_TRUE(ours == theirs) << name;
    }
  }
}

// While the long line is exported, the test either cancels the call or saves the project from
// another program; either way nothing reaches the delivery folder.
TEST(ExportRuns, CancelledOrOutdatedExportsPublishNothing) {
  struct Case {
    const char* tool;
    Value arguments;
    bool cancel;
  };
  // Each tool is tried both ways. LONG is in every case, because a short export could be over
  // before the test acts.
  const std::vector<Case> cases = {
      {"export_audio", {{"ids", {"LONG"}}, {"format", "both"}, {"normalize_lufs", -16}}, true},
      {"export_audio", {{"ids", {"LONG"}}, {"format", "both"}, {"normalize_lufs", -16}}, false},
      {"export_sequence", {{"ids", {"L1", "LONG"}}, {"name", "all"}}, true},
      {"export_sequence", {{"ids", {"L1", "LONG"}}, {"name", "all"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + (c.cancel ? " cancelled" : " outdated"));
    ExportProject project;
    Value arguments = c.arguments;
    // The hash of the file's bytes is its revision, so no plan is needed to guard the call.
    arguments["if_revision"] = core::hash(project.bytes());
    LiveServer server(project.path());
    server.send(with_progress(tool_call(7, c.tool, arguments)));
    // Waiting for the first notice makes sure the export has begun. Acting earlier could reach the
    // call before its work started, which is not what is tested here.
    const auto first = server.next();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->value("method", ""), "notifications/progress") << core::json::write(*first);
    if (c.cancel) {
      server.send({{"jsonrpc", "2.0"},
                   {"method", "notifications/cancelled"},
                   {"params", {{"requestId", 7}}}});
    } else {
      // L3 is not among the exported lines. A change anywhere in the project still makes the
      // export outdated.
      auto other = core::Store::open(project.root());
      ASSERT_TRUE(other);
      (*other->project.edit("L3"))->text = "Changed meanwhile.";
      ASSERT_TRUE(other->commit());
    }
    std::vector<Value> rest = server.finish();
    std::vector<Value> replies;
    // Progress notices have no id, so only real replies are kept.
    for (const Value& message : rest)
      if (message.contains("id")) replies.push_back(message);
    if (c.cancel) {
      EXPECT_TRUE(replies.empty()) << core::json::write(replies);  // a cancelled call has none
    } else {
      ASSERT_EQ(replies.size(), 1u);
      EXPECT_EQ(tool_error(replies[0]), "Project changed before export completed");
    }
    // files_in sees hidden files too, so a temporary file left behind would also fail this.
    EXPECT_EQ(files_in(project.root() / "exports"), std::vector<std::string>{});
  }
}

TEST(ExportRuns, SequencesAndEpisodeMixes) {
  ExportProject project;
  // Both calls go through one session, each with its own progress token.
  const std::vector<Value> replies = project.calls({
      with_progress(tool_call(1, "export_sequence",
                              {{"query", "chapter:c1"},
                               {"name", "chapter_one"},
                               {"gap_ms", 500},
                               {"folder", "seq"}}),
                    "s"),
      with_progress(tool_call(2, "export_episode", {{"episode_id", "ep_001"}}), "e"),
  });
  std::vector<Value> results;
  for (const Value& reply : replies)
    if (reply.contains("id")) results.push_back(tool_result(reply));
  ASSERT_EQ(results.size(), 2u);
  const fs::path seq = project.root() / "exports/seq";
  EXPECT_EQ(results[0].at("path"), (seq / "chapter_one.wav").string());
  EXPECT_EQ(results[0].at("cues"), (seq / "chapter_one.json").string());
  EXPECT_EQ(results[0].at("recorded"), 3);
  auto cues = core::json::parse(core::test_support::read_file(seq / "chapter_one.json"));
  ASSERT_TRUE(cues);
  const Value& passages = cues->at("passages");
  ASSERT_EQ(passages.size(), 3u);
  // The gap of 500 ms is half a second, which is kRate / 2 samples from the end of one passage to
  // the start of the next.
  EXPECT_EQ(
      passages[1].at("start_sample").get<uint64_t>() - passages[0].at("end_sample").get<uint64_t>(),
      kRate / 2);
  // No folder was given for the episode, so its files land directly in exports.
  const fs::path exports = project.root() / "exports";
  EXPECT_EQ(results[1].at("path"), (exports / "ep_001_mix.wav").string());
  EXPECT_EQ(results[1].at("transcript"), (exports / "ep_001_transcript.json").string());
  EXPECT_TRUE(fs::is_regular_file(exports / "ep_001_transcript.json"));

  // Each job's last notice is its last step.
  std::vector<std::string> sequence_notices, mix_notices;
  // Notices are sorted by their text. Whatever is not about the sequence goes to the mix, so a
  // stray notice would end up there.
  for (const std::string& notice : notices(replies))
    (notice.starts_with("Rendering the sequence") ? sequence_notices : mix_notices)
        .push_back(notice);
  ASSERT_FALSE(sequence_notices.empty());
  ASSERT_FALSE(mix_notices.empty());
  for (const std::vector<std::string>* sent : {&sequence_notices, &mix_notices}) {
    const std::string& last = sent->back();
    const std::string fraction = last.substr(last.rfind(' ') + 1);
    EXPECT_EQ(fraction.substr(0, fraction.find('/')), fraction.substr(fraction.find('/') + 1))
        << last;
  }
  EXPECT_TRUE(mix_notices.back().starts_with("Preparing the mix and transcript"));

  // Taken after both exports, so the refusals have to leave the project and the delivered files as
  // they are now.
  const std::string before = project.bytes();
  const std::vector<std::string> delivered = files_in(exports);
  // 10001 ms is one more than the ten seconds allowed. The case with `overwrite` false needs
  // chapter_one.wav from the export above.
  const std::vector<std::pair<Value, std::string>> refusals = {
      {tool_call(1, "export_sequence", {{"name", "x"}, {"gap_ms", 10001}}),
       "Choose a gap of up to 10 seconds"},
      {tool_call(2, "export_sequence", {{"name", "a/b"}}), "Choose a safe chapter filename"},
      {tool_call(3, "export_sequence", {{"name", " "}}), "Provide name"},
      {tool_call(4, "export_sequence", {{"name", "none"}, {"ids", {"L4"}}}),
       "No recordings in this chapter"},
      {tool_call(5, "export_sequence",
                 {{"name", "chapter_one"},
                  {"folder", "seq"},
                  {"query", "chapter:c1"},
                  {"overwrite", false}}),
       "A file already exists at " + (seq / "chapter_one.wav").string() +
           ". Choose a new delivery folder."},
      {tool_call(6, "export_episode", {{"episode_id", "ep_009"}}), "Choose an episode"},
      {tool_call(7, "export_episode", {{"episode_id", "ep_001"}, {"folder", "../x"}}),
       "Choose a single safe folder name"},
      {tool_call(8, "export_audio", {{"ids", {"L4"}}}), "No recorded lines matched"},
      {tool_call(9, "export_audio", {{"query", "is:podcast"}, {"cut_head_ms", 5000}}),
       "Cuts remove entire recording"},
  };
  std::vector<Value> messages;
  for (const auto& refusal : refusals) messages.push_back(refusal.first);
  const std::vector<Value> refused = project.calls(messages);
  ASSERT_EQ(refused.size(), refusals.size());
  // Replies are matched to refusals by position, and the whole message has to be equal.
  for (size_t i = 0; i < refusals.size(); ++i)
    EXPECT_EQ(tool_error(refused[i]), refusals[i].second);
  EXPECT_EQ(project.bytes(), before);
  EXPECT_EQ(files_in(exports), delivered);
}

}  // namespace
}  // namespace quorvel_cli::mcp
