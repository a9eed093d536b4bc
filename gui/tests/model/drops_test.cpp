/*
 * Exercises dropping audio onto lines, first through the pure helpers that turn a pointer position
 * into a frame, a hint or a divider share, then through a Studio opened on a saved script. A drop
 * takes a Region payload, a target line, a copy flag and an optional frame, and its effects are
 * checked by reading the project back from disk. Accepted drops also change the selected line, the
 * status and the undo journal, so the tests undo them and compare the lines with the original.
 * Refused drops must leave the script's bytes and the journal untouched.
 */
#include "quorvel/gui/model/drops.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/hash.hpp"
#include "saved_project.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using testing::line_of;
using testing::saved_project;
using testing::select;

using quorvel_core::Line;
using quorvel_core::Project;
using testing::StudioFixture;
using tracks::Bounds;
using tracks::HintKind;
using tracks::Region;

// Length of the takes on L1 and L3: 192000 frames, which the copy test below reads back as 4000
// ms. The expected positions and lengths are fractions of it or offsets from it.
constexpr uint64_t kTakeFrames = 4 * 48000;

// Builds a clip of constant 0.25 samples. The tests depend on its length and not on its sound, and
// a length of 4800 is easy to tell from the 192000 frames of a take.
quorvel_audio::fragment::Fragment tone(uint64_t frames) {
  quorvel_audio::Clip clip;
  clip.bits = 24;
  clip.samples.assign(frames, 0.25f);
  return quorvel_audio::fragment::Fragment(std::move(clip));
}

// Payload for a whole take: the leading false means no range, so both frame bounds stay 0 and the
// take is named by line and take id. The refusal table also drops such payloads on their own line
// and on an archived one.
Region take_of(const std::string& line) {
  return Region{false, 0, 0, line, "t001", "Ava · t001"};
}

// A position is start + (x - left) / width * frames, clamped to the lane. For 6 px into a 300 px
// lane of 48000 frames that gives 960. The snapping zone is 5 px on the 300 px lane but 2.4 px, or
// 12 % of the width, on the 20 px one, so a narrow lane keeps room between its ends. A half such
// as 100 / 200 * 3 = 1.5 becomes 2.
TEST(DropSampleAt, SnapsTheEndsAndRoundsBetween) {
  struct Case {
    const char* name;
    Bounds bounds;
    uint64_t start;
    uint64_t frames;
    bool snap;
    float x;
    uint64_t frame;
  };
  const std::vector<Case> cases{
      {"3 px from the left end", {100, 0, 300, 64}, 0, 48000, true, 103, 0},
      {"3 px from the right end", {100, 0, 300, 64}, 0, 48000, true, 397, 48000},
      {"6 px from the left end is past the 5 px zone", {100, 0, 300, 64}, 0, 48000, true, 106, 960},
      {"a 20 px lane snaps within 2.4 px", {0, 0, 20, 64}, 0, 1000, true, 2.3f, 0},
      {"a 20 px lane past 2.4 px", {0, 0, 20, 64}, 0, 1000, true, 2.5f, 125},
      {"without snapping the edge zone is gone", {0, 0, 300, 64}, 0, 300, false, 3, 3},
      {"a half rounds away from zero", {0, 0, 200, 64}, 0, 3, true, 100, 2},
      {"a zero-width lane is 1 px wide", {50, 0, 0, 64}, 0, 1000, true, 50, 0},
      {"left of the zone clamps", {50, 0, 100, 64}, 7, 1000, true, -40, 7},
      {"the view offset is added", {0, 0, 100, 64}, 5000, 1000, true, 50, 5500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tracks::drop_sample_at(c.bounds, c.start, c.frames, c.snap, c.x), c.frame);
  }
}

