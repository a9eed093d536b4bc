/*
 * Changes takes, transcripts and audio through the tools, then opens the project again to check
 * what was stored and how it sounds. Refusal tests take a snapshot of the project before the calls
 * and compare it afterwards, so a tool that fails halfway through a change is noticed. The last
 * test calls the operations directly instead of going through a session, which lets it pass
 * arguments that the schema would stop.
 */
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/clip.hpp"
#include "quorvel/cli/mcp/tools.hpp"
#include "quorvel/core/hash.hpp"
#include "writing_fixture.hpp"

namespace quorvel_cli::mcp {
namespace {

using namespace testing;

// Names come back in the order of the reply, so the expected lists below check member order as
// well as presence.
std::vector<std::string> keys(const Value& object) {
  std::vector<std::string> out;
  for (const auto& item : object.items()) out.push_back(item.key());
  return out;
}

// Every file under the project's takes and trash folders, relative to the root.
std::vector<std::string> audio_files(const fs::path& root) {
  std::vector<std::string> out;
  for (const char* folder : {"takes", "trash"}) {
    // Iterating over a missing folder would throw, and a project may have no trash yet.
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder))
      if (entry.is_regular_file()) out.push_back(entry.path().lexically_relative(root).string());
  }
  // Directory iteration has no fixed order; sorting lets two listings be compared directly.
  std::sort(out.begin(), out.end());
  return out;
}

// Returns the samples of the line's active take, or an empty list after recording a failure. The
// opened project is kept in a local because the take pointer refers into it.
std::vector<float> rendered(const WritingProject& project, const std::string& line) {
  const core::Project opened = project.opened();
  const core::Take* take = project.line(opened, line).active();
  EXPECT_NE(take, nullptr) << line;
  if (take == nullptr) return {};
  auto clip = quorvel_audio::Clip::render(project.root(), *take);
  EXPECT_TRUE(clip) << clip.error().joined();
  return clip ? clip->samples : std::vector<float>{};
}

TEST(TakeWriting, CopyTrashRestoreSelectAndMoveKeepEveryFile) {
  WritingProject project;
  {
    // A generated take remembers its voice; a copy carries it along.
    auto store = core::Store::open(project.root());
    ASSERT_TRUE(store);
    (*store->project.edit("L1"))->takes[0].extra["voice"] = {{"provider", "apple"}};
    // The tool reads the project from disk, so the voice must be committed before the copy is
    // asked for.
    ASSERT_TRUE(store->commit());
  }
  const Value copied = project.result(
      "manage_take", {{"id", "L1"}, {"take", "t001"}, {"action", "copy"}, {"target", "L4"}});
  EXPECT_EQ(keys(copied), (std::vector<std::string>{"action", "take", "id", "revision"}));
  // The reply names the take as it is known on the target line. L4 had no takes, so the copy
  // becomes t001 there, the same id as its source on L1.
  EXPECT_EQ(copied.at("take"), "t001");
  EXPECT_EQ(copied.at("id"), "L4");
  {
    const core::Project now = project.opened();
    const core::Take* source = project.line(now, "L1").active();
    const core::Take* copy = project.line(now, "L4").active();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->transcript, source->transcript);
    EXPECT_EQ(copy->extra.at("voice"), Value({{"provider", "apple"}}));
    // The copy owns a separate file; otherwise trashing it below would take the audio away from L1
    // too.
    EXPECT_NE(copy->file, source->file);
  }
  EXPECT_EQ(rendered(project, "L4"), rendered(project, "L1"));

  // Trash moves the file aside; restore and select bring the take back.
  const Value trashed =
      project.result("manage_take", {{"id", "L4"}, {"take", "t001"}, {"action", "trash"}});
  EXPECT_EQ(trashed.at("take"), "t001");
  EXPECT_EQ(trashed.at("id"), "L4");
  {
    const core::Project now = project.opened();
    const core::Take& take = project.line(now, "L4").takes.at(0);
    // A trashed take stays in the line's list, with its path pointing at the file's new place. It
    // only stops being active.
    EXPECT_TRUE(take.trashed);
    EXPECT_TRUE(fs::exists(project.root() / take.file)) << take.file;
    EXPECT_EQ(project.line(now, "L4").active(), nullptr);
  }
  EXPECT_EQ(project.error("manage_take",
                          {{"id", "L4"}, {"take", "t001"}, {"action", "copy"}, {"target", "L3"}}),
            "Choose a take outside the trash");
  project.result("manage_take", {{"id", "L4"}, {"take", "t001"}, {"action", "restore"}});
  project.result("manage_take", {{"id", "L4"}, {"take", "t001"}, {"action", "select"}});
  ASSERT_NE(project.line(project.opened(), "L4").active(), nullptr);

  // A move gives the take the next id of its new line and takes its file along.
  const std::vector<std::string> before = audio_files(project.root());
  const Value moved = project.result(
      "manage_take", {{"id", "L2"}, {"take", "t001"}, {"action", "move"}, {"target", "L4"}});
  // L4 already holds t001, the restored copy, so the take arriving from L2 becomes t002. It is
  // also made active in place of t001.
  EXPECT_EQ(moved.at("take"), "t002");
  EXPECT_EQ(moved.at("id"), "L4");
  const core::Project now = project.opened();
  EXPECT_TRUE(project.line(now, "L2").takes.empty());
  ASSERT_EQ(project.line(now, "L4").active()->id, "t002");
  EXPECT_TRUE(fs::exists(project.root() / project.line(now, "L4").active()->file));
  // An equal count means that the move neither left a second file behind nor lost one.
  EXPECT_EQ(audio_files(project.root()).size(), before.size());
}

