/*
 * Tests hint gathering and the life of a recognition job. A job copies the active take, locale and
 * hints out of an open store, runs the recognizer on that copy, and later writes the heard words
 * back with apply. Because the project may change in between, many tests alter the store or the
 * job between create and apply, then compare memory and disk. Successful writes are checked by
 * reopening the project from its folder. The tests that recognise speech synthesise it with flite
 * first, so they need that program installed.
 */
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/edit.hpp"
#include "quorvel/audio/history.hpp"
#include "quorvel/audio/recognition.hpp"
#include "quorvel/core/json.hpp"
#include "recognition_fixtures.hpp"

namespace quorvel_audio::speech {
namespace {

namespace fs = std::filesystem;
using quorvel_core::transcript::Transcript;
using recognition_testing::Project;
using recognition_testing::transcript_of;
using recognition_testing::word;

// Characters are loose JSON values, so the tests below can also push entries that are not objects
// or whose name is not text.
quorvel_core::json::Value character(std::string name) {
  return quorvel_core::json::Value{{"name", std::move(name)}};
}

// Of the 105 entries the first five probe the filter and only the 60-byte name among them
// survives. It takes slot 0, Name0 to Name46 fill the other 47 slots, and Name47 onwards is cut by
// the limit of 48.
TEST(CollectHints, FirstFortyEightDistinctNamesOfOneToSixtyBytes) {
  quorvel_core::Project project = quorvel_core::Project::create("Demo");
  project.characters.push_back(character(""));
  project.characters.push_back(character(std::string(61, 'x')));
  project.characters.push_back(character(std::string(60, 'y')));
  // An entry without a name object and one with a numeric name are passed over; neither makes the
  // whole collection fail.
  project.characters.push_back(quorvel_core::json::Value("Plain text entry"));
  project.characters.push_back(quorvel_core::json::Value{{"name", 7}});
  for (int i = 0; i < 100; ++i) project.characters.push_back(character("Name" + std::to_string(i)));
  const auto hints = collect_hints(project);
  ASSERT_EQ(hints.size(), 48u);
  EXPECT_EQ(hints[0], std::string(60, 'y'));
  for (int i = 0; i < 47; ++i) EXPECT_EQ(hints[i + 1], "Name" + std::to_string(i));
}

// Characters come first, then speakers in line order. Names are compared exactly, so "ada" and "
// Ada" each count as new beside "Ada", while the second "Bo" and the empty speaker add nothing.
TEST(CollectHints, SpeakersOfLinesFollowWithoutRepeats) {
  quorvel_core::Project project = quorvel_core::Project::create("Demo");
  project.characters.push_back(character("Ada"));
  project.characters.push_back(character("ada"));
  project.characters.push_back(character("Ada"));
  for (const char* speaker : {"Bo", "Ada", " Ada", "", "Bo"}) {
    quorvel_core::Line line;
    line.id = "L" + std::to_string(project.lines.size() + 1);
    line.character = speaker;
    project.lines.push_back(line);
  }
  project.lines.push_back(quorvel_core::Line{});  // no speaker
  EXPECT_EQ(collect_hints(project), (std::vector<std::string>{"Ada", "ada", "Bo", " Ada"}));
}

TEST(RecognitionJobCreate, SnapshotsTheActiveTake) {
  // Project here is the test fixture that owns a folder and a store, not quorvel_core::Project,
  // which the hint tests above build in memory.
  Project fixture;
  fixture.store.project.characters.push_back(character("Ada"));
  auto job = RecognitionJob::create(fixture.store, "L1", true);
  ASSERT_TRUE(job) << job.error().joined();
  EXPECT_EQ(job->root, fixture.store.root);
  EXPECT_EQ(job->line, "L1");
  EXPECT_EQ(job->take, fixture.take());
  // This is the locale the fixture gives the project; the second half of the test shows that a
  // locale set on the line itself wins.
  EXPECT_EQ(job->locale, "en-US");
  EXPECT_EQ(job->hints, std::vector<std::string>{"Ada"});
  EXPECT_TRUE(job->install);

  (*fixture.store.project.edit("L1"))->locale = "en-GB";
  // The new locale was never committed, so this also shows that create reads the open project and
  // not the file on disk.
  job = RecognitionJob::create(fixture.store, "L1", false);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->locale, "en-GB");
  EXPECT_FALSE(job->install);
}

TEST(RecognitionJobCreate, RefusesUnknownLinesAndLinesWithoutATake) {
  Project fixture;
  auto unknown = RecognitionJob::create(fixture.store, "L9", false);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().joined(), "Unknown line L9");