// The order of precedence shows in pairs of rows. The first flag gives a new take even with the
// flags that otherwise replace the selection. When the second, third and fourth are set, the fifth
// makes no difference; without the fourth, the fifth decides between inserting and a new take.
TEST(DropHints, FollowTheZoneAndTheEditor) {
  struct Case {
    tracks::HintCase hint;
    tracks::HintLook look;
  };
  const std::vector<Case> cases{
      {{true, true, true, true, false}, {kNewTake, HintKind::Label}},
      {{false, false, false, false, false}, {kInsertHere, HintKind::Insert}},
      {{false, false, false, false, true}, {kNewTake, HintKind::Label}},
      {{false, true, false, false, false}, {kNewTake, HintKind::Label}},
      {{false, true, true, true, false}, {kReplaceSelection, HintKind::Label}},
      {{false, true, true, true, true}, {kReplaceSelection, HintKind::Label}},
      {{false, true, true, false, false}, {kInsertHere, HintKind::Insert}},
      {{false, true, true, false, true}, {kNewTake, HintKind::Label}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The rows have no names, so the index is what identifies a failing one.
    SCOPED_TRACE(i);
    EXPECT_EQ(tracks::hint_for(cases[i].hint), cases[i].look);
  }
}

// Arguments are the pointer, the left edge and the width. At 730 px, twice 365, the share stays at
// one half wherever the pointer is; at 745 px a pointer far to the right can already push it past
// half.
TEST(DividerShare, KeepsBothPanesUsable) {
  EXPECT_FLOAT_EQ(tracks::divider_share(0, 0, 730), 0.5f);
  EXPECT_FLOAT_EQ(tracks::divider_share(700, 0, 730), 0.5f);
  EXPECT_FLOAT_EQ(tracks::divider_share(100, 0, 745), 0.5f);
  EXPECT_GT(tracks::divider_share(700, 0, 745), 0.5f);
  // The lower limit at this width is 0.19, which leaves the first pane 380 of 2000 px.
  EXPECT_FLOAT_EQ(tracks::divider_share(0, 0, 2000), 0.19f);
  // At the other end the second pane keeps 365 px, so the share stops at 1 - 0.1825 = 0.8175.
  EXPECT_FLOAT_EQ(tracks::divider_share(2000, 0, 2000), 1.0f - 365.0f / 2000.0f);
  // The left edge is subtracted before dividing: (1100 - 100) / 2000 = 0.5.
  EXPECT_FLOAT_EQ(tracks::divider_share(1100, 100, 2000), 0.5f);
}

// Starts each test with the script saved to disk and L1 selected, so L1's take is the one loaded
// in the editor. The script is saved before the studio opens it.
struct DropTest : StudioFixture {
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    script.save();
    studio = open();
    select(*studio, "L1");
  }
};

TEST_F(DropTest, TheHintBelongsToTheLaneUnderThePointer) {
  const Bounds lane{100, 10, 300, 64};
  update_drop_hint(*studio, "L3", false, lane, false, 150, 40);
  // The stored position is relative to the lane: 150 - 100 = 50.
  EXPECT_EQ(studio->drops.hint, (tracks::DropHint{"L3", HintKind::Insert, 50, kInsertHere}));
  // Leaving another line's lane keeps it; leaving its own clears it.
  update_drop_hint(*studio, "L2", false, lane, false, 50, 40);
  EXPECT_EQ(studio->drops.hint.line, "L3");
  update_drop_hint(*studio, "L3", false, lane, false, 50, 40);
  EXPECT_EQ(studio->drops.hint, tracks::DropHint{});

  // The selected take loaded in the editor, with a selection.
  ASSERT_TRUE(studio->take_view.timeline);
  // With frames selected in the loaded take, a drop in the editor replaces them, but just for the
  // line whose take is loaded. L3 is not that line, so the same pointer offers a new take there.
  studio->wave.selection = std::pair<uint64_t, uint64_t>{0, 100};
  update_drop_hint(*studio, "L1", true, lane, false, 150, 40);
  EXPECT_EQ(studio->drops.hint.label, std::string(kReplaceSelection));
  update_drop_hint(*studio, "L3", true, lane, false, 150, 40);
  EXPECT_EQ(studio->drops.hint.label, std::string(kNewTake));
}

// The result has two levels: an error means the drop can't be placed, while success with an empty
// optional means it is allowed but has no frame. Code that reads the frame must check both.
TEST_F(DropTest, APositionComesFromTheLaneOrTheEditor) {
  const Bounds lane{0, 0, 400, 64};
  auto on_lane = drop_position(*studio, "L3", false, lane, 100);
  ASSERT_TRUE(on_lane) << on_lane.error().joined();
  // 100 of 400 px is a quarter of the take, frame 48000.
  EXPECT_EQ(*on_lane, kTakeFrames / 4);
  auto no_take = drop_position(*studio, "L2", false, lane, 100);
  ASSERT_TRUE(no_take);
  EXPECT_FALSE(*no_take);
  auto unknown = drop_position(*studio, "L9", false, lane, 100);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "Unknown line L9");

  studio->take_view.zoom = 2;
  studio->take_view.first_sample = 1000;
  auto in_editor = drop_position(*studio, "L1", true, lane, 200);
  ASSERT_TRUE(in_editor);
  // At zoom 2 the editor shows 96000 frames starting at 1000, so the middle of the lane is 1000 +
  // 48000 = 49000.
  EXPECT_EQ(*in_editor, 1000 + kTakeFrames / 4);
  // The editor shows L1's take, so its view can't give a position in L3.
  auto elsewhere = drop_position(*studio, "L3", true, lane, 200);
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().text(), kReselectTake);

  // The same lane and pointer gave L3 a frame above; in this mode the drop is accepted without
  // one.
  studio->prefs.mode = modes::Workspace::Podcast;
  auto podcast = drop_position(*studio, "L3", false, lane, 100);
  ASSERT_TRUE(podcast);
  EXPECT_FALSE(*podcast);
}

