/*
 * Checks the transcript pane: how words wrap, how a click selects one, and what the pane says
 * about recognition. Most tests change the active take's transcript or the studio's word state in
 * place, then draw a frame and look up ids such as "word:7". Word wrapping is tested alone on
 * plain widths. The last test runs flite and PocketSphinx for real, so both must be installed,
 * with an en-US model.
 */
#include "quorvel/gui/views/transcript_pane.hpp"

#include <gtest/gtest.h>

#include "headless.hpp"
#include "quorvel/audio/recognition.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "studio_fixture.hpp"
#include "support/programs.hpp"

namespace quorvel_gui::testing {
namespace {

struct TranscriptPaneTest : StudioFixture {
  Headless ui;
  std::shared_ptr<Studio> studio;
  // Read when the view is drawn, so a test can narrow the pane at any time before its next frame.
  float width = 1100;

  void SetUp() override {
    script.save();
    studio = open();
    studio->prefs.book_transcript = true;
    studio->select_visible_line(0);
  }
  Headless::View view() {
    return ui.in_window([this](const view::Kit& kit) {
      // The height is asked for at the width that is then drawn, so both work from the same
      // wrapping.
      const float height = view::transcript_pane_height(kit, *studio, width);
      view::draw_transcript_pane(kit, *studio, {0, 100}, {width, height});
    });
  }
  // Both dereferences are unchecked: the first line needs an active take that holds a transcript.
  // A test that resets the transcript must fill it again before calling this.
  quorvel_core::transcript::Transcript& transcript() {
    return *studio->store.project.lines[0].active()->transcript;
  }
};

TEST(WrapWords, FillsEachLineAndKeepsTheOrder) {
  using Lines = std::vector<std::vector<std::size_t>>;
  // The gap is 2, so two words of 40 need 40 + 2 + 40 = 82: they share a line at 82 and part at
  // 81. No words give no lines, not one empty line.
  const struct {
    std::vector<float> widths;
    float room;
    Lines lines;
  } cases[] = {
      {{}, 100, {}},
      {{40, 40, 40}, 200, {{0, 1, 2}}},
      {{40, 40, 40}, 82, {{0, 1}, {2}}},
      {{40, 40, 40}, 81, {{0}, {1}, {2}}},
      {{300, 10, 10}, 100, {{0}, {1, 2}}},  // too wide: alone on its line
  };
  for (const auto& c : cases) {
    EXPECT_EQ(view::wrap_words(c.widths, c.room, 2), c.lines) << c.room;
  }
}

TEST_F(TranscriptPaneTest, NoActiveTakeNoPane) {
  // SetUp turned the transcript preference on, so the pane is absent here because of the missing
  // take.
  studio->select_visible_line(1);  // L2 is unrecorded
  const auto frame = ui.frame(view());
  EXPECT_EQ(frame.find("transcript"), nullptr);
  EXPECT_EQ(frame.find("book-transcript"), nullptr);
}

TEST_F(TranscriptPaneTest, AClickOnAWrappedWordSelectsThatWord) {
  // Thirty words of a tenth of a second each, inside the take's four seconds.
  auto& words = transcript().words;
  words.clear();
  // Each word sounds for half of its 4800 samples and is followed by a gap. The last one ends at
  // 29 * 4800 + 2400 = 141600, below the take's 4 * 48000 = 192000.
  for (uint64_t i = 0; i < 30; ++i) {
    quorvel_core::transcript::Word word;
    word.text = "word" + std::to_string(i);
    word.start_sample = i * 4800;
    word.end_sample = i * 4800 + 2400;
    words.push_back(word);
  }
  // The words were written straight into the project, so the take is loaded again before the
  // studio works with them.
  studio->load_selected_take();
  width = 260;
  const auto frame = ui.frame(view());
  const auto* first = frame.find("word:0");
  const auto* later = frame.find("word:7");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(later, nullptr);
  // If word 7 still fitted on the first line, the click below would prove nothing about wrapping.
  ASSERT_GT(later->min.y, first->min.y) << "word 7 is not on a later line";
  EXPECT_EQ(frame.texts_in("word:7"), std::vector<std::string>{"word7"});

  const auto clicked = ui.click(view(), "word:7");
  ASSERT_EQ(clicked, std::vector<std::string>{"word:7"});
  studio->run_command(clicked.front());
  EXPECT_EQ(selected_word(*studio), 7u);

  // Shift extends the selection from the anchor.
  ASSERT_TRUE(studio->handle_command("word-extend:9"));
  ASSERT_TRUE(studio->wave.selection);
  // The range runs from the start of word 7, 33600, to the end of word 9, 45600, including the
  // gaps between. That is three words, hence "3 of 30" below.
  EXPECT_EQ(studio->wave.selection->first, transcript().words[7].start_sample);
  EXPECT_EQ(studio->wave.selection->second, transcript().words[9].end_sample);
  const auto selected = ui.frame(view());
  EXPECT_TRUE(selected.shows("Replace with Voice…"));
  EXPECT_NE(selected.find("punch-in"), nullptr);
  EXPECT_TRUE(selected.shows("30 words   ·   3 of 30"));
}

TEST_F(TranscriptPaneTest, ShowsTheRecognitionStateAndTheMatchOfAnotherLine) {
  auto& take = *studio->store.project.lines[0].active();
  take.transcript.reset();
  studio->words.missing_model = "en-US";
  studio->words.read_check.reset();
  auto frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("On-device speech for en-US needs the package pocketsphinx-en-us"));
  EXPECT_NE(frame.find("install-model"), nullptr);
  EXPECT_EQ(frame.texts_in("transcribe"), std::vector<std::string>{"Transcribe on this computer"});