TEST(TakeWriting, WordsCorrectedAndReplacedThroughTheHistory) {
  WritingProject project;
  // Word positions start at 1, so word 2 is words.at(1) in the stored transcript.
  const Value corrected =
      project.result("correct_word", {{"id", "L1"}, {"word", 2}, {"text", "quack"}});
  EXPECT_EQ(keys(corrected), (std::vector<std::string>{"id", "reading", "revision"}));
  // The corrected word no longer agrees with the line's text, which pulls the match below 100.
  EXPECT_LT(corrected.at("reading").at("match_percent").get<double>(), 100);
  {
    const core::Project now = project.opened();
    const auto& words = project.line(now, "L1").active()->transcript->words;
    EXPECT_EQ(words.at(1).text, "quack");
    EXPECT_EQ(words.at(1).start_sample, 12000u);  // timing untouched
  }

  // L3 lasts half a second: 24000 frames at 48 kHz.
  const Value set = project.result("set_transcript",
                                   {{"id", "L3"},
                                    {"words",
                                     {{{"text", " Nothing "}, {"start_ms", 0}, {"end_ms", 150}},
                                      {{"text", "heard"}, {"start_ms", 150}, {"end_ms", 300}},
                                      {{"text", "yet."}, {"start_ms", 310}, {"end_ms", 500}}}}});
  EXPECT_EQ(keys(set), (std::vector<std::string>{"id", "words", "reading", "revision"}));
  EXPECT_EQ(set.at("words"), 3);
  EXPECT_EQ(set.at("reading").at("match_percent"), 100);
  const core::Project now = project.opened();
  const auto& transcript = *project.line(now, "L3").active()->transcript;
  EXPECT_EQ(transcript.engine, "external");
  EXPECT_EQ(transcript.locale, "en-US");
  ASSERT_EQ(transcript.words.size(), 3u);
  // The spaces around the word sent as " Nothing " are trimmed before it is stored.
  EXPECT_EQ(transcript.words[0].text, "Nothing");
  // At 48 samples per millisecond, 310 ms is 14880 and 500 ms is 24000. An end equal to the take's
  // length is accepted, and so is the 10 ms gap before this word.
  EXPECT_EQ(transcript.words[2].start_sample, 14880u);
  EXPECT_EQ(transcript.words[2].end_sample, 24000u);

  // Taken after the successful edits above, so the comparison at the end covers the refused calls
  // alone.
  const std::string before = project.bytes();
  const auto words = [](Value list) { return Value({{"id", "L3"}, {"words", std::move(list)}}); };
  // The timing cases sit just outside the rules: 501 ms is one past the 500 ms take, a word
  // starting at 100 overlaps one ending at 200, and a word from 100 to 100 has no length. The
  // track ep_001_b has a take but no transcript, which is a different refusal from L4, which has
  // no take at all.
  const std::vector<Refusal> refusals = {
      {"correct_word", {{"id", "L4"}, {"word", 1}, {"text", "x"}}, "Choose a recorded line"},
      {"correct_word",
       {{"id", "ep_001_b"}, {"word", 1}, {"text", "x"}},
       "Transcribe this take first"},
      {"correct_word", {{"id", "L1"}, {"word", 1}, {"text", "  "}}, "Provide text"},
      {"correct_word", {{"id", "L9"}, {"word", 1}, {"text", "x"}}, "Unknown line L9"},
      {"set_transcript", {{"id", "L4"}, {"words", Value::array()}}, "Choose a recorded line"},
      {"set_transcript", words({{{"text", "two words"}, {"start_ms", 0}, {"end_ms", 10}}}),
       "Provide one word per timestamp"},
      {"set_transcript", words({{{"text", "late"}, {"start_ms", 0}, {"end_ms", 501}}}),
       "Word time extends past the end of the take"},
      {"set_transcript",
       words({{{"text", "a"}, {"start_ms", 0}, {"end_ms", 200}},
              {{"text", "b"}, {"start_ms", 100}, {"end_ms", 300}}}),
       "Invalid word timing"},
      {"set_transcript", words({{{"text", "a"}, {"start_ms", 100}, {"end_ms", 100}}}),
       "Invalid word timing"},
  };
  ASSERT_NO_FATAL_FAILURE(project.expect_refused(refusals));
  EXPECT_EQ(project.bytes(), before);
}