TEST_F(DropTest, AWholeTakeMovesOrIsCopiedAndUndoTakesItBack) {
  const Project original = saved_project(*studio);
  ASSERT_TRUE(drop_audio(*studio, take_of("L1"), "L2", false, std::nullopt));
  EXPECT_EQ(studio->status, kAudioPlaced);
  EXPECT_EQ(studio->prefs.line, "L2");
  Project moved = saved_project(*studio);
  EXPECT_TRUE(line_of(moved, "L1").takes.empty());
  ASSERT_TRUE(line_of(moved, "L2").active());
  // A moved take carries the hash of the target's text, the same value a clip recorded on L2 gets
  // in the last test of this suite.
  EXPECT_EQ(line_of(moved, "L2").active()->text_sha256, quorvel_core::hash("Good morning."));
  ASSERT_EQ(studio->undo_journal.entries().size(), 1u);

  ASSERT_TRUE(studio->handle_command("undo"));
  EXPECT_EQ(studio->status, kAudioRestored);
  // Undo brings back the selection from before the drop as well as both lines.
  EXPECT_EQ(studio->prefs.line, "L1");
  EXPECT_EQ(line_of(saved_project(*studio), "L1"), line_of(original, "L1"));
  EXPECT_EQ(line_of(saved_project(*studio), "L2"), line_of(original, "L2"));

  // A copy renders the take as a new take of the target and leaves the source alone.
  select(*studio, "L1");
  ASSERT_TRUE(drop_audio(*studio, take_of("L1"), "L2", true, 24000));
  const Project copied = saved_project(*studio);
  EXPECT_EQ(line_of(copied, "L1"), line_of(original, "L1"));
  ASSERT_TRUE(line_of(copied, "L2").active());
  // The whole 192000 frames are rendered, 4000 ms at 48 kHz; the frame passed with the drop
  // neither shortens nor pads a take on a line that had none.
  EXPECT_EQ(line_of(copied, "L2").active()->duration_ms, 4000u);
  ASSERT_TRUE(studio->handle_command("undo"));
  EXPECT_FALSE(line_of(saved_project(*studio), "L2").active());
}

// Moving 48000 frames takes them out of L1 and puts them in L3: 144000 frames remain in the first
// and the second grows to 240000. Both lines change under one undo step.
TEST_F(DropTest, ARangeOfTheLoadedTakeMovesIntoAnotherLine) {
  const Project original = saved_project(*studio);
  const Region range{true, 0, 48000, "L1", "t001", "Ava · t001"};
  ASSERT_TRUE(drop_audio(*studio, range, "L3", false, 0));
  const Project placed = saved_project(*studio);
  const auto length = [](const Line& line) {
    // An invalid piece list reads as length 0, which fails the comparisons below instead of
    // throwing.
    return quorvel_audio::fragment::pieces_length(line.active()->edits).value_or(0);
  };
  EXPECT_EQ(length(line_of(placed, "L1")), kTakeFrames - 48000);
  EXPECT_EQ(length(line_of(placed, "L3")), kTakeFrames + 48000);
  EXPECT_EQ(studio->prefs.line, "L3");

  ASSERT_TRUE(studio->handle_command("undo"));
  EXPECT_EQ(studio->prefs.line, "L1");
  EXPECT_EQ(line_of(saved_project(*studio), "L1"), line_of(original, "L1"));
  EXPECT_EQ(line_of(saved_project(*studio), "L3"), line_of(original, "L3"));

  // A copy leaves the source take as it is.
  select(*studio, "L1");
  ASSERT_TRUE(drop_audio(*studio, range, "L3", true, 0));
  EXPECT_EQ(line_of(saved_project(*studio), "L1"), line_of(original, "L1"));
}

