/*
 * Runs the reading and listening tools through MCP conversations on a ReadingProject. A test sends
 * JSON-RPC messages for the project's path and takes each reply by its position, as a tool result
 * or as an error text. Expected times, sample positions and page ends follow from the fixture's
 * fixed lengths at 48 samples per millisecond. Attached audio is decoded to a scratch file, read
 * with the fixture's WAV reader and compared with the stored takes. Many results are also held to
 * an exact order of keys.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reading_fixture.hpp"
#include "session.hpp"

namespace quorvel_cli::mcp {
namespace {

using namespace testing;

// Gives the keys as they stand in the object, so comparing with a vector checks both which fields
// are there and their order.
std::vector<std::string> keys(const Value& object) {
  std::vector<std::string> out;
  for (const auto& item : object.items()) out.push_back(item.key());
  return out;
}

// The samples of the WAV attachment of a listening reply.
std::vector<float> attached(const Value& reply, const fs::path& scratch) {
  const Value& content = reply.at("result").at("content");
  EXPECT_EQ(content.size(), 2u);
  // EXPECT does not stop the function, so this return keeps the indexing below within the array.
  if (content.size() != 2) return {};
  EXPECT_EQ(content[1].at("type"), "audio");
  EXPECT_EQ(content[1].at("mimeType"), "audio/wav");
  // Through the scratch file the attachment passes the same reader as the stored takes. Both sides
  // turn 16-bit samples into floats alike and can be compared for exact equality.
  core::test_support::write_file(scratch, unbase64(content[1].at("data").get<std::string>()));
  return ReadingProject::samples_of(scratch);
}

// The range is half-open: from is included and to is not. Both must lie within samples.
std::vector<float> slice(const std::vector<float>& samples, size_t from, size_t to) {
  return std::vector<float>(samples.begin() + from, samples.begin() + to);
}

// gtest builds a new fixture for each test, so no test sees the project or scratch files of
// another.
struct ReadingTools : ::testing::Test {
  ReadingProject project;
  core::test_support::TempFolder scratch;

  // The messages go to one converse call. The tests number them from 1, so replies[n] answers id n
  // + 1.
  std::vector<Value> call(const std::vector<Value>& messages) {
    return converse(project.path(), messages);
  }
};

TEST_F(ReadingTools, LineAndTimedWords) {
  const auto replies = call({
      tool_call(1, "get_line", {{"id", "L1"}}),
      tool_call(2, "get_transcript", {{"id", "L1"}, {"first_word", 2}, {"limit", 2}}),
      tool_call(3, "get_transcript", {{"id", "L1"}, {"first_word", 3}}),
      tool_call(4, "get_transcript", {{"id", "L3"}}),
      tool_call(5, "get_transcript", {{"id", "L1"}, {"limit", 501}}),
      tool_call(6, "get_transcript", {{"id", "L1"}, {"take", "t009"}}),
  });
  // Checked with ASSERT because the indexing below needs all six replies.
  ASSERT_EQ(replies.size(), 6u);
  const Value line = tool_result(replies[0]);
  EXPECT_EQ(keys(line),
            (std::vector<std::string>{"line", "heard", "reading", "word_positions", "revision"}));
  EXPECT_EQ(line.at("heard"), "the quick brown fox");
  EXPECT_EQ(line.at("line").at("takes").size(), 1u);
  EXPECT_EQ(line.at("reading").at("match_percent"), 100);

  const Value words = tool_result(replies[1]);
  EXPECT_EQ(keys(words),
            (std::vector<std::string>{"id", "take", "total", "engine", "locale", "partial",
                                      "sample_rate", "next_word", "words", "revision"}));
  EXPECT_EQ(words.at("total"), 4);
  // Words 2 and 3 fill the page of two, so the next page starts at word 4, the last one.
  EXPECT_EQ(words.at("next_word"), 4);
  ASSERT_EQ(words.at("words").size(), 2u);
  // Word 2 begins after one word of 12000 samples, at 12000 / 48 = 250 ms, and ends at sample
  // 24000, or 500 ms. Fields without a value are present as null and not left out.
  const Value expected_word = {{"word", 2},
                               {"text", "quick"},
                               {"start_ms", 250},
                               {"end_ms", 500},
                               {"start_sample", 12000},
                               {"end_sample", 24000},
                               {"recognition", nullptr},
                               {"script_suggestion", nullptr},
                               {"unexpected", false}};
  EXPECT_EQ(words.at("words")[0], expected_word);
  // From word 3 with no limit given, the page reaches word 4 and nothing follows.
  EXPECT_EQ(tool_result(replies[2]).at("next_word"), nullptr);
  EXPECT_EQ(tool_error(replies[3]), "Transcribe this take first");
  EXPECT_EQ(tool_error(replies[4]), "Choose 1 to 500 words per page");
  EXPECT_EQ(tool_error(replies[5]), "Unknown take or take in trash");
}

TEST_F(ReadingTools, FindAudioPagesMatchesAndCountsWhatNeedsTranscribing) {
  const Value ids = Value::array({"L1", "L2", "L3", "L4"});
  const auto replies = call({
      tool_call(1, "find_audio", {{"phrase", "Hello!"}, {"ids", ids}}),
      tool_call(2, "find_audio", {{"phrase", "hello"}, {"ids", ids}, {"limit", 1}}),
      tool_call(3, "find_audio", {{"phrase", "the QUICK"}}),
      tool_call(4, "find_audio", {{"phrase", "  "}}),
      tool_call(5, "find_audio", {{"phrase", "hello"}, {"limit", 251}}),
  });
  ASSERT_EQ(replies.size(), 5u);
  // "Hello!" finds both words hello in L2, the first and the third, so neither case nor
  // punctuation counts.
  const Value all = tool_result(replies[0]);
  EXPECT_EQ(keys(all),
            (std::vector<std::string>{"matches", "total", "recordings_needing_transcription",
                                      "next_offset", "cancelled", "revision"}));
  EXPECT_EQ(all.at("total"), 2);
  EXPECT_EQ(all.at("matches").size(), 2u);
  // L3 has a take but no transcript. L4 has no take, so there is nothing to transcribe and it is
  // not counted.
  EXPECT_EQ(all.at("recordings_needing_transcription"), 1);
  EXPECT_EQ(all.at("next_offset"), nullptr);
  EXPECT_EQ(all.at("cancelled"), false);
  // The third word of L2 spans samples 24000 to 36000, hence 500 to 750 ms. Being the last word
  // heard, it leaves after empty, not null.
  const Value second = {{"id", "L2"},
                        {"take", "t001"},
                        {"speaker", nullptr},
                        {"episode_id", nullptr},
                        {"range", {{"first_word", 3}, {"last_word", 3}}},
                        {"start_ms", 500},
                        {"end_ms", 750},
                        {"before", "hello there"},
                        {"heard", "hello"},
                        {"after", ""},
                        {"partial", false}};
  EXPECT_EQ(all.at("matches")[1], second);

  // The limit cuts the matches but not the total: two are found, one is returned, and the next
  // page starts at offset 1.
  const Value one = tool_result(replies[1]);
  EXPECT_EQ(one.at("matches").size(), 1u);
  EXPECT_EQ(one.at("total"), 2);
  EXPECT_EQ(one.at("next_offset"), 1);

  // Without ids the search covers the whole project, host tracks included. The two matched words
  // last 250 ms each and so end at 500 ms.
  const Value quick = tool_result(replies[2]);
  ASSERT_EQ(quick.at("matches").size(), 1u);
  EXPECT_EQ(quick.at("matches")[0].at("heard"), "the quick");
  EXPECT_EQ(quick.at("matches")[0].at("after"), "brown fox");
  EXPECT_EQ(quick.at("matches")[0].at("end_ms"), 500);
  // The second host's take and L3 have no words.
  EXPECT_EQ(quick.at("recordings_needing_transcription"), 2);
  EXPECT_EQ(tool_error(replies[3]), "Provide phrase");
  EXPECT_EQ(tool_error(replies[4]), "Choose 1 to 250 matches per page");
}

TEST_F(ReadingTools, ListLinesPages) {
  const auto replies = call({tool_call(1, "list_lines", {{"limit", 2}}),
                             tool_call(2, "list_lines", {{"offset", 4}, {"limit", 2}}),
                             tool_call(3, "list_lines", {{"limit", 0}})});
  ASSERT_EQ(replies.size(), 3u);
  const Value first = tool_result(replies[0]);
  EXPECT_EQ(first.at("total"), 6);  // four lines and two host tracks
  EXPECT_EQ(first.at("lines").size(), 2u);
  EXPECT_EQ(first.at("next_offset"), 2);
  // Offset 4 plus two lines reaches the total of 6 exactly, which must not announce a further,
  // empty page.
  EXPECT_EQ(tool_result(replies[1]).at("next_offset"), nullptr);
  EXPECT_EQ(tool_error(replies[2]), "Use 1 to 500 lines per page");
}

TEST_F(ReadingTools, AuditLeavesOutLinesWithoutIssuesOnlyWhenAsked) {
  const Value ids = Value::array({"L1", "L3", "L4"});
  const auto replies = call({
      tool_call(1, "audit_audio", {{"ids", ids}, {"only_issues", true}}),
      tool_call(2, "audit_audio", {{"ids", ids}, {"limit", 1}, {"all_takes", true}}),
      rpc(3, "resources/read", {{"uri", "quorvel://audit"}}),
  });
  ASSERT_EQ(replies.size(), 3u);
  const Value issues = tool_result(replies[0]);
  EXPECT_EQ(keys(issues), (std::vector<std::string>{"count", "total", "checked", "next_offset",
                                                    "lines", "cancelled", "revision"}));
  // checked includes L1, which was examined and had no issues, while count covers the two lines
  // that remain after it is left out.
  EXPECT_EQ(issues.at("checked"), 3);
  EXPECT_EQ(issues.at("count"), 2);
  ASSERT_EQ(issues.at("lines").size(), 2u);
  EXPECT_EQ(issues.at("lines")[0].at("id"), "L3");
  EXPECT_EQ(issues.at("lines")[0].at("issues"), Value::array({"no_transcript"}));
  EXPECT_EQ(issues.at("lines")[1].at("issues"), Value::array({"unrecorded"}));
  EXPECT_EQ(issues.at("next_offset"), nullptr);

  // Without only_issues, L1 is listed with an empty array of issues. Its alternates are empty too,
  // as it has a single take.
  const Value page = tool_result(replies[1]);
  EXPECT_EQ(page.at("count"), 1);
  EXPECT_EQ(page.at("next_offset"), 1);
  EXPECT_EQ(page.at("lines")[0].at("issues"), Value::array());
  EXPECT_EQ(page.at("lines")[0].at("alternates"), Value::array());
  EXPECT_EQ(page.at("lines")[0].at("duration_ms"), 1000);

  // The resource delivers its report as JSON text, which has to be parsed again. No ids are given,
  // so it covers the four script lines and the two host tracks.
  auto whole =
      core::json::parse(replies[2].at("result").at("contents")[0].at("text").get<std::string>());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->at("total"), 6);
  EXPECT_EQ(whole->at("checked"), 6);
}

TEST_F(ReadingTools, ListenToATakeOrPartOfIt) {
  const auto replies = call({
      tool_call(1, "listen", {{"id", "L2"}}),
      tool_call(2, "listen",
                {{"id", "L2"},
                 {"range", {{"start_ms", 10000}, {"end_ms", 20000}}},
                 {"context_ms", 5000}}),
      tool_call(3, "listen", {{"id", "L1"}}),
      tool_call(4, "listen", {{"id", "L1"}, {"range", {{"first_word", 2}}}}),
      tool_call(5, "listen", {{"id", "L1"}, {"context_ms", 5001}}),
      tool_call(6, "listen", {{"id", "L4"}}),
  });
  ASSERT_EQ(replies.size(), 6u);
  // L2 lasts 40 seconds and no range is given.
  EXPECT_EQ(tool_error(replies[0]), "Listen to at most 30 seconds at once");

  const Value window = tool_result(replies[1]);
  EXPECT_EQ(keys(window), (std::vector<std::string>{"id", "take", "start_sample", "duration_ms",
                                                    "audio", "transcript", "revision"}));
  // The context widens the range on both sides: 10000 - 5000 to 20000 + 5000 ms makes 20 seconds,
  // starting at sample 240000.
  EXPECT_EQ(window.at("duration_ms"), 20000);
  EXPECT_EQ(window.at("start_sample"), 5 * 48000);
  EXPECT_EQ(window.at("audio"),
            Value({{"sample_rate", 48000}, {"channels", 1}, {"bit_depth", 16}}));
  // The words of L2 all end by 750 ms, well before the window opens at 5000 ms.
  EXPECT_EQ(window.at("transcript").at("words").size(), 0u);
  const std::vector<float> l2 = project.take_samples("L2");
  EXPECT_EQ(attached(replies[1], scratch.path() / "window.wav"), slice(l2, 5 * 48000, 25 * 48000));

  const Value whole = tool_result(replies[2]);
  EXPECT_EQ(whole.at("duration_ms"), 1000);
  EXPECT_EQ(whole.at("transcript").at("words").size(), 4u);
  EXPECT_EQ(attached(replies[2], scratch.path() / "whole.wav"), project.take_samples("L1"));

  // A range with first_word alone means just that word: quick, from sample 12000 to 24000.
  const Value word = tool_result(replies[3]);
  EXPECT_EQ(word.at("start_sample"), 12000);
  EXPECT_EQ(word.at("duration_ms"), 250);
  EXPECT_EQ(word.at("transcript").at("words")[0].at("text"), "quick");
  EXPECT_EQ(tool_error(replies[4]), "Choose up to five seconds of context");
  EXPECT_EQ(tool_error(replies[5]), "Choose a recorded line");
}

TEST_F(ReadingTools, EpisodesAndTheirWindows) {
  const auto replies = call({
      tool_call(1, "get_episode"),
      tool_call(2, "get_episode", {{"episode_id", "ep_001"}}),
      tool_call(3, "listen_episode", {{"episode_id", "ep_001"}, {"duration_ms", 1500}}),
      tool_call(4, "listen_episode", {{"episode_id", "ep_001"}, {"start_ms", 1500}}),
      tool_call(5, "listen_episode", {{"episode_id", "ep_001"}, {"start_ms", 2000}}),
      tool_call(6, "listen_episode", {{"episode_id", "ep_001"}, {"duration_ms", 30001}}),
      tool_call(7, "get_episode", {{"episode_id", "ep_009"}}),
  });
  ASSERT_EQ(replies.size(), 7u);
  // Without an id get_episode lists the episodes; with one it gives that episode and its turns.
  EXPECT_EQ(tool_result(replies[0]).at("episodes").size(), 1u);
  const Value episode = tool_result(replies[1]);
  EXPECT_EQ(keys(episode),
            (std::vector<std::string>{"episode", "turns", "total", "next_offset", "revision"}));
  // Ava's four back-to-back words form one turn, and Ben's take has no transcript to add another.
  EXPECT_EQ(episode.at("total"), 1);
  EXPECT_EQ(episode.at("turns")[0].at("text"), "welcome to the show");

  const Value window = tool_result(replies[2]);
  EXPECT_EQ(keys(window), (std::vector<std::string>{"episode_id", "hosts", "tracks", "start_ms",
                                                    "start_sample", "duration_ms", "audio", "turns",
                                                    "gain", "next_start_ms", "revision"}));
  EXPECT_EQ(window.at("hosts"), Value::array({"Ava", "Ben"}));
  EXPECT_EQ(window.at("duration_ms"), 1500);
  EXPECT_EQ(window.at("next_start_ms"), 1500);
  EXPECT_EQ(window.at("turns").size(), 1u);
  // Two hosts at 0.6 sum past full scale, so the window is brought down.
  EXPECT_LT(window.at("gain").get<double>(), 1.0);
  const std::vector<float> mixed = attached(replies[2], scratch.path() / "mix.wav");
  // 1500 ms at 48 samples each is 72000, so both hosts are mixed into a single channel.
  ASSERT_EQ(mixed.size(), 72000u);
  float peak = 0;
  for (const float sample : mixed) peak = std::max(peak, std::abs(sample));
  // Both takes hold the same sine in step, so their sum peaks near 1.2, and a peak of 0.975 means
  // a gain of about 0.8125. The tolerance leaves room for 16-bit rounding.
  EXPECT_NEAR(peak, 0.975, 0.001);

  // No duration is given, so the window runs from 1500 ms to the end of the episode at 2000 ms.
  const Value last = tool_result(replies[3]);
  EXPECT_EQ(last.at("duration_ms"), 500);
  EXPECT_EQ(last.at("next_start_ms"), nullptr);
  // A start equal to the length of 2000 ms is refused already, since no audio would be left to
  // play.
  EXPECT_EQ(tool_error(replies[4]), "Start is beyond the end of this episode");
  EXPECT_EQ(tool_error(replies[5]), "Listen to at most 30 seconds at once");
  EXPECT_EQ(tool_error(replies[6]), "Choose an episode");
}

TEST_F(ReadingTools, SequencePagesCoverTheRecordedLinesWithoutGapsOrOverlaps) {
  const Value ids = Value::array({"L1", "L3", "L4"});
  const auto replies = call({
      tool_call(1, "listen_sequence", {{"ids", ids}, {"gap_ms", 0}, {"duration_ms", 1000}}),
      tool_call(2, "listen_sequence",
                {{"ids", ids}, {"gap_ms", 0}, {"duration_ms", 1000}, {"start_ms", 1000}}),
      tool_call(3, "listen_sequence", {{"ids", ids}, {"gap_ms", 10000}, {"duration_ms", 30000}}),
      tool_call(4, "listen_sequence", {{"ids", ids}, {"gap_ms", 10001}}),
      tool_call(5, "listen_sequence", {{"ids", ids}, {"duration_ms", 30001}}),
      tool_call(6, "listen_sequence", {{"ids", ids}, {"start_ms", 100000}}),
      tool_call(7, "listen_sequence", {{"ids", Value::array({"L4"})}}),
  });
  ASSERT_EQ(replies.size(), 7u);
  const Value first = tool_result(replies[0]);
  EXPECT_EQ(keys(first),
            (std::vector<std::string>{"audio", "start_sample", "duration_ms", "total_samples",
                                      "recorded", "skipped", "cues", "next_start_ms", "revision"}));
  // L1 gives 48000 samples and L3 24000, with no pause between them. L4 has no take, so it counts
  // as skipped and adds no samples.
  EXPECT_EQ(first.at("total_samples"), 72000);
  EXPECT_EQ(first.at("recorded"), 2);
  EXPECT_EQ(first.at("skipped"), 1);
  EXPECT_EQ(first.at("next_start_ms"), 1000);
  // L3 starts exactly where this page ends, so its cue belongs to the second page alone.
  EXPECT_EQ(first.at("cues").size(), 1u);
  const Value second = tool_result(replies[1]);
  EXPECT_EQ(second.at("start_sample"), 48000);
  EXPECT_EQ(second.at("duration_ms"), 500);
  EXPECT_EQ(second.at("next_start_ms"), nullptr);
  // Cue positions count from the start of the sequence and not of the page: L3 is at sample 48000
  // although it opens the second page.
  const Value cue = {
      {"id", "L3"},          {"speaker", nullptr}, {"take", "t001"}, {"start_sample", 48000},
      {"end_sample", 72000}, {"start_ms", 1000},   {"end_ms", 1500}};
  EXPECT_EQ(second.at("cues"), Value::array({cue}));
  std::vector<float> heard = attached(replies[0], scratch.path() / "one.wav");
  const std::vector<float> rest = attached(replies[1], scratch.path() / "two.wav");
  // Joined, the two pages must equal L1 followed by L3, so a sample lost or repeated at the seam
  // would show.
  heard.insert(heard.end(), rest.begin(), rest.end());
  std::vector<float> expected = project.take_samples("L1");
  const std::vector<float> l3 = project.take_samples("L3");
  expected.insert(expected.end(), l3.begin(), l3.end());
  EXPECT_EQ(heard, expected);

  const Value paused = tool_result(replies[2]);
  // A pause of 10000 ms is 480000 samples. It stands once, between the two recorded lines, with
  // none after L3 or for L4, which gives 552000 samples or 11500 ms.
  EXPECT_EQ(paused.at("total_samples"), 72000 + 480000);
  EXPECT_EQ(paused.at("duration_ms"), 11500);
  EXPECT_EQ(tool_error(replies[3]), "Use a pause of up to ten seconds");
  EXPECT_EQ(tool_error(replies[4]), "Listen to at most 30 seconds at once");
  EXPECT_EQ(tool_error(replies[5]), "Start is beyond the end of this sequence");
  EXPECT_EQ(tool_error(replies[6]), "No recorded lines matched");
}

TEST_F(ReadingTools, ElevenLabsVoicesNeedTheKeyFromTheEnvironment) {
  ::setenv("QUORVEL_APP_SUPPORT", scratch.path().c_str(), 1);
  ::unsetenv("ELEVENLABS_API_KEY");
  // With the variables set as above there is no key and the support folder is the empty scratch
  // folder. The second message shows that a missing key fails the voice listing but not the rest
  // of the conversation.
  const auto replies = call(
      {tool_call(1, "list_voices", {{"provider", "elevenlabs"}}), tool_call(2, "project_status")});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(tool_error(replies[0]),
            "Supply the MCP helper with an ElevenLabs API key through ELEVENLABS_API_KEY.");
  EXPECT_EQ(tool_result(replies[1]).at("elevenlabs_status"), "key_required");
  // The same folder now holds a file elevenlabs with the text off, and the next conversation must
  // report disabled instead of a missing key.
  core::test_support::write_file(scratch.path() / "elevenlabs", "off");
  const Value status = tool_result(ask(project.path(), tool_call(1, "project_status")));
  EXPECT_EQ(status.at("elevenlabs_status"), "disabled");
  ::unsetenv("QUORVEL_APP_SUPPORT");
}

// The agent's validation is the tool's own report, faults included.
TEST_F(ReadingTools, ValidationIsTheToolsReport) {
  // An empty recording that no take of L1 names gives the validation something to warn about.
  core::test_support::write_file(project.root() / "takes/L1/t099_20240101T000000000Z.wav", "");
  const Value report = tool_result(ask(project.path(), tool_call(1, "validate_project")));
  const Ran tool = run_tool({"--project", project.path(), "--json", "validate"});
  auto expected = core::json::parse(tool.out);
  ASSERT_TRUE(expected) << tool.out;
  // Makes sure the comparison below covers a report with findings in it and not two empty ones.
  EXPECT_FALSE(report.at("warnings").empty());
  // revision is in the agent's reply but not in the command's output, so it is taken out of a copy
  // before the two are compared.
  Value without_revision = report;
  without_revision.erase("revision");
  EXPECT_EQ(without_revision, *expected);
}

TEST_F(ReadingTools, ReadingLeavesTheProjectAsItWas) {
  const std::string before = project.bytes();
  // The replies are dropped, as only the project file counts here. Comparing its bytes also
  // catches a rewrite that changes nothing but the formatting.
  call({tool_call(1, "audit_audio"), tool_call(2, "listen_sequence"),
        tool_call(3, "find_audio", {{"phrase", "hello"}})});
  EXPECT_EQ(project.bytes(), before);
}

}  // namespace
}  // namespace quorvel_cli::mcp