TEST(TakeWriting, TakeRefusalsLeaveProjectAndFilesAsTheyWere) {
  WritingProject project;
  const std::string before = project.bytes();
  const std::vector<std::string> files = audio_files(project.root());
  // Hides the fixture's type of the same name within this test; there is no tool field because
  // each case calls manage_take.
  struct Refusal {
    Value arguments;
    const char* message;
  };
  // An empty message means that the call must fail but its wording is not compared.
  const std::vector<Refusal> refusals = {
      {{{"id", "L1"}, {"take", "t009"}, {"action", "select"}}, ""},
      {{{"id", "L1"}, {"take", "t001"}, {"action", "move"}}, "Provide target"},
      {{{"id", "L1"}, {"take", "t001"}, {"action", "move"}, {"target", "L1"}},
       "Choose a different line"},
      {{{"id", "L1"}, {"take", "t001"}, {"action", "copy"}}, "Provide target"},
      {{{"id", "L1"}, {"take", "t001"}, {"action", "copy"}, {"target", "L9"}}, "Unknown line L9"},
      {{{"id", "L9"}, {"take", "t001"}, {"action", "trash"}}, "Unknown line L9"},
  };
  std::vector<Value> messages;
  // All cases go through one call and are matched to their replies by position, so a refused
  // request must still produce exactly one reply. The size check below guards the indexing.
  for (size_t i = 0; i < refusals.size(); ++i)
    messages.push_back(tool_call(static_cast<int64_t>(i), "manage_take", refusals[i].arguments));
  const std::vector<Value> replies = project.calls(messages);
  ASSERT_EQ(replies.size(), refusals.size());
  for (size_t i = 0; i < refusals.size(); ++i) {
    const std::string error = tool_error(replies[i]);
    if (*refusals[i].message) {
      EXPECT_EQ(error, refusals[i].message) << i;
    }
  }
  EXPECT_EQ(project.bytes(), before);
  // The file listing catches audio that was copied or moved before the call was refused.
  EXPECT_EQ(audio_files(project.root()), files);
}

// 160,380 frames last 3341.25 ms and show as 3341 ms; both 3341 and 3342 name the take's end.
TEST(TakeWriting, MillisecondRangesReachTheTakesEnd) {
  WritingProject project;
  fs::remove(project.root() / "takes/L3/t001.wav");
  // Replaces the half-second recording of L3 with a longer one under the same name: 160380 / 48 =
  // 3341.25 ms.
  project.write_audio("takes/L3/t001.wav", 1, std::vector<float>(160380, 0.25f));
  const auto deleting = [](uint64_t start_ms, uint64_t end_ms) {
    return Value{{"id", "L3"},
                 {"action", "delete"},
                 {"range", {{"start_ms", start_ms}, {"end_ms", end_ms}}}};
  };
  // Ending at 3341 or 3342 counts as the whole take, so both are refused with the advice to use
  // Trash. 3343 lies beyond the rounded-up end and is a range error instead.
  project.expect_refused({
      {"edit_audio", deleting(0, 3341), "Use Trash to remove an entire take"},
      {"edit_audio", deleting(0, 3342), "Use Trash to remove an entire take"},
      {"edit_audio", deleting(3000, 3343), "Range exceeds the take"},
  });
  // The end 3342 is pulled back to the last frame, so the final quarter millisecond goes too. What
  // remains is 3000 * 48 = 144000 frames; cutting at exactly 3341 ms would have left 12 stray
  // frames at the end.
  EXPECT_EQ(project.result("edit_audio", deleting(3000, 3342)).at("duration_ms"), 3000);
  EXPECT_EQ(rendered(project, "L3").size(), 144000u);
}

