/*
 * Checks edits to a take as plain values: Edit::cut and Edit::extend compute new pieces and words,
 * apply and apply_to write them into a take or a line, and encode_edit and decode_edit carry them
 * through JSON. Pieces and words are half-open frame ranges; pieces count in their source file,
 * words in the edited take. The builder functions return a fresh take on each call, so a test can
 * change its copy and still compare with an untouched one.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_fixtures.hpp"
#include "quorvel/audio/edit.hpp"

namespace quorvel_audio::fragment {
namespace {

using namespace edits_testing;

// Only compared as a string. The tests pass lengths in as numbers and create no file under this
// path.
constexpr const char* kFile = "takes/L1/t001.wav";

// An unedited take of 1000 frames with three words.
Take plain_take() {
  Take take;
  take.id = "t001";
  take.file = kFile;
  // The words are named by position, w0, w1 and w2, which lets a test tell which of them survived.
  take.transcript = words({{100, 200}, {300, 400}, {600, 700}});
  return take;
}

// Two pieces of 400 and 600 frames, so the take is again 1000 frames long, with a boundary at 400.
// The original words differ from the current ones on purpose: a revert that returned the wrong set
// would show.
Take edited_take() {
  Take take = plain_take();
  take.edits = {piece(kFile, 0, 400), piece("takes/L1/imports/clip-aaaaaa.wav", 0, 600)};
  take.original_transcript = words({{10, 20}});
  return take;
}

// One refused call of Edit::cut: `frames` is the length of the take and `name` labels the row when
// an expectation fails.
struct Refusal {
  const char* name;
  Take take;
  uint64_t frames;
  const char* op;
  uint64_t start;
  uint64_t end;
  const char* message;
};

// The rows also fix the order of the checks. "stretch" up to 2000 is refused for its range, and
// only "stretch" up to 10 for its name. A split at 0 of an empty take gets the range message,
// while the same split of a 1000-frame take gets the one about the position.
TEST(EditCut, RefusesWithTheMessageOfEachOperation) {
  const std::vector<Refusal> cases = {
      {"end beyond the take", plain_take(), 1000, "cut", 10, 1001,
       "Choose a range within the take"},
      {"start after end", plain_take(), 1000, "trim", 20, 10, "Choose a range within the take"},
      {"empty take", plain_take(), 0, "split", 0, 0, "Choose a range within the take"},
      {"range tested before the name", plain_take(), 1000, "stretch", 0, 2000,
       "Choose a range within the take"},
      {"unknown name", plain_take(), 1000, "stretch", 0, 10, "Unknown audio edit"},
      {"empty cut", plain_take(), 1000, "cut", 10, 10, "Choose a range to delete"},
      {"empty delete", plain_take(), 1000, "delete", 10, 10, "Choose a range to delete"},
      {"whole take cut", plain_take(), 1000, "cut", 0, 1000, "Use Trash to remove an entire take"},
      {"whole take delete", plain_take(), 1000, "delete", 0, 1000,
       "Use Trash to remove an entire take"},
      {"empty trim", plain_take(), 1000, "trim", 5, 5, "Choose the audio to keep"},
      {"empty mute", plain_take(), 1000, "mute", 5, 5, "Choose audio to silence"},
      {"split at 0", plain_take(), 1000, "split", 0, 0, "Choose a position inside the waveform"},
      {"split at the end", plain_take(), 1000, "split", 1000, 1000,
       "Choose a position inside the waveform"},
      {"revert of an unedited take", plain_take(), 1000, "revert", 0, 0,
       "This is already the original take"},
  };
  for (const auto& c : cases) {
    auto edit = Edit::cut(c.take, c.frames, c.op, c.start, c.end);
    ASSERT_FALSE(edit) << c.name;
    EXPECT_EQ(edit.error().text(), c.message) << c.name;
  }
}

// Removing [250, 450) takes out 200 frames. w0 at [100, 200) lies before the gap and stays, w1 at
// [300, 400) lies inside and goes, and w2 moves from [600, 700) to [400, 500).
TEST(EditCut, CutAndDeleteRemoveTheRangeAndItsWords) {
  auto cut = Edit::cut(plain_take(), 1000, "cut", 250, 450);
  auto deleted = Edit::cut(plain_take(), 1000, "delete", 250, 450);
  ASSERT_TRUE(cut) << cut.error().joined();
  ASSERT_TRUE(deleted);
  EXPECT_EQ(*cut, *deleted);
  EXPECT_EQ(cut->parts, (std::vector<Piece>{piece(kFile, 0, 250), piece(kFile, 450, 1000)}));
  ASSERT_TRUE(cut->transcript);
  const auto& kept = cut->transcript->words;
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], plain_take().transcript->words[0]);
  EXPECT_EQ(kept[1].text, "w2");
  EXPECT_EQ(kept[1].start_sample, 400u);
  EXPECT_EQ(kept[1].end_sample, 500u);
  EXPECT_FALSE(cut->transcript->partial);
}

// The silenced range stays as a muted piece of 200 frames, so 250 + 200 + 550 is still 1000 and w2
// keeps its start at 600, unlike after a cut.
TEST(EditCut, MuteKeepsTheLengthAndDropsTheWordsInside) {
  auto muted = Edit::cut(plain_take(), 1000, "mute", 250, 450);
  ASSERT_TRUE(muted) << muted.error().joined();
  EXPECT_EQ(muted->parts, (std::vector<Piece>{piece(kFile, 0, 250), piece(kFile, 250, 450, true),
                                              piece(kFile, 450, 1000)}));
  EXPECT_EQ(pieces_length(muted->parts), 1000u);
  ASSERT_TRUE(muted->transcript);
  ASSERT_EQ(muted->transcript->words.size(), 2u);
  EXPECT_EQ(muted->transcript->words[0].text, "w0");
  EXPECT_EQ(muted->transcript->words[1].text, "w2");
  EXPECT_EQ(muted->transcript->words[1].start_sample, 600u);
  EXPECT_FALSE(muted->transcript->partial);
  EXPECT_EQ(muted->transcript->engine, "engine");
}

// Words are counted from the new start: w1 begins at 300 - 250 = 50 and w2 ends at 700 - 250 =
// 450.
TEST(EditCut, TrimKeepsTheRangeAndItsWords) {
  auto trimmed = Edit::cut(plain_take(), 1000, "trim", 250, 750);
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(trimmed->parts, std::vector<Piece>{piece(kFile, 250, 750)});
  ASSERT_TRUE(trimmed->transcript);
  ASSERT_EQ(trimmed->transcript->words.size(), 2u);
  EXPECT_EQ(trimmed->transcript->words[0].start_sample, 50u);
  EXPECT_EQ(trimmed->transcript->words[1].end_sample, 450u);
}

// An edit must not invent an empty transcript, which would claim that the take has no speech.
TEST(EditCut, WithoutATranscriptTheEditHasNone) {
  Take take = plain_take();
  take.transcript.reset();
  for (const char* op : {"cut", "trim", "mute", "split"}) {
    auto edit = Edit::cut(take, 1000, op, 250, 450);
    ASSERT_TRUE(edit) << op;
    EXPECT_FALSE(edit->transcript) << op;
  }
}

TEST(EditCut, SplitDividesThePieceUnderThePosition) {
  auto split = Edit::cut(plain_take(), 1000, "split", 300, 300);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->parts, (std::vector<Piece>{piece(kFile, 0, 300), piece(kFile, 300, 1000)}));
  // A split changes neither length nor sound, so the words stay as they are, even though 300 is
  // where w1 starts.
  EXPECT_EQ(split->transcript, plain_take().transcript);

  // At a boundary between pieces nothing changes.
  auto at_boundary = Edit::cut(edited_take(), 1000, "split", 400, 400);
  ASSERT_TRUE(at_boundary);
  EXPECT_EQ(at_boundary->parts, edited_take().edits);
}

// Empty parts stand for the unedited recording. The words come from `original_transcript`, not
// from the current transcript.
TEST(EditCut, RevertGivesTheOriginalTake) {
  auto reverted = Edit::cut(edited_take(), 1000, "revert", 0, 0);
  ASSERT_TRUE(reverted);
  EXPECT_TRUE(reverted->parts.empty());
  EXPECT_EQ(reverted->transcript, edited_take().original_transcript);
}

// The range crosses the boundary at 400. The first piece loses its last 100 frames, and frames 400
// to 500 of the take are frames 0 to 100 of the second source, which therefore now starts at 100.
TEST(EditCut, WorksOnTheTakesOwnPieces) {
  auto cut = Edit::cut(edited_take(), 1000, "delete", 300, 500);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->parts, (std::vector<Piece>{piece(kFile, 0, 300),
                                            piece("takes/L1/imports/clip-aaaaaa.wav", 100, 600)}));
}

// A take edited to [100, 500) of its own file, whose words came from the recording.
Take grown_take() {
  Take take;
  take.id = "t001";
  take.file = kFile;
  take.edits = {piece(kFile, 100, 500)};
  take.original_transcript = words({{50, 80}, {150, 200}, {520, 560}});
  // The slice keeps one word and counts it from the piece's start: [150, 200) of the recording
  // becomes [50, 100) of the take. The other two lie outside [100, 500).
  take.transcript = take.original_transcript->slice(100, 500);
  return take;
}

// The flag chooses the side, true for the start and false for the end, followed by the number of
// frames to add and the length of the source. Growing at the start does not depend on that length,
// so 0 is passed there.
TEST(EditExtend, GrowsBackIntoTheRecordingWithItsWords) {
  auto earlier = Edit::extend(grown_take(), true, 100, 0);
  ASSERT_TRUE(earlier);
  EXPECT_EQ(earlier->parts, std::vector<Piece>{piece(kFile, 0, 500)});
  EXPECT_EQ(earlier->transcript, grown_take().original_transcript->slice(0, 500));

  // Not below frame 0, not past the source.
  auto clamped = Edit::extend(grown_take(), true, 1000, 0);
  // The piece starts at 100, so asking for 1000 more gives 0; an unsigned subtraction without a
  // limit would wrap.
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->parts, std::vector<Piece>{piece(kFile, 0, 500)});
  // 500 + 100 would be 600, but the source has 520 frames.
  auto later = Edit::extend(grown_take(), false, 100, 520);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->parts, std::vector<Piece>{piece(kFile, 100, 520)});
  // Adding this count to 500 would overflow, so the limit must hold without computing the sum.
  auto saturated = Edit::extend(grown_take(), false, UINT64_MAX, 600);
  ASSERT_TRUE(saturated);
  EXPECT_EQ(saturated->parts, std::vector<Piece>{piece(kFile, 100, 600)});
}

// Once a word was corrected, slicing the original again would lose the correction. Only the words
// of the added frames [0, 100) come from the original, here w0 at 50, and the existing word moves
// by 100, from 50 to 150.
TEST(EditExtend, SplicesTheOriginalWordsOfTheAddedRangeIntoChangedWords) {
  Take take = grown_take();
  take.transcript->words[0].text = "corrected";
  auto earlier = Edit::extend(take, true, 100, 0);
  ASSERT_TRUE(earlier);
  ASSERT_TRUE(earlier->transcript);
  ASSERT_EQ(earlier->transcript->words.size(), 2u);
  EXPECT_EQ(earlier->transcript->words[0].text, "w0");
  EXPECT_EQ(earlier->transcript->words[0].start_sample, 50u);
  EXPECT_EQ(earlier->transcript->words[1].text, "corrected");
  EXPECT_EQ(earlier->transcript->words[1].start_sample, 150u);
  EXPECT_FALSE(earlier->transcript->partial);
}

// With no original words, nobody knows what is said in the 50 added frames, so the transcript is
// marked partial. Growth at the end moves no existing word.
TEST(EditExtend, MarksWordsPartialWithoutWordsForTheAddedAudio) {
  Take take = grown_take();
  take.original_transcript.reset();
  auto later = Edit::extend(take, false, 50, 1000);
  ASSERT_TRUE(later);
  ASSERT_TRUE(later->transcript);
  EXPECT_TRUE(later->transcript->partial);
  EXPECT_EQ(later->transcript->words, take.transcript->words);
}

// The added frames are silent, so no words are missing and the transcript is not partial, although
// the recording has a word starting at 520.
TEST(EditExtend, AMutedPieceGrowsWithoutWords) {
  Take take = grown_take();
  take.edits[0].muted = true;
  auto later = Edit::extend(take, false, 50, 1000);
  ASSERT_TRUE(later);
  ASSERT_TRUE(later->transcript);
  EXPECT_FALSE(later->transcript->partial);
  EXPECT_EQ(later->parts, std::vector<Piece>{piece(kFile, 100, 550, true)});
}

TEST(EditExtend, GivesNoneWhenNothingCanBeAdded) {
  EXPECT_FALSE(Edit::extend(plain_take(), true, 100, 0));  // unedited
  Take at_zero = grown_take();
  at_zero.edits = {piece(kFile, 0, 500)};
  EXPECT_FALSE(Edit::extend(at_zero, true, 100, 0));
  EXPECT_FALSE(Edit::extend(grown_take(), false, 100, 500));  // the source ends there
  // A source length below the piece's end at 500 must give no edit, neither a shorter piece nor a
  // wrapped 300 - 500.
  EXPECT_FALSE(Edit::extend(grown_take(), false, 100, 300));
  EXPECT_FALSE(Edit::extend(grown_take(), false, 0, 1000));
}

// The first edit moves the recording's words to `original_transcript`, and later edits leave that
// copy alone; overwriting it would make a true revert impossible. An edit without parts clears it
// again.
TEST(EditApply, KeepsTheRecordingsWordsWhileEdited) {
  Take take = plain_take();
  const auto recorded = take.transcript;
  Edit trim{{piece(kFile, 0, 500)}, words({{100, 200}})};
  trim.apply(take);
  EXPECT_EQ(take.edits, trim.parts);
  EXPECT_EQ(take.transcript, trim.transcript);
  EXPECT_EQ(take.original_transcript, recorded);

  // A second edit keeps the recording's words; reverting drops them.
  Edit more{{piece(kFile, 0, 400)}, std::nullopt};
  more.apply(take);
  EXPECT_EQ(take.original_transcript, recorded);
  Edit{{}, recorded}.apply(take);
  EXPECT_TRUE(take.edits.empty());
  EXPECT_FALSE(take.original_transcript);
  EXPECT_EQ(take.transcript, recorded);
}

TEST(EditApply, AnApprovedLineLosesItsStatusOnlyWhenThePiecesChange) {
  quorvel_core::Line line;
  line.id = "L1";
  line.takes = {plain_take()};
  line.select("t001");
  line.status = "approved";
  // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
  // The take has no pieces and neither has this edit, so only the words change and the approval
  // stands.
  ASSERT_TRUE((Edit{{}, words({{1, 2}})}.apply_to(line)));
  EXPECT_EQ(line.status, "approved");
  EXPECT_EQ(line.takes[0].transcript, words({{1, 2}}));
  ASSERT_TRUE((Edit{{piece(kFile, 0, 10)}, std::nullopt}.apply_to(line)));
  EXPECT_EQ(line.status, "recorded");

  // Without an active take there is nothing to apply the edit to, so it is an error rather than a
  // silent success.
  line.active_take_id.reset();
  auto refused = Edit{}.apply_to(line);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "No take selected");
}

// `muted` is written only when true, while a missing transcript is written as null. The text is
// compared exactly, so key order and spacing count too.
TEST(EditJson, WritesBothKeysCompactly) {
  Edit edit{{piece("a.wav", 0, 10, true), piece("b.wav", 5, 7)}, std::nullopt};
  EXPECT_EQ(encode_edit(edit),
            R"({"parts":[{"muted":true,"source":"a.wav","start_sample":0,"end_sample":10},)"
            R"({"source":"b.wav","start_sample":5,"end_sample":7}],"transcript":null})");
  auto back = decode_edit(encode_edit(edit));
  ASSERT_TRUE(back) << back.error().joined();
  EXPECT_EQ(*back, edit);

  Edit worded{{piece("a.wav", 0, 10)}, words({{1, 4}})};
  auto again = decode_edit(encode_edit(worded));
  ASSERT_TRUE(again) << again.error().joined();
  EXPECT_EQ(*again, worded);
}

// Unknown keys are skipped, a missing transcript reads as none, and an array of parts and
// transcript is accepted in place of an object.
TEST(EditJson, ReadsTheLenientFormsAndRefusesBrokenOnes) {
  auto missing = decode_edit(R"({"other":1,"parts":[]})");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, Edit{});
  auto array = decode_edit(R"([[{"source":"a.wav","start_sample":1,"end_sample":2}], null])");
  ASSERT_TRUE(array) << array.error().joined();
  EXPECT_EQ(array->parts, std::vector<Piece>{piece("a.wav", 1, 2)});

  // In turn: no parts, a repeated key in either field, an array with one element too few or too
  // many, a repeated key inside a piece, a bare number, and text after the end of the value.
  for (const char* broken :
       {R"({"transcript":null})", R"({"parts":[],"parts":[]})",
        R"({"parts":[],"transcript":null,"transcript":null})", R"([[]])", R"([[],null,1])",
        R"({"parts":[{"source":"a","source":"b","start_sample":0,"end_sample":1}]})", "3",
        R"({"parts":[]} x)"}) {
    EXPECT_FALSE(decode_edit(broken)) << broken;
  }
}

}  // namespace
}  // namespace quorvel_audio::fragment
