/*
 * Drives the word commands on a Studio opened from a project saved on disk, and checks the error
 * texts, playhead, selection, zoom and undo entries they leave. A test calls `start` first, which
 * saves the project, opens the Studio and loads the take, so edits to the script project must come
 * before that call. The tests then share one state with the commands: `wave.selection`,
 * `words.anchor` and `take_view`. `selected_word` is judged against the waveform selection, so
 * changing that selection directly also changes which word counts as selected.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/gui/model/screens.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using quorvel_core::transcript::Transcript;
using quorvel_core::transcript::WordRecognition;
using testing::StudioFixture;

// Samples in a second of the take. At one word a second this is also where word 1 starts.
constexpr uint64_t kSecond = 48000;

// L1 ("hello world hello", one word a second) loaded as the selected take; `words` replaces its
// transcript before the project is saved.
struct WordsTest : StudioFixture {
  std::shared_ptr<Studio> studio;

  // Passing nothing keeps the transcript the script already has, so a test that wants a take
  // without one must reset it before calling this.
  void start(std::optional<Transcript> words = std::nullopt) {
    if (words) script.project.lines[0].takes[0].transcript = std::move(words);
    script.save();
    studio = open();
    studio->prefs.line = "L1";
    studio->load_selected_take();
  }
  // Success gives an empty string, so comparing with a message also proves that the command
  // failed.
  std::string error_of(std::string_view name, std::string_view argument) {
    auto done = word_command(*studio, name, argument);
    return done ? std::string() : done.error().joined();
  }
};

// Replaces the timing from `heard` with short words, 500 samples long and 500 apart: word 7 runs
// from 7,000 to 7,500. A hundred words end at 99,500, well inside the 192,000 samples of a
// four-second take.
Transcript counted(std::size_t count) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) texts.push_back("w" + std::to_string(i));
  Transcript transcript = testing::heard(texts);
  for (std::size_t i = 0; i < count; ++i) {  // a 4-second take holds them all
    transcript.words[i].start_sample = i * 1000;
    transcript.words[i].end_sample = i * 1000 + 500;
  }
  return transcript;
}

TEST_F(WordsTest, PagesOfFortyWords) {
  start(counted(100));
  // Pages count from 0, so page 2 starts at word 80, which `counted` puts at sample 80,000. With
  // 100 words it is the last page and holds twenty.
  EXPECT_TRUE(word_command(*studio, "words-page", "2"));
  EXPECT_EQ(studio->take_view.playhead, 80u * 1000);
  // Turning a page moves the playhead but selects nothing.
  EXPECT_FALSE(studio->wave.selection);
  EXPECT_FALSE(studio->words.anchor);
  EXPECT_EQ(error_of("words-page", "3"), "End of transcript");
  // This still parses as a uint64_t, but forty times it would overflow, so it gets its own message
  // and not the one for a page past the end.
  EXPECT_EQ(error_of("words-page", "18446744073709551615"), "Invalid page");
  EXPECT_EQ(error_of("words-page", "x"), "Not a whole number: x");

  studio->prefs.line = "L2";  // no take
  EXPECT_EQ(error_of("words-page", "0"), "Transcribe this take first");
}

TEST_F(WordsTest, PageZeroOfATakeWithoutWords) {
  script.project.lines[0].takes[0].transcript.reset();
  start();
  EXPECT_EQ(error_of("words-page", "0"), "Transcribe this take first");
  EXPECT_EQ(error_of("review-edit", "0"), "Transcribe the take first");
}

TEST_F(WordsTest, SelectingWordsSetsTheWaveformSelection) {
  start(counted(10));
  ASSERT_TRUE(studio->select_words(7, false));
  // Extends backwards from word 7. The range still comes out in order, from the start of word 2 to
  // the end of word 7, and the playhead goes to its start, not to the anchor.
  ASSERT_TRUE(studio->select_words(2, true));
  EXPECT_EQ(studio->wave.selection, std::make_pair(uint64_t{2000}, uint64_t{7500}));
  EXPECT_EQ(studio->take_view.playhead, 2000u);
  EXPECT_EQ(selected_word(*studio), std::nullopt);  // a span of several words

  // The sign is read as part of the number: the result is word 4, where a step on from word 2
  // would give word 6.
  ASSERT_TRUE(word_command(*studio, "review-edit", "+4"));
  EXPECT_EQ(selected_word(*studio), 4u);
  EXPECT_EQ(studio->words.anchor, 4u);
  // Word 4 ends at 4,500. A range that stops at 4,400 no longer matches its bounds, so no word
  // counts as selected.
  studio->wave.selection = std::make_pair(uint64_t{4000}, uint64_t{4400});
  EXPECT_EQ(selected_word(*studio), std::nullopt);
}

TEST_F(WordsTest, ASelectionCentresInAZoomedView) {
  start();
  studio->take_view.zoom = 4;  // 48,000 frames in view
  ASSERT_TRUE(studio->select_words(2, false));
  // The word runs from 96,000 to 120,000: centred, the view starts at 84,000.
  EXPECT_EQ(studio->take_view.first_sample, 84000u);
  studio->take_view.zoom = 16;  // 12,000 frames: the word no longer fits
  ASSERT_TRUE(studio->select_words(1, false));
  // The word is 24,000 samples long, twice the view, so the zoom falls back to the whole take.
  EXPECT_EQ(studio->take_view.zoom, 1.0);
  EXPECT_EQ(studio->take_view.first_sample, 0u);
}

TEST_F(WordsTest, AWordPastATrimmedTakeAsksForANewTranscript) {
  // Five words at one a second run past the end of the four-second take.
  Transcript long_words = testing::heard({"one", "two", "three", "four", "five"});
  start(long_words);
  EXPECT_EQ(error_of("review-edit", "4"), "Audio has changed. Transcribe again.");
  EXPECT_FALSE(studio->wave.selection);
}

TEST_F(WordsTest, AlternateReadingsGoIntoTheCorrectWordSheet) {
  Transcript words = testing::heard({"hello", "world", "hello"});
  words.words[0].recognition = WordRecognition{std::nullopt, 80, {"yellow", "fellow"}};
  // When the first member is set it heads the list of readings: for this word reading 0 is "word",
  // ahead of "whirled".
  words.words[1].recognition = WordRecognition{"word", 70, {"whirled"}};
  start(words);
  EXPECT_EQ(error_of("word-alternate", "0"), "Select a word");
  // Selects the word as well as opening the sheet; before this no word was selected.
  ASSERT_TRUE(word_command(*studio, "review-correct", "0"));
  ASSERT_EQ(studio->sheet, "Correct Word");
  EXPECT_TRUE(word_command(*studio, "word-alternate", "1"));
  EXPECT_EQ(studio->input_value("Word"), "fellow");
  EXPECT_EQ(error_of("word-alternate", "2"), "No alternate reading");

  ASSERT_TRUE(word_command(*studio, "review-correct", "1"));
  EXPECT_TRUE(word_command(*studio, "word-alternate", "0"));
  EXPECT_EQ(studio->input_value("Word"), "word");

  // Word 2 was given no recognition. The sheet is still open here, so the missing readings cause
  // the error.
  ASSERT_TRUE(studio->select_words(2, false));
  EXPECT_EQ(error_of("word-alternate", "0"), "No alternate readings");
  studio->sheet.clear();
  ASSERT_TRUE(studio->select_words(0, false));
  EXPECT_EQ(error_of("word-alternate", "0"), "Open Correct Word");
}

TEST_F(WordsTest, ACorrectionIsAnUndoableEdit) {
  start();
  EXPECT_EQ(correct_word(*studio, "yellow").error().joined(), "Select one word to correct");
  studio->take_view.zoom = 4;
  ASSERT_TRUE(studio->select_words(1, false));
  ASSERT_TRUE(correct_word(*studio, "word"));
  EXPECT_EQ(studio->status, "Transcript corrected    Ctrl+Z to undo");
  // The view stays where the word is.
  EXPECT_EQ(studio->take_view.zoom, 4.0);
  EXPECT_EQ(studio->take_view.playhead, kSecond);
  EXPECT_EQ(selected_word(*studio), 1u);
  // Opening the project again from disk shows that the correction was saved and does not live in
  // the Studio alone.
  auto reopened = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(reopened);
  const auto* take = (*reopened->project.line("L1"))->active();
  EXPECT_EQ(take->transcript->text(), "hello word hello");
  // Selecting the word added no entry, so the single one is the correction.
  ASSERT_EQ(studio->undo_journal.entries().size(), 1u);
  EXPECT_EQ(studio->undo_journal.entries()[0], journal::Removed(journal::Edited{"L1", "t001"}));
}

TEST_F(WordsTest, ListeningStopsAnOpenPlaybackFirst) {
  start();
  studio->playback = Playback{};
  // With a playback open the command ends once it has stopped it, so word 1 is not selected
  // either.
  EXPECT_TRUE(word_command(*studio, "review-listen", "1"));
  EXPECT_FALSE(studio->playback);
  EXPECT_FALSE(studio->wave.selection);
  studio->playback = Playback{};
  EXPECT_TRUE(word_command(*studio, "listen-selection", ""));  // stops only
  EXPECT_FALSE(studio->playback);
  EXPECT_EQ(error_of("listen-selection", ""), "Select one or more words first");
  // A range of no length passes the check for a selection and fails the next one.
  studio->wave.selection = std::make_pair(uint64_t{10}, uint64_t{10});
  EXPECT_EQ(error_of("listen-selection", ""), "Select audio inside the take");
}

TEST_F(WordsTest, MovingATakeNeedsAUniqueMatch) {
  start();
  EXPECT_EQ(error_of("move-matched", ""), "No unique match");
}

TEST_F(WordsTest, TheViewIsFilteredBySearchOrANavigatorFilter) {
  start();
  EXPECT_FALSE(studio->is_filtered());
  studio->filters["chapter"] = "";
  EXPECT_FALSE(studio->is_filtered());
  studio->filters["chapter"] = "One";
  EXPECT_TRUE(studio->is_filtered());
  // Cleared so that the query alone has to make the view filtered.
  studio->filters.clear();
  studio->query = "hello";
  EXPECT_TRUE(studio->is_filtered());
}

}  // namespace
}  // namespace quorvel_gui