  // Words that read as the third visible line, L3.
  studio->store.project.lines[2].text = "Again, my old friend.";
  take.transcript = heard({"again", "my", "old", "friend"});
  studio->words.missing_model.reset();
  // The check is a stored result, so it is made only after the new transcript and L3's new text
  // are in place.
  studio->words.read_check = studio->store.project.check_read("L1");
  ASSERT_TRUE(studio->words.read_check);
  frame = ui.frame(view());
  ASSERT_TRUE(studio->words.read_check->suggested_line);
  EXPECT_TRUE(frame.shows("May match line 3")) << *studio->words.read_check->suggested_line;
  EXPECT_TRUE(frame.shows("Check reading"));
  EXPECT_NE(frame.find("Check Recording"), nullptr);

  // The words stay as they were; the flag alone changes the button's command.
  take.transcript->partial = true;
  frame = ui.frame(view());
  EXPECT_NE(frame.find("transcribe:partial"), nullptr);
}

// Real speech: flite reads three words, PocketSphinx hears them, and the pane lists them.
TEST_F(TranscriptPaneTest, ATakeHeardByPocketSphinxShowsItsWords) {
  {
    // The block ends the edit before the commit below. The format is changed along with the text
    // because flite's kal16 voice writes 16 kHz mono audio over the take's file.
    auto line = studio->store.project.edit("L1");
    (*line)->text = "One two three.";
    (*line)->active()->transcript.reset();
    (*line)->active()->format = quorvel_core::Format{16000, 1, 16};
  }
  ASSERT_TRUE(studio->store.commit());
  const fs::path file = script.root() / studio->store.project.lines[0].active()->file;
  const pid_t flite = quorvel_core::test_support::start_program(
      {"flite", "-voice", "kal16", "-t", "one two three", "-o", file.string()});
  ASSERT_GT(flite, 0) << "flite is needed";
  // The exit status is known only once flite has ended, so the recogniser cannot read a
  // half-written file.
  ASSERT_EQ(quorvel_core::test_support::exit_status(flite), 0);

  auto job = quorvel_audio::speech::RecognitionJob::create(studio->store, "L1", false);
  ASSERT_TRUE(job) << job.error().joined();
  auto outcome = job->run();
  ASSERT_TRUE(outcome) << outcome.error().joined();
  const auto* done = std::get_if<quorvel_audio::speech::Done>(&*outcome);
  ASSERT_NE(done, nullptr) << "no PocketSphinx model for en-US";
  // run() only hands back a transcript; apply() puts it in the store, and the take is then loaded
  // again.
  ASSERT_TRUE(job->apply(studio->store, done->transcript));
  studio->load_selected_take();

  const auto& heard_words = transcript().words;
  ASSERT_FALSE(heard_words.empty());
  EXPECT_EQ(transcript().engine, "pocketsphinx");
  const auto frame = ui.frame(view());
  for (std::size_t i = 0; i < heard_words.size(); ++i) {
    EXPECT_EQ(frame.texts_in("word:" + std::to_string(i)),
              std::vector<std::string>{heard_words[i].text})
        << i;
  }
  // Recognition may mishear a word, so only "two" is required, while each word that was heard must
  // appear in the pane.
  EXPECT_NE(transcript().text().find("two"), std::string::npos) << transcript().text();
}

}  // namespace
}  // namespace quorvel_gui::testing