TEST(TakeWriting, TwoHostRecordingSplitIntoTheEpisodeTracksWithProgress) {
  WritingProject project;
  // One second, a different level on each channel.
  std::vector<float> stereo;
  // Samples are interleaved, first channel then second, so 48000 frames make 96000 values.
  for (int i = 0; i < 48000; ++i) {
    stereo.push_back(0.5f);
    stereo.push_back(-0.25f);
  }
  project.write_audio("imports/talk.wav", 2, stereo);
  const std::vector<Value> replies = project.calls({with_progress(
      tool_call(1, "import_episode", {{"episode_id", "ep_001"}, {"file", "imports/talk.wav"}}))});
  ASSERT_FALSE(replies.empty());
  // Progress notices share the output with the reply and come before it, so the tool's result is
  // the last message.
  const Value result = tool_result(replies.back());
  EXPECT_EQ(keys(result), (std::vector<std::string>{"tracks", "revision"}));
  ASSERT_EQ(result.at("tracks").size(), 2u);
  const std::vector<std::string> sent = notices(replies);
  ASSERT_FALSE(sent.empty());
  // The final notice must show the work as complete; 96000 is 48000 frames for each of the two
  // tracks.
  EXPECT_EQ(sent.back(), "Separating host tracks 96000/96000");

  const core::Project now = project.opened();
  for (const char* track : {"ep_001_a", "ep_001_b"}) {
    const core::Take* take = project.line(now, track).active();
    ASSERT_NE(take, nullptr) << track;
    // Both tracks already had a take, so the import adds t002 and makes it active without
    // replacing t001.
    EXPECT_EQ(take->id, "t002") << track;
    EXPECT_EQ(take->format.channels, 1);
  }
  // The first channel goes to ep_001_a and the second to ep_001_b; the different levels and signs
  // would expose a swap or a mix. The tolerance allows for rounding in the stored sample format.
  EXPECT_NEAR(rendered(project, "ep_001_a").at(100), 0.5f, 1e-3);
  EXPECT_NEAR(rendered(project, "ep_001_b").at(100), -0.25f, 1e-3);
}

}  // namespace
}  // namespace quorvel_cli::mcp

namespace quorvel_cli::mcp {
namespace {

using namespace testing;

// Arguments the catalogue's schema refuses before a tool runs still get the tool's own words
// when the operation is called directly.
TEST(WritingRules, ArgumentsTheSchemaWouldRefuseFirst) {
  WritingProject project;
  const std::string before = project.bytes();
  Context context;
  context.project = project.root();
  // A value of the wrong type, such as a string for lines, gets the same message as a missing one.
  // The last set_transcript case uses the largest 64-bit unsigned number: turning it into samples
  // by plain multiplication would wrap round, yet it must still be reported as past the end.
  const std::vector<std::tuple<const char*, Value, const char*>> cases = {
      {"add_lines", Value::object(), "Provide lines"},
      {"add_lines", {{"lines", "L5"}}, "Provide lines"},
      {"update_line", {{"id", "L1"}}, "Provide changes"},
      {"update_line", {{"id", "L1"}, {"changes", "x"}}, "Expected line changes"},
      {"update_lines", {{"updates", Value::object()}}, "Provide line updates"},
      {"correct_word", {{"id", "L1"}, {"text", "x"}}, "Choose a word"},
      {"correct_word", {{"id", "L1"}, {"word", 0}, {"text", "x"}}, "Word positions start at 1"},
      {"set_transcript", {{"id", "L1"}}, "Provide a list of timed words"},
      {"set_transcript",
       {{"id", "L1"}, {"words", {{{"text", "a"}, {"start_ms", -5}, {"end_ms", 10}}}}},
       "Provide timestamps in milliseconds"},
      {"set_transcript",
       {{"id", "L1"}, {"words", {{{"text", "a"}, {"start_ms", 1.5}, {"end_ms", 10}}}}},
       "Provide timestamps in milliseconds"},
      {"set_transcript",
       {{"id", "L1"},
        {"words", {{{"text", "a"}, {"start_ms", 0}, {"end_ms", 18446744073709551615ull}}}}},
       "Word time extends past the end of the take"},
      {"manage_take", {{"take", "t001"}, {"action", "trash"}}, "Provide id"},
      {"rename_line", {{"id", "L1"}}, "Provide new_id"},
  };
  for (const auto& [tool, arguments, message] : cases) {
    auto outcome = call_tool(context, tool, arguments);
    // Stops the test if a call succeeds, because the next line reads the error, which exists only
    // on failure.
    ASSERT_FALSE(outcome) << tool << " " << core::json::write(arguments);
    EXPECT_EQ(outcome.error().text(), message) << tool << " " << core::json::write(arguments);
  }
  EXPECT_EQ(project.bytes(), before);
}

}  // namespace
}  // namespace quorvel_cli::mcp
