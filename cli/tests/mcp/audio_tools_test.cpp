/*
 * Drives the tools that generate, transcribe, edit and import audio through MCP calls, on a
 * project in a temporary folder. Spoken sets up the lines, and its record() gives two of them real
 * speech, which the later calls hear, cut, splice or refuse to touch. After a call the tests open
 * the project again from disk, or compare the bytes of its file, so they see what was saved and
 * not only what the reply claims. The programs flite and ffmpeg have to be installed.
 */
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_files.hpp"
#include "quorvel/audio/clip.hpp"
#include "quorvel/core/store.hpp"
#include "session.hpp"
#include "speech/loopback_server.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_cli::mcp {
namespace {

using namespace quorvel_core::test_support;
using quorvel_core::Line;
using quorvel_core::Project;
using quorvel_core::Store;
using quorvel_core::Take;
using testing::ask;
using testing::run_program;
using testing::tool_call;
using testing::tool_error;
using testing::tool_result;
using testing::Value;

// ASSERT_TRUE returns from this function only. The calling test is marked as failed but goes on,
// so later failures in it may follow from this one.
void speak(const std::string& text, const fs::path& path) {
  ASSERT_TRUE(run_program({"flite", "-voice", "slt", "-t", text, "-o", path.string()}))
      << "flite could not speak";
}

// Two unrecorded lines that flite speaks clearly, and a third left without audio.
struct Spoken : testing::OneCallSessions<Spoken> {
  TempFolder folder;
  std::string path() const { return folder.path().string(); }
  const fs::path& root() const { return folder.path(); }

  // N3 has no character, which is why the plan names its speaker Narrator.
  Spoken() {
    Project project = make_project("Spoken");
    Line first = make_line("N1", "one two three four");
    first.character = "Ada";
    Line second = make_line("N2", "five six seven");
    second.character = "Bo";
    Line empty = make_line("N3", "nothing yet");
    project.lines = {first, second, empty};
    create(root(), project);
  }

