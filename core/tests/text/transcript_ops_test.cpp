/*
 * Exercises the transcript operations that read a range of words (text, pickup_text, span), cut or
 * join transcripts (slice, splice), and change words in place (correct, rescale). Positions are
 * sample counts, and a word covers its start up to but not including its end. Two rules run
 * through the cutting tests: a word is kept whole or dropped, and partial tells that audio in the
 * result may hold words the transcript lacks. The tests build small transcripts with made and
 * word, or with heard where only the texts matter, and compare whole words so that a stray change
 * in any field shows.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "heard.hpp"
#include "quorvel/core/read_check.hpp"
#include "quorvel/core/transcript.hpp"

namespace quorvel_core::transcript {
namespace {

using testing_support::heard;

// Leaves recognition empty, so comparing a result with word(...) also proves that no recognition
// was added.
Word word(std::string text, uint64_t start, uint64_t end) {
  return Word{std::nullopt, std::move(text), start, end};
}

// Engine is a parameter because splice compares the engines of its two pieces; the locale is the
// same throughout.
Transcript made(std::vector<Word> words, std::string engine = "apple-speech") {
  Transcript transcript;
  transcript.engine = std::move(engine);
  transcript.locale = "en-US";
  transcript.words = std::move(words);
  return transcript;
}

TEST(TranscriptText, JoinsWithSingleSpaces) {
  EXPECT_EQ(made({}).text(), "");
  EXPECT_EQ(heard({"Hello,"}).text(), "Hello,");
  EXPECT_EQ(heard({"one", "two", "three"}).text(), "one two three");
}

TEST(PickupText, TakesTheWordsReachingIntoTheWindow) {
  const Transcript transcript = heard({"a", "b", "c", "d"});  // 0-100, 100-200, ...
  EXPECT_EQ(transcript.pickup_text(0, 400), "a b c d");
  EXPECT_EQ(transcript.pickup_text(100, 200), "b");
  EXPECT_EQ(transcript.pickup_text(150, 250), "b c");
  // One sample on each side is enough: 99 is the last sample of "a" and 100 the first of "b".
  EXPECT_EQ(transcript.pickup_text(99, 101), "a b");
  EXPECT_EQ(transcript.pickup_text(400, 500), "");
  // An empty window takes nothing, even on the border between "b" and "c".
  EXPECT_EQ(transcript.pickup_text(200, 200), "");
}

TEST(PickupText, UsesTheCheckSuggestions) {
  const Transcript transcript = heard({"Give", "there,", "coat", "back"});
  const ReadCheck check = compare("Give their coat back", transcript);
  // The suggestion replaces the word but keeps its punctuation: "there," becomes "their,". Without
  // the check the heard text is returned.
  EXPECT_EQ(transcript.pickup_text(0, 400, &check), "Give their, coat back");
  EXPECT_EQ(transcript.pickup_text(0, 400), "Give there, coat back");
}

TEST(Span, RangeOfTheWordsOrTheReason) {
  const Transcript transcript = made({word("a", 10, 20), word("b", 30, 45), word("c", 50, 60)});
  // From the start of the first word to the end of the last, with the gaps between words included.
  EXPECT_EQ(transcript.span(0, 2).value(), (std::pair<uint64_t, uint64_t>{10, 60}));
  EXPECT_EQ(transcript.span(1, 1).value(), (std::pair<uint64_t, uint64_t>{30, 45}));
  EXPECT_EQ(transcript.span(3, 1).error().text(), "Choose the first word");
  // Both positions are out of range here; the first one is reported, so the order of the tests
  // matters.
  EXPECT_EQ(transcript.span(3, 9).error().text(), "Choose the first word");
  EXPECT_EQ(transcript.span(0, 3).error().text(), "Choose the last word");
  EXPECT_EQ(transcript.span(2, 0).error().text(), "Select words in reading order");
  // The first word starts before the last one ends though they are out of order.
  EXPECT_EQ(transcript.span(1, 0).error().text(), "Select words in reading order");
  EXPECT_EQ(made({}).span(0, 0).error().text(), "Choose the first word");
}

TEST(Slice, KeepsWholeWordsMovedToTheWindow) {
  Transcript transcript = made({word("one", 100, 200), word("two", 250, 300)});
  // Recognition data must travel with the word through a slice, which the comparison of
  // exact.words[0] confirms.
  transcript.words[0].recognition = WordRecognition{"won", 80, {"one", "wan"}};

  const Transcript exact = transcript.slice(100, 200);
  EXPECT_FALSE(exact.partial);
  ASSERT_EQ(exact.words.size(), 1u);
  EXPECT_EQ(exact.words[0].start_sample, 0u);
  EXPECT_EQ(exact.words[0].end_sample, 100u);
  EXPECT_EQ(exact.words[0].recognition, transcript.words[0].recognition);
  EXPECT_EQ(exact.engine, "apple-speech");
  EXPECT_EQ(exact.locale, "en-US");

  // The window starts in the middle of "one" (100 to 200), so that word is dropped and partial is
  // set. "two" moves by the window start: 250 - 150 = 100.
  const Transcript cut = transcript.slice(150, 300);
  EXPECT_TRUE(cut.partial);
  ASSERT_EQ(cut.words.size(), 1u);
  EXPECT_EQ(cut.words[0].text, "two");
  EXPECT_EQ(cut.words[0].start_sample, 100u);

  const Transcript outside = transcript.slice(200, 250);  // touches both words, overlaps none
  EXPECT_FALSE(outside.partial);
  EXPECT_TRUE(outside.words.empty());

  // The flag is inherited: this window holds both words whole, yet the slice cannot be more
  // complete than its source.
  transcript.partial = true;
  EXPECT_TRUE(transcript.slice(0, 1000).partial);
}

TEST(Splice, JoinsThePiecesAtTheirPlaces) {
  const Transcript base = made({word("a", 0, 100), word("b", 100, 200), word("c", 300, 400)});
  const Transcript insert = made({word("x", 10, 50)}, "elevenlabs");
  // Samples 200 to 300 of a 400-sample base are replaced by 60 new ones. "x" moves by the cut
  // start, 10 + 200 = 210, and "c" by the change in length, 300 - 100 + 60 = 260.
  const auto joined = Transcript::splice(base, 400, 200, 300, insert, 60);
  ASSERT_TRUE(joined);
  // Two different engines, "apple-speech" and "elevenlabs", cannot be named by one, so the result
  // says "mixed".
  EXPECT_EQ(joined->engine, "mixed");
  EXPECT_EQ(joined->locale, "en-US");
  EXPECT_FALSE(joined->partial);
  EXPECT_EQ(joined->words, (std::vector<Word>{word("a", 0, 100), word("b", 100, 200),
                                              word("x", 210, 250), word("c", 260, 360)}));
}

TEST(Splice, SameEngineStaysAndCutsMarkPartial) {
  const Transcript base = made({word("a", 0, 100), word("b", 100, 200)});
  // Deleting 50..150 cuts both words.
  const auto cut = Transcript::splice(base, 200, 50, 150, std::nullopt, 0);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->engine, "apple-speech");
  EXPECT_TRUE(cut->partial);
  EXPECT_TRUE(cut->words.empty());

  // Deleting exactly the first word.
  const auto clean = Transcript::splice(base, 200, 0, 100, std::nullopt, 0);
  ASSERT_TRUE(clean);
  EXPECT_FALSE(clean->partial);
  EXPECT_EQ(clean->words, std::vector<Word>{word("b", 0, 100)});

  // Muting with an empty transcript of the same engine.
  const Transcript silence = made({});
  // An empty transcript differs from an absent one: it states that the 100 inserted samples hold
  // no words, so the result is not partial.
  const auto muted = Transcript::splice(base, 200, 100, 200, silence, 100);
  ASSERT_TRUE(muted);
  EXPECT_EQ(muted->engine, "apple-speech");
  EXPECT_FALSE(muted->partial);
  EXPECT_EQ(muted->words, std::vector<Word>{word("a", 0, 100)});
}

TEST(Splice, AbsentPieces) {
  const Transcript base = made({word("a", 0, 100)});
  // With neither piece transcribed there is nothing to join, and the result is absent rather than
  // an empty transcript.
  EXPECT_EQ(Transcript::splice(std::nullopt, 100, 0, 0, std::nullopt, 50), std::nullopt);

  // 50 samples go in without a transcript, so their words are unknown and the result is partial.
  // "a" ends at 100, where the insert begins, and stays in place.
  const auto no_insert = Transcript::splice(base, 100, 100, 100, std::nullopt, 50);
  ASSERT_TRUE(no_insert);
  EXPECT_TRUE(no_insert->partial);
  EXPECT_EQ(no_insert->words, base.words);

  // An empty insert window needs no words.
  const auto nothing_inserted = Transcript::splice(base, 100, 100, 100, std::nullopt, 0);
  ASSERT_TRUE(nothing_inserted);
  EXPECT_FALSE(nothing_inserted->partial);

  const Transcript insert = made({word("x", 0, 10)}, "elevenlabs");
  const auto no_base = Transcript::splice(std::nullopt, 100, 20, 30, insert, 10);
  ASSERT_TRUE(no_base);
  // An absent base has no engine to disagree with, so the insert's own name is kept instead of
  // "mixed".
  EXPECT_EQ(no_base->engine, "elevenlabs");
  EXPECT_TRUE(no_base->partial);  // the base's audio around the insert has no words
  EXPECT_EQ(no_base->words, std::vector<Word>{word("x", 20, 30)});
}

TEST(Splice, PositionsNeverWrapAround) {
  const Transcript base = made({word("a", 0, 10), word("z", UINT64_MAX - 10, UINT64_MAX)});
  const Transcript insert = made({word("x", 0, 10)});
  // Moving "z" by the insert length would pass the largest 64-bit value. The position must stop at
  // UINT64_MAX, as a wrapped one would put the word near the start.
  const auto joined = Transcript::splice(base, UINT64_MAX, 10, 20, insert, UINT64_MAX - 5);
  ASSERT_TRUE(joined);
  // Equality is accepted, because a word pushed against the limit can have both ends there.
  for (const Word& w : joined->words) EXPECT_LE(w.start_sample, w.end_sample);
  EXPECT_EQ(joined->words.back().end_sample, UINT64_MAX);
}

TEST(Correct, KeepsTheFirstHeardText) {
  Transcript transcript = made({word("there", 0, 10), word("coat", 10, 20)});
  // This word already has a confidence and an alternative; a correction must add the original text
  // beside them, not replace them.
  transcript.words[1].recognition = WordRecognition{std::nullopt, 70, {"goat"}};

  ASSERT_TRUE(transcript.correct(0, "  their\t"));
  EXPECT_EQ(transcript.words[0].text, "their");
  // Surrounding blanks are trimmed before the text is stored, and the heard "there" is saved
  // because the word had no recognition yet.
  EXPECT_EQ(transcript.words[0].recognition, (WordRecognition{"there", std::nullopt, {}}));
  EXPECT_EQ(transcript.words[0].start_sample, 0u);

  // A second correction keeps the first heard text.
  ASSERT_TRUE(transcript.correct(0, "they're"));
  EXPECT_EQ(transcript.words[0].recognition->original, "there");
  // Back to what was heard: the correction undoes itself.
  ASSERT_TRUE(transcript.correct(0, "there"));
  EXPECT_EQ(transcript.words[0].text, "there");
  // Undoing clears the original but leaves an empty recognition in place, which is not equal to
  // having none.
  EXPECT_EQ(transcript.words[0].recognition, (WordRecognition{std::nullopt, std::nullopt, {}}));

  ASSERT_TRUE(transcript.correct(1, "goat"));
  EXPECT_EQ(transcript.words[1].recognition, (WordRecognition{"coat", 70, {"goat"}}));

  // The same text changes nothing, not even the recognition.
  const Transcript before = transcript;
  ASSERT_TRUE(transcript.correct(1, " goat "));
  EXPECT_EQ(transcript, before);
}

TEST(Correct, RefusesWhatIsNotOneWord) {
  Transcript transcript = made({word("there", 0, 10)});
  const Transcript before = transcript;
  // Unicode spaces count as blanks: no-break and em spaces alone trim down to nothing, and an
  // ideographic space splits a word in two. The last text is one character over the limit of 256.
  for (const std::string& text :
       {std::string(""), std::string(" \u00A0\u2003 "), std::string("two words"),
        std::string("a\u3000b"), std::string(257, 'x')}) {
    const Status status = transcript.correct(0, text);
    ASSERT_FALSE(status) << text;
    EXPECT_EQ(status.error().text(), "Enter a single word without spaces");
  }
  EXPECT_TRUE(transcript.correct(0, std::string(256, 'x')));
  // The 256-character correction succeeded, so the transcript is put back before the refusals
  // below are compared with it.
  transcript = before;
  // The text is tested before the position.
  EXPECT_EQ(transcript.correct(5, "").error().text(), "Enter a single word without spaces");
  // Position 1 is one past the only word.
  EXPECT_EQ(transcript.correct(1, "word").error().text(), "Choose a word in the transcript");
  EXPECT_EQ(transcript, before);
}

TEST(Rescale, RoundsToTheNearestFrame) {
  Transcript transcript =
      made({word("a", 1, 2), word("b", 2, 4), word("c", 100, 48000), word("d", 47000, 48000)});
  transcript.words[2].recognition = WordRecognition{"see", 50, {}};
  transcript.rescale(48000, 44100);
  // 1 -> 0.91875 -> 1; 2 -> 1.8375 -> 2; 4 -> 3.675 -> 4; 100 -> 91.875 -> 92.
  ASSERT_EQ(transcript.words.size(), 4u);
  EXPECT_EQ(transcript.words[0], word("a", 1, 2));
  EXPECT_EQ(transcript.words[1], word("b", 2, 4));
  EXPECT_EQ(transcript.words[2].start_sample, 92u);
  // A word that ends at the old length must end exactly at the new one.
  EXPECT_EQ(transcript.words[2].end_sample, 44100u);
  EXPECT_EQ(transcript.words[2].recognition->original, "see");
  EXPECT_EQ(transcript.words[3].start_sample, 43181u);  // 43181.25

  // Halves go up: 1 of 2 frames onto 1 frame is 0.5 -> 1.
  Transcript halves = made({word("a", 0, 1), word("b", 1, 2)});
  halves.rescale(2, 1);
  EXPECT_EQ(halves.words, std::vector<Word>{word("a", 0, 1)});  // b became 1..1 and went
}

TEST(Rescale, DropsCollapsedWordsAndClampsToTheLength) {
  Transcript transcript = made({word("a", 0, 3), word("b", 3, 4), word("c", 4, 1000)});
  transcript.rescale(1000, 10);
  // a: 0..0.03 -> 0..0, gone; b gone; c: 0.04 -> 0, 10.
  EXPECT_EQ(transcript.words, std::vector<Word>{word("c", 0, 10)});

  Transcript beyond = made({word("late", 900, 5000)});
  beyond.rescale(1000, 2000);
  // The start doubles to 1800; the end would be 10000 and is cut to the new length, 2000.
  EXPECT_EQ(beyond.words, std::vector<Word>{word("late", 1800, 2000)});
}

TEST(Rescale, HugePositionsDoNotOverflow) {
  Transcript transcript = made({word("a", UINT64_MAX / 2, UINT64_MAX - 1)});
  // The product of position and new length needs more than 64 bits, so it has to be computed in a
  // wider form.
  transcript.rescale(UINT64_MAX, UINT64_MAX - 1);
  ASSERT_EQ(transcript.words.size(), 1u);
  EXPECT_EQ(transcript.words[0].end_sample, UINT64_MAX - 2);
  // The exact result lies a tiny fraction above UINT64_MAX / 2 - 0.5, so it rounds up to
  // UINT64_MAX / 2. A calculation in double would lose that fraction.
  EXPECT_EQ(transcript.words[0].start_sample, UINT64_MAX / 2);
}

TEST(Rescale, NothingForAZeroOrEqualLength) {
  const Transcript original = made({word("a", 10, 20)});
  Transcript transcript = original;
  // An old length of 0 gives no ratio to scale by, so the positions are left alone.
  transcript.rescale(0, 100);
  EXPECT_EQ(transcript, original);
  transcript.rescale(48000, 48000);
  EXPECT_EQ(transcript, original);
  transcript.rescale(100, 0);  // everything collapses to 0
  EXPECT_TRUE(transcript.words.empty());
}

}  // namespace
}  // namespace quorvel_core::transcript