  // Trashing the sole take leaves the line with nothing to transcribe, which gives the same
  // message as a line that never had a take.
  fixture.take().trashed = true;
  auto trashed = RecognitionJob::create(fixture.store, "L1", false);
  ASSERT_FALSE(trashed);
  EXPECT_EQ(trashed.error().joined(), "Choose a recorded line first");

  Project empty(0, false);
  auto none = RecognitionJob::create(empty.store, "L1", false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().joined(), "Choose a recorded line first");
}

TEST(RecognitionJobRun, PassesOnPathAndFileErrors) {
  Project fixture;
  auto job = RecognitionJob::create(fixture.store, "L1", false);
  ASSERT_TRUE(job);
  // The job holds its own copy of the take, so bad paths can be planted here without touching the
  // store. This one climbs out of the project folder and is refused by its form.
  job->take.file = "../outside.wav";
  auto unsafe = job->run();
  ASSERT_FALSE(unsafe);
  EXPECT_EQ(unsafe.error().joined(), "Unsafe relative path ../outside.wav");

  job->take.file = "takes/L1/missing.wav";
  EXPECT_FALSE(job->run());

  // With edits present the audio is put together from pieces, and a piece whose source file is
  // absent must fail the run too.
  job->take.edits = {quorvel_core::Piece{false, "takes/L1/missing.wav", 0, 100}};
  EXPECT_FALSE(job->run());
}

// Both spans are ordered, do not overlap and end by frame 2000, well within the fixture's default
// 4800 frames, so apply has no ground to refuse the words themselves.
const Transcript kHeard = transcript_of({word("hello", 100, 900), word("world", 1000, 2000)});

// Every refusal of apply leaves the file and the project in memory as they were.
class ApplyRefusal : public ::testing::Test {
 protected:
  // The old word is committed before the job is made, so the job's snapshot, the project in memory
  // and the file all agree. Each test then disturbs one of them, and the refusal can be put down
  // to that change.
  void SetUp() override {
    fixture.take().transcript = transcript_of({word("hallo", 0, 10)});
    ASSERT_TRUE(fixture.store.commit());
    auto made = RecognitionJob::create(fixture.store, "L1", false);
    ASSERT_TRUE(made);
    job = *made;
  }
  // The copies are taken after the test has made its change, so the comparison shows what apply
  // did and nothing else. The file is compared byte for byte, which would also catch a rewrite
  // with equal content but other formatting. A failed ASSERT leaves this helper only, not the
  // calling test.
  void expect_refused(const std::string& message, const Transcript& transcript = kHeard) {
    const quorvel_core::Project before = fixture.store.project;
    const std::string bytes = fixture.on_disk();
    auto applied = job.apply(fixture.store, transcript);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().joined(), message);
    EXPECT_EQ(fixture.store.project, before);
    EXPECT_EQ(fixture.on_disk(), bytes);
  }

  Project fixture;
  RecognitionJob job;
};

TEST_F(ApplyRefusal, AnotherProjectIsOpen) {
  Project other;
  // Both fixtures hold a line L1 with a take t001, so the root is what tells the two projects
  // apart here.
  job.root = other.root();
  expect_refused("Project was closed");
}

TEST_F(ApplyRefusal, TheSameFolderWrittenOtherwiseIsNotAnotherProject) {
  // A doubled slash gives a different spelling of the same folder, and apply has to accept it.
  job.root =
      fs::path(fixture.root().parent_path().string() + "//" + fixture.root().filename().string());
  // The native strings are compared because path equality works element by element and would call
  // the two spellings equal, hiding a setup that no longer differs.
  ASSERT_NE(job.root.native(), fixture.store.root.native());
  EXPECT_TRUE(job.apply(fixture.store, kHeard));
}

TEST_F(ApplyRefusal, TheLineIsGone) {
  // Changing the job's line has the same effect as deleting the line from the project: the id no
  // longer resolves.
  job.line = "L2";
  expect_refused("Unknown line L2");
}

TEST_F(ApplyRefusal, TheTakeIsTrashedOrGone) {
  fixture.take().trashed = true;
  expect_refused("Take was moved");
  fixture.take().trashed = false;
  // From here on fixture.take() would find nothing, as it looks up "t001" by default; the rename
  // therefore comes last.
  fixture.take().id = "t002";
  expect_refused("Take was moved");
}