  // Raw bytes, so that even a save that only rearranges the file would show.
  std::string bytes() const { return read_file(root() / "project.json"); }
  // ASSERT needs a function returning void, so a store that does not open is noted with EXPECT and
  // an empty project is returned.
  Project project() const {
    auto store = Store::open(root());
    EXPECT_TRUE(store) << store.error().joined();
    return store ? store->project : Project{};
  }
  // Gives the audio of the active take with its edits applied, or nothing when the line is
  // unrecorded. The project stays in a local variable because `take` points into it.
  std::vector<float> samples(const std::string& line) const {
    const Project opened = project();
    const Take* take = (*opened.line(line))->active();
    if (take == nullptr) return {};
    auto clip = quorvel_audio::Clip::render(root(), *take);
    EXPECT_TRUE(clip) << clip.error().joined();
    return clip ? clip->samples : std::vector<float>{};
  }
  // Records N1 and N2 with the system voice.
  void record() {
    // Without `commit` the call only plans. The revision of that plan goes into the second call,
    // which would be refused had the project been saved in between.
    const Value plan = result("generate_speech", {{"provider", "apple"}, {"voice", "flite:slt"}});
    const Value done = result("generate_speech", {{"provider", "apple"},
                                                  {"voice", "flite:slt"},
                                                  {"ids", {"N1", "N2"}},
                                                  {"commit", true},
                                                  {"if_revision", plan.at("revision")}});
    ASSERT_EQ(done.at("generated").size(), 2u) << quorvel_core::json::write(done);
  }
};

TEST(AudioTools, GeneratedSpeechIsTranscribedCutAndRestoredExactly) {
  Spoken project;
  const Value plan =
      project.result("generate_speech", {{"provider", "apple"}, {"voice", "flite:slt"}});
  EXPECT_EQ(plan.at("committed"), false);
  EXPECT_EQ(plan.at("count"), 3);
  // The lengths of the three texts, spaces included: 43 characters in all.
  EXPECT_EQ(plan.at("characters"), 18 + 14 + 11);
  EXPECT_EQ(plan.at("requires_billing_confirmation"), false);
  EXPECT_EQ(plan.at("elevenlabs_lines"), 0);
  EXPECT_EQ(plan.at("plan").at(0).at("speaker"), "Ada");
  EXPECT_EQ(plan.at("plan").at(2).at("speaker"), "Narrator");

  // A plan reviewed before another program saved is refused.
  const std::string stale = plan.at("revision").get<std::string>();
  // record() is the other save here: it writes two takes, so the revision kept in `stale` is out
  // of date.
  project.record();
  EXPECT_EQ(project.error("generate_speech",
                          {{"provider", "apple"}, {"commit", true}, {"if_revision", stale}}),
            "The project changed. Read it again and review the new plan.");
  const Project recorded = project.project();
  for (const char* id : {"N1", "N2"}) EXPECT_NE((*recorded.line(id))->active(), nullptr) << id;
  // N3 was in the plan but not among the ids that record() commits.
  EXPECT_EQ((*recorded.line("N3"))->active(), nullptr);

  const Value heard = project.result("transcribe", {{"ids", {"N1", "N2"}}});
  EXPECT_EQ(heard.at("failed"), Value::array());
  EXPECT_EQ(heard.at("cancelled"), false);
  ASSERT_EQ(heard.at("transcribed").size(), 2u);
  EXPECT_EQ(heard.at("transcribed").at(0).at("heard"), "one two three four");
  const Project transcribed = project.project();
  // `take` points into `transcribed`, a copy read at this moment. The edits below do not change
  // it, so its id can be compared with theirs.
  const Take& take = *(*transcribed.line("N1"))->active();
  ASSERT_TRUE(take.transcript);
  uint64_t frames = project.samples("N1").size();
  // The end of a word may equal the length of the take, hence "less or equal".
  for (const auto& word : take.transcript->words) EXPECT_LE(word.end_sample, frames);
  // Complete transcripts are not heard again unless asked.
  EXPECT_EQ(project.result("transcribe").at("transcribed"), Value::array());

  const std::vector<float> original = project.samples("N1");
  // A range of words may name its first word alone, while a range in milliseconds for a trim is
  // refused without end_ms.
  const Value cut = project.result(
      "edit_audio", {{"id", "N1"}, {"action", "delete"}, {"range", {{"first_word", 2}}}});
  EXPECT_LT(project.samples("N1").size(), original.size());
  EXPECT_EQ(cut.at("take"), take.id);
  const Value undone = project.result("edit_audio", {{"id", "N1"}, {"action", "undo"}});
  // The samples are compared exactly: undo has to bring back the same audio, not one of about the
  // same length.
  EXPECT_EQ(project.samples("N1"), original);
  EXPECT_GT(undone.at("duration_ms").get<uint64_t>(), cut.at("duration_ms").get<uint64_t>());
  // The cut was the only edit, so the first undo used up the history.
  EXPECT_EQ(project.error("edit_audio", {{"id", "N1"}, {"action", "undo"}}),
            "No earlier edit for this take");

  // Mute keeps the length.
  project.result("edit_audio",
                 {{"id", "N1"}, {"action", "mute"}, {"range", {{"start_ms", 0}, {"end_ms", 100}}}});
  EXPECT_EQ(project.samples("N1").size(), original.size());

  // Insert copies another line's take in at a word.
  project.result(
      "edit_audio",
      {{"id", "N1"}, {"action", "insert"}, {"range", {{"first_word", 2}}}, {"source_id", "N2"}});
  // The whole of N2 goes in and nothing of N1 is lost. The sum holds from the original length
  // because the cut was undone and the mute kept the length.
  EXPECT_EQ(project.samples("N1").size(), original.size() + project.samples("N2").size());
}

TEST(AudioTools, TranscriptionReportsEachTakeAndTheEnd) {
  Spoken project;
  project.record();
  Value request = tool_call(7, "transcribe", {{"ids", {"N1", "N2"}}});
  // Progress is sent for a call that carries a progressToken; without it there would be no notices
  // to collect.
  request["params"]["_meta"] = {{"progressToken", "t"}};
  const std::vector<Value> replies = testing::converse(project.path(), {request});
  std::vector<std::string> notices;
  // Notices have a "method" and the final reply has none, so this keeps the notices only.
  for (const Value& reply : replies)
    if (reply.contains("method"))
      notices.push_back(std::to_string(reply["params"]["progress"].get<uint64_t>()) + "/" +
                        std::to_string(reply["params"]["total"].get<uint64_t>()) + " " +
                        reply["params"]["message"].get<std::string>());
  // Two takes give three notices: one with nothing done, one after the first take, and the end
  // with a text of its own.
  EXPECT_EQ(notices, (std::vector<std::string>{"0/2 Transcribing recordings on this computer",
                                               "1/2 Transcribing recordings on this computer",
                                               "2/2 Transcription finished"}));
  EXPECT_EQ(replies.back().at("id"), 7);
}

TEST(AudioTools, RefusalsLeaveTheProjectFileAsItWas) {
  Spoken project;
  project.record();
  // Taken after record(), so the two new takes are part of the state that has to survive.
  const std::string before = project.bytes();
  struct Case {
    const char* tool;
    Value arguments;
    const char* message;
  };
  // The cases rest on what record() leaves: N1 and N2 have takes without transcripts, so choosing
  // words is refused, and N3 has no take at all. N1 has no edits yet, so there is nothing to
  // revert or redo.
  const Case cases[] = {
      {"edit_audio", {{"id", " "}, {"action", "trim"}}, "Provide id"},
      {"edit_audio", {{"id", "nope"}, {"action", "trim"}}, "Unknown line nope"},
      {"edit_audio", {{"id", "N3"}, {"action", "trim"}}, "Choose a recorded line"},
      {"edit_audio",
       {{"id", "N1"}, {"action", "trim"}, {"range", {{"first_word", 1}, {"start_ms", 0}}}},
       "Choose either words or milliseconds"},
      {"edit_audio",
       {{"id", "N1"}, {"action", "trim"}, {"range", {{"first_word", 1}}}},
       "Transcribe this line first"},
      {"edit_audio",
       {{"id", "N1"}, {"action", "trim"}, {"range", {{"start_ms", 0}}}},
       "Specify end_ms"},
      {"edit_audio",
       {{"id", "N1"}, {"action", "trim"}, {"range", {{"start_ms", 0}, {"end_ms", 999999}}}},
       "Range exceeds the take"},
      {"edit_audio", {{"id", "N1"}, {"action", "revert"}}, "This is already the original take"},
      {"edit_audio", {{"id", "N1"}, {"action", "redo"}}, "No edit to redo for this take"},
      {"edit_audio",
       {{"id", "N1"}, {"action", "split"}, {"range", {{"start_ms", 0}}}},
       "Choose a position inside the waveform"},
      {"edit_audio",
       {{"id", "N1"}, {"action", "insert"}, {"range", {{"start_ms", 10}}}},
       "Provide source_id"},
      {"edit_audio",
       {{"id", "N1"}, {"action", "insert"}, {"range", {{"start_ms", 10}}}, {"source_id", "N3"}},
       "Choose a recorded line"},
      {"import_audio", {{"id", "N1"}, {"file", "../outside.wav"}}, "Unsafe relative path"},
      {"import_audio", {{"id", "N1"}, {"file", "missing.wav"}}, ""},
      {"generate_speech",
       {{"provider", "cast"}, {"voice", "flite:slt"}},
       "Project cast uses each speaker's saved voice and model. Choose one provider to override "
       "them."},
      {"generate_speech",
       {{"provider", "apple"},
        {"ids", {"N1"}},
        {"missing_only", true},
        {"range", {{"start_ms", 0}, {"end_ms", 10}}}},
       "A pickup requires an existing recording"},
      {"generate_speech",
       {{"provider", "apple"}, {"ids", {"N1", "N2"}}, {"text", "hello"}},
       "Provide one explicit line ID for a pickup or text override"},
      {"generate_speech", {{"provider", "cast"}, {"ids", {"N3"}}}, "Choose a voice for Narrator"},
      {"generate_speech",
       {{"provider", "apple"}, {"ids", {"N3"}}, {"text", " "}},
       "Enter the words to speak for N3"},
      {"generate_speech",
       {{"provider", "elevenlabs"}, {"ids", {"N3"}}, {"commit", true}},
       "Obtain approval for ElevenLabs usage, then pass confirm_billing true"},
  };
  for (const Case& c : cases) {
    const std::string error = project.error(c.tool, c.arguments);
    // A message is matched as the start of the error, which may go on with details such as the
    // path. An empty one matches any text, so for missing.wav only the refusal and the unchanged
    // file count.
    EXPECT_TRUE(error.starts_with(c.message)) << c.tool << " " << c.arguments << ": " << error;
    // Compared after each case and not once at the end, so a refusal that wrote something is
    // named.
    EXPECT_EQ(project.bytes(), before) << c.tool << " " << c.arguments;
  }
}

TEST(AudioTools, ImportedFilesBecomeTakesOrSplicesAndLinksAreRefused) {
  Spoken project;
  speak("one two three four", project.root() / "spoken.wav");
  // The WAV is kept beside the MP3, because the splice below imports it.
  ASSERT_TRUE(run_program({"ffmpeg", "-v", "error", "-i", (project.root() / "spoken.wav").string(),
                           (project.root() / "spoken.mp3").string()}));
  const Value added = project.result("import_audio", {{"id", "N3"}, {"file", "spoken.mp3"}});
  EXPECT_EQ(added.at("replaced"), false);
  const Project imported = project.project();
  // Points into `imported`, which is not read again, so the id stays available after the splice.
  const Take* take = (*imported.line("N3"))->active();
  ASSERT_NE(take, nullptr);
  EXPECT_EQ(added.at("take"), take->id);
  // flite speaks these words in well over a second; the MP3 keeps that length.
  EXPECT_GT(added.at("duration_ms").get<uint64_t>(), 1000u);
  // Importing leaves the source file where it was.
  EXPECT_TRUE(fs::exists(project.root() / "spoken.mp3"));

  const size_t frames = project.samples("N3").size();
  // With a range the file replaces that part of the active take instead of becoming a new one, so
  // the take id stays the same.
  const Value spliced = project.result(
      "import_audio",
      {{"id", "N3"}, {"file", "spoken.wav"}, {"range", {{"start_ms", 100}, {"end_ms", 200}}}});
  EXPECT_EQ(spliced.at("replaced"), true);
  EXPECT_EQ(spliced.at("take"), take->id);
  // 100 ms are taken out and well over a second of speech goes in, so the take grows.
  EXPECT_GT(project.samples("N3").size(), frames);
  // The splice counts as one edit, and a single undo restores the length.
  project.result("edit_audio", {{"id", "N3"}, {"action", "undo"}});
  EXPECT_EQ(project.samples("N3").size(), frames);

  TempFolder outside;
  // The file exists and its path below has no "..", so the symlink is the only reason left to
  // refuse it.
  speak("hello", outside.path() / "elsewhere.wav");
  fs::create_directory_symlink(outside.path(), project.root() / "linked");
  const std::string before = project.bytes();
  EXPECT_TRUE(project.error("import_audio", {{"id", "N3"}, {"file", "linked/elsewhere.wav"}})
                  .starts_with("Refusing symlink"));
  EXPECT_EQ(project.bytes(), before);
}

TEST(AudioTools, LocalSpeechServerVoicesTakesAndItsFailuresAreListed) {
  Spoken project;
  speak("five six seven", project.root() / "reply.wav");
  // Read into memory once, so the server can answer with the same audio each time.
  const std::string wav = read_file(project.root() / "reply.wav");
  std::atomic<bool> fail{false};  // read on the server's thread
  // Declared after `wav` and `fail`, which its handler uses by reference, so it is destroyed
  // before them.
  quorvel_test::LoopbackServer server([&](const quorvel_test::Received&) {
    return fail.load() ? quorvel_test::Reply{500, "broken", 0} : quorvel_test::Reply{200, wav, 0};
  });
  ::setenv("QUORVEL_TTS_PORT", std::to_string(server.port()).c_str(), 1);

  // A commit without if_revision is accepted; the check applies only when a revision is given.
  const Value made = project.result(
      "generate_speech",
      {{"provider", "local"}, {"voice", "af_heart"}, {"ids", {"N2"}}, {"commit", true}});
  EXPECT_EQ(made.at("generated").size(), 1u);
  ASSERT_EQ(server.received().size(), 1u);
  // The request has to carry the text of N2, the one line asked for.
  EXPECT_NE(server.received()[0].body.find("five six seven"), std::string::npos);

  fail = true;
  // call() returns the whole reply, needed here because a failed call still lists its lines under
  // structuredContent.
  const Value reply = project.call(
      "generate_speech",
      {{"provider", "local"}, {"voice", "af_heart"}, {"ids", {"N3"}}, {"commit", true}});
  EXPECT_EQ(reply.at("result").at("isError"), true);
  const Value& failed = reply.at("result").at("structuredContent").at("failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed.at(0).at("id"), "N3");
  // The server's error must not leave a take behind.
  EXPECT_EQ((*project.project().line("N3"))->active(), nullptr);
  ::unsetenv("QUORVEL_TTS_PORT");
}

}  // namespace
}  // namespace quorvel_cli::mcp