TEST_F(DropTest, TheClipboardClipGoesWhereItIsDropped) {
  studio->wave.clipboard = tone(4800);
  // Empty line and take ids mark the payload as the clipboard's clip, which is then taken from
  // wave.clipboard.
  ASSERT_TRUE(drop_audio(*studio, Region{false, 0, 0, "", "", "Clipboard"}, "L3", false, 96000));
  const Project placed = saved_project(*studio);
  const auto& pieces = line_of(placed, "L3").active()->edits;
  // Frame 96000 lies inside the 192000-frame take, so it is split around the clip: the frames
  // before it, the 4800 of the clip, and the rest.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].end_sample, 96000u);
  EXPECT_EQ(pieces[1].end_sample - pieces[1].start_sample, 4800u);
  EXPECT_TRUE(studio->wave.clipboard);  // the clipboard keeps its clip for the next drop
  ASSERT_TRUE(studio->handle_command("undo"));
  EXPECT_TRUE(line_of(saved_project(*studio), "L3").active()->edits.empty());
}

// Each case gets a studio of its own on the same script, so a flag or selection set by one setup
// can't affect the next.
TEST_F(DropTest, RefusedDropsPushNothing) {
  struct Case {
    const char* name;
    std::function<void(Studio&)> setup;
    Region payload;
    std::string target;
    bool copy;
    std::string error;
  };
  const std::vector<Case> cases{
      {"while editing a line", [](Studio& s) { s.row_editor_open = true; }, take_of("L1"), "L2",
       false, kFinishCurrentAction},
      {"while another audio action runs", [](Studio& s) { s.tracks.edit_pending = true; },
       take_of("L1"), "L2", false, kFinishCurrentAction},
      {"onto its own line", [](Studio&) {}, take_of("L1"), "L1", false, ""},
      {"a range of a take no longer loaded", [](Studio& s) { select(s, "L3"); },
       Region{true, 0, 48000, "L1", "t001", ""}, "L2", false, kSelectionChanged},
      {"an empty range", [](Studio&) {}, Region{true, 500, 500, "L1", "t001", ""}, "L2", false,
       kSelectionChanged},
      {"a range past the loaded frames", [](Studio&) {},
       Region{true, 0, kTakeFrames + 1, "L1", "t001", ""}, "L2", false, kSelectionChanged},
      {"a copy of a take that is no longer active", [](Studio&) {},
       Region{false, 0, 0, "L1", "t002", ""}, "L2", true, "Take changed"},
      {"the clipboard with nothing in it", [](Studio&) {}, Region{}, "L2", false, kClipboardEmpty},
      {"onto an archived line", [](Studio&) {}, take_of("L1"), "A1", true,
       "Restore this line first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fresh = open();
    select(*fresh, "L1");
    c.setup(*fresh);
    // Taken after the setup, so anything the setup itself saves is not counted against the drop.
    const std::string bytes = script.bytes();
    auto dropped = drop_audio(*fresh, c.payload, c.target, c.copy, std::nullopt);
    EXPECT_EQ(dropped ? std::string() : dropped.error().text(), c.error);
    EXPECT_EQ(script.bytes(), bytes);
    EXPECT_TRUE(fresh->undo_journal.empty());
  }
}

TEST_F(DropTest, ARecordedClipBecomesAnUndoableTake) {
  ASSERT_TRUE(add_recorded_take(*studio, "L2", tone(4800)));
  const Project after = saved_project(*studio);
  const Line& l2 = line_of(after, "L2");
  ASSERT_TRUE(l2.active());
  EXPECT_EQ(l2.active()->text_sha256, quorvel_core::hash("Good morning."));
  ASSERT_EQ(studio->undo_journal.entries().size(), 1u);
  // Copies the record out of the journal, so it can be replayed a second time below after it has
  // already been undone.
  auto transfer = std::get<journal::Transfer>(studio->undo_journal.entries().back());

  ASSERT_TRUE(undo_transfer_entry(*studio, transfer));
  EXPECT_EQ(studio->status, kAudioRestored);
  EXPECT_EQ(studio->prefs.line, "L2");
  EXPECT_FALSE(line_of(saved_project(*studio), "L2").active());

  // Undone once, the record no longer matches: the project stays as it is.
  const std::string bytes = script.bytes();
  auto again = undo_transfer_entry(*studio, transfer);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "The dropped take is no longer selected");
  EXPECT_EQ(script.bytes(), bytes);

  // A record naming a file outside its line is never replayed.
  transfer = journal::Transfer{
      std::nullopt, journal::Added{{"L2", std::nullopt, "unrecorded", ""}, "t001", "../x.wav"}};
  EXPECT_FALSE(undo_transfer_entry(*studio, transfer));
  EXPECT_EQ(script.bytes(), bytes);

  auto unknown = add_recorded_take(*studio, "L9", tone(4800));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "Unknown line L9");
}

}  // namespace
}  // namespace quorvel_gui