// Word positions are frame numbers in the audio that was heard, so a change to the file, edits,
// length or format makes them meaningless. Each case changes one such property and expects the
// same refusal.
TEST_F(ApplyRefusal, TheAudioChanged) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*change)(quorvel_core::Take&);
  } cases[] = {
      {"file", [](quorvel_core::Take& t) { t.file = "takes/L1/other.wav"; }},
      {"edits",
       [](quorvel_core::Take& t) {
         t.edits = {{false, t.file, 0, 10}};
       }},
      {"duration", [](quorvel_core::Take& t) { t.duration_ms += 1; }},
      {"rate", [](quorvel_core::Take& t) { t.format.sample_rate = 44100; }},
      {"channels", [](quorvel_core::Take& t) { t.format.channels = 2; }},
      {"bits", [](quorvel_core::Take& t) { t.format.bit_depth = 16; }},
  };
  const quorvel_core::Take original = fixture.take();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(fixture.take());
    expect_refused("Audio was edited. Transcribe the current take again.");
    // Without this reset the changes would pile up, and a later case could pass because of an
    // earlier one.
    fixture.take() = original;
  }
}

TEST_F(ApplyRefusal, TheUserCorrectedAWord) {
  // The job still remembers "hallo", so the differing word in the store marks a correction made
  // after the job began.
  ASSERT_TRUE(fixture.take().transcript->correct(0, "hello"));
  ASSERT_TRUE(fixture.store.commit());
  expect_refused(
      "The transcript was corrected while recognition was running. Your changes were kept.");
  // Removing the transcript altogether also counts as a change by the user, even though there are
  // no words left to overwrite.
  fixture.take().transcript.reset();
  expect_refused(
      "The transcript was corrected while recognition was running. Your changes were kept.");
}

TEST_F(ApplyRefusal, TheNewWordsAreInvalid) {
  // A word must have some length: start 10 and end 10 cover no frames.
  expect_refused("Invalid word timing", transcript_of({word("a", 10, 10)}));
  // Words may not overlap either: "b" starts at 5 while "a" runs until 10.
  expect_refused("Invalid word timing", transcript_of({word("a", 0, 10), word("b", 5, 20)}));
}

TEST_F(ApplyRefusal, ACommitRefusedForAnInactiveTakePutsTheWordsBack) {
  // The new take becomes active, so the job's t001 is no longer the active one and apply commits
  // it without going through the history.
  fixture.add_take("t002", "takes/L1/t002.wav", Project::quiet(4800));
  // Another program saved meanwhile: the commit is refused.
  const std::string outside = fixture.on_disk() + "\n";
  {
    // The inner block closes the stream, so the bytes are on disk before apply looks at the file.
    std::ofstream out(fixture.root() / "project.json", std::ios::binary | std::ios::trunc);
    out << outside;
  }
  const quorvel_core::Project before = fixture.store.project;
  auto applied = job.apply(fixture.store, kHeard);
  ASSERT_FALSE(applied);
  // Apply has to take the new words out of memory again once the commit fails, or the open project
  // would show a transcript that was never saved.
  EXPECT_EQ(fixture.store.project, before);
  EXPECT_EQ(fixture.on_disk(), outside);
}

// A history folder that is missing or empty counts as no history. If its contents cannot be
// listed, is_empty returns false and the answer is true.
bool has_history(const Project& fixture) {
  const fs::path folder = fixture.root() / ".quorvel/history";
  std::error_code ignored;
  return fs::exists(folder) && !fs::is_empty(folder, ignored);
}

// Expects exactly one history file and records a test failure otherwise, returning nullopt so the
// caller can stop. The folder must exist, since directory_iterator throws when it does not.
std::optional<history::History> only_history(const Project& fixture) {
  const fs::path folder = fixture.root() / ".quorvel/history";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  EXPECT_EQ(files.size(), 1u);
  if (files.size() != 1) return std::nullopt;
  auto decoded = history::decode_history(recognition_testing::read_text(files[0]).value_or(""));
  EXPECT_TRUE(decoded);
  return decoded ? std::optional(*decoded) : std::nullopt;
}

TEST(RecognitionJobApply, TheActiveTakeGetsItsWordsThroughTheHistory) {
  Project fixture;
  auto muted = fragment::Edit::cut(fixture.take(), 4800, "mute", 0, 100);
  ASSERT_TRUE(muted) << muted.error().joined();
  ASSERT_TRUE((history::Change{history::Change::Edit{*muted}}.save(fixture.store, "L1")));

  // The job is made after the mute is saved; one made earlier would hold a take without edits and
  // be refused as changed audio.
  auto job = RecognitionJob::create(fixture.store, "L1", false);
  ASSERT_TRUE(job);
  ASSERT_TRUE(job->apply(fixture.store, kHeard));
  EXPECT_EQ(fixture.take().transcript, kHeard);
  // The history moved along with the take, so the earlier edit can still be undone.
  const auto saved = only_history(fixture);
  ASSERT_TRUE(saved);
  // The fingerprint is computed from the take with its new words, so this fails if apply saves the
  // take but leaves the history pointing at its former state.
  EXPECT_EQ(saved->current, history::take_fingerprint(fixture.take()));
  // The single undo step is the mute; writing the transcript adds none of its own.
  EXPECT_EQ(saved->undo.size(), 1u);
  auto reopened = quorvel_core::Store::open(fixture.root());
  ASSERT_TRUE(reopened) << reopened.error().joined();
  EXPECT_EQ((*reopened->project.line("L1"))->active()->transcript, kHeard);
  EXPECT_TRUE(history::Change{history::Change::Undo{}}.save(fixture.store, "L1"));
  EXPECT_TRUE(fixture.take().edits.empty());
}

TEST(RecognitionJobApply, ATakeNoLongerActiveIsCommittedWithoutHistory) {
  Project fixture;
  auto job = RecognitionJob::create(fixture.store, "L1", false);
  ASSERT_TRUE(job);
  // Adding the take after the job is made moves the active mark to t002 while the job still names
  // t001.
  fixture.add_take("t002", "takes/L1/t002.wav", Project::quiet(4800));
  ASSERT_TRUE(job->apply(fixture.store, kHeard));
  EXPECT_EQ(fixture.take("t001").transcript, kHeard);
  EXPECT_FALSE(fixture.take("t002").transcript);
  EXPECT_FALSE(has_history(fixture));
  auto reopened = quorvel_core::Store::open(fixture.root());
  ASSERT_TRUE(reopened) << reopened.error().joined();
  // The first take is read by index because active() would now return t002.
  EXPECT_EQ((*reopened->project.line("L1"))->takes[0].transcript, kHeard);
}

// Synthesised speech at 48 kHz, as a take of the project would hold it.
Clip spoken(const std::string& text, const fs::path& scratch) {
  // The voice file is written into the scratch folder, for which callers pass the project's root,
  // so it disappears with the project.
  const fs::path voice = scratch / "voice.wav";
  EXPECT_TRUE(recognition_testing::synthesise(text, voice)) << "flite could not speak";
  auto read = Clip::read(voice);
  EXPECT_TRUE(read) << read.error().joined();
  if (!read) return {};
  // The synthesiser's own format need not match the fixture's takes, so the clip is brought to
  // mono, 24-bit, 48 kHz. An empty clip is returned on failure, which is why callers assert that
  // there are samples.
  auto converted = Clip::convert(*read, 48000, 1, 24);
  EXPECT_TRUE(converted) << converted.error().joined();
  return converted ? *converted : Clip{};
}

std::vector<std::string> texts_of(const Transcript& transcript) {
  std::vector<std::string> texts;
  for (const auto& w : transcript.words) texts.push_back(w.text);
  return texts;
}

// Ends are exclusive, so a word may end exactly at the frame count.
void expect_inside(const Transcript& transcript, uint64_t frames) {
  EXPECT_EQ(transcript.engine, "pocketsphinx");
  EXPECT_EQ(transcript.locale, "en-US");
  EXPECT_TRUE(transcript.check());
  for (const auto& w : transcript.words) EXPECT_LE(w.end_sample, frames);
}

TEST(RecognitionJobRecognises, SynthesisedSpeechIsWrittenIntoTheTake) {
  // The project starts without a take because the speech is synthesised inside its folder, which
  // must exist first.
  Project fixture(0, false);
  const Clip voice = spoken("one two three", fixture.root());
  ASSERT_FALSE(voice.samples.empty());
  fixture.add_take("t001", Project::kTakeFile, voice);

  auto job = RecognitionJob::create(fixture.store, "L1", false);
  ASSERT_TRUE(job) << job.error().joined();
  auto outcome = job->run();
  ASSERT_TRUE(outcome) << outcome.error().joined();
  ASSERT_TRUE(std::holds_alternative<Done>(*outcome));
  const Transcript& heard = std::get<Done>(*outcome).transcript;
  expect_inside(heard, voice.samples.size());
  const auto texts = texts_of(heard);
  // Requiring just the middle word lets the test pass when the recognizer mishears the others.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "two"), texts.end()) << heard.text();

  ASSERT_TRUE(job->apply(fixture.store, heard));
  auto reopened = quorvel_core::Store::open(fixture.root());
  ASSERT_TRUE(reopened) << reopened.error().joined();
  EXPECT_EQ((*reopened->project.line("L1"))->active()->transcript, heard);
}

// Points the system's temporary folder at a private one while alive.
struct PrivateTemp {
  fs::path folder;
  // Empty when TMPDIR was not set, so that the destructor removes the variable instead of leaving
  // it with some value.
  std::optional<std::string> saved;
  explicit PrivateTemp(const fs::path& path) : folder(path) {
    // The old value is copied into a string because a later setenv may invalidate the pointer
    // getenv returned.
    if (const char* old = ::getenv("TMPDIR")) saved = old;
    fs::create_directories(folder);
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~PrivateTemp() {
    if (saved)
      ::setenv("TMPDIR", saved->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
};

TEST(RecognitionJobRecognises, AnEditedTakeIsRenderedAndItsCopyRemoved) {
  Project fixture(0, false);
  const Clip voice = spoken("one two three", fixture.root());
  ASSERT_FALSE(voice.samples.empty());
  fixture.add_take("t001", Project::kTakeFile, voice);
  // Half a second of silence ahead of the whole take.
  fixture.take().edits = {quorvel_core::Piece{true, Project::kTakeFile, 0, 24000},
                          quorvel_core::Piece{false, Project::kTakeFile, 0, voice.samples.size()}};
  ASSERT_TRUE(fixture.store.commit());

  auto job = RecognitionJob::create(fixture.store, "L1", false);
  ASSERT_TRUE(job);
  // Declared after the fixture and so destroyed before it: TMPDIR is restored while the folder it
  // names still exists.
  const PrivateTemp temp(fixture.root() / "tmp");
  auto outcome = job->run();
  ASSERT_TRUE(outcome) << outcome.error().joined();
  ASSERT_TRUE(std::holds_alternative<Done>(*outcome));
  const Transcript& heard = std::get<Done>(*outcome).transcript;
  // The rendered audio is 24000 frames longer than the voice, and word positions count from the
  // start of the silence.
  expect_inside(heard, 24000 + voice.samples.size());
  ASSERT_FALSE(heard.words.empty());
  // The speech begins at frame 24000; the bound of 20000 leaves the recognizer 4000 frames, about
  // 83 ms, of leeway.
  EXPECT_GE(heard.words.front().start_sample, 20000u) << "the leading silence holds no words";
  // The rendered copy went to this private folder, so anything left here is a file that run did
  // not remove.
  EXPECT_TRUE(fs::is_empty(temp.folder));
}

TEST(RecognitionJobRecognises, RaisingTheStopFlagEndsALongRecognitionAtOnce) {
  Project fixture(0, false);
  Clip voice = spoken("one two three four five six seven eight nine ten", fixture.root());
  ASSERT_FALSE(voice.samples.empty());
  // A few minutes of speech, which takes the recognizer far longer than the wait below.
  const std::vector<float> once = voice.samples;
  // Whole copies are added until there are at least 11,520,000 samples, or 240 seconds. They come
  // from a separate vector because inserting a vector's own range into itself is not allowed.
  while (voice.samples.size() < 48000u * 240)
    voice.samples.insert(voice.samples.end(), once.begin(), once.end());
  fixture.add_take("t001", Project::kTakeFile, voice);
  auto job = RecognitionJob::create(fixture.store, "L1", false);
  ASSERT_TRUE(job);

  std::atomic<bool> stop{false};
  // Raises the flag from a second thread because run blocks this one until it ends.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  auto outcome = job->run(&stop);
  const auto took = std::chrono::steady_clock::now() - start;
  // The join comes before the assertions: a failed ASSERT returns at once, and destroying a thread
  // that is still joinable terminates the program.
  canceller.join();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().joined(), "On-device speech was cancelled");
  // The limit includes the 300 ms before the flag is raised, leaving about 2.7 seconds for the
  // recognizer to notice it and stop.
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST(RecognitionJobRecognises, TheBridgesRefusalIsPassedOnAsGiven) {
  // One second of quiet audio is enough, since the refusal concerns the language and not what was
  // said.
  Project fixture(48000);
  (*fixture.store.project.edit("L1"))->locale = "xx-XX";
  auto job = RecognitionJob::create(fixture.store, "L1", false);
  ASSERT_TRUE(job);
  auto outcome = job->run();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().joined(),
            "On-device speech is unavailable for this computer or language.");
}

}  // namespace
}  // namespace quorvel_audio::speech
