/*
 * Drives the waveform editor's commands and pointer gestures on a real recorded take and checks
 * what they leave behind: the view, the audio as it plays, the project's bytes and the undo
 * journal. The fixture writes the take and the project once per test, and reopen() can bring that
 * first state back in the middle of one. Most checks send a command, read its error text, then
 * look at the studio's take view or read the samples through a fresh timeline. The zoom and
 * edge-drag arithmetic is tested apart, without a studio.
 */
#include "quorvel/gui/model/waveform_editor.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/timeline.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "studio_fixture.hpp"
#include "support/wav_files.hpp"

namespace quorvel_gui {
namespace {

namespace fs = std::filesystem;
using testing::StudioFixture;
using testing::write_file;
using Range = std::pair<uint64_t, uint64_t>;

// Over the 480 px waveform this makes 100 frames a pixel at zoom 1, which the expected positions
// below rely on. Changing it means working out the tables again.
constexpr uint64_t kFrames = 48000;

// L1's take is one second of a ramp, so every frame differs from its neighbours; it is loaded
// as the selected take with the waveform laid out 480 px wide from x = 100.
struct WaveformTest : StudioFixture {
  std::shared_ptr<Studio> studio;

  // The project file as SetUp saved it, before any edit; reopen() writes it back.
  std::string saved;

  void SetUp() override {
    // Set before the project is saved, so the length in the project agrees with the audio written
    // below.
    script.project.lines[0].takes[0].duration_ms = 1000;
    script.save();
    std::vector<float> ramp(kFrames);
    for (uint64_t i = 0; i < kFrames; ++i) {
      // The ramp climbs from -0.5 to just under 0.5 and starts again every 4,800 frames: frame
      // 2,400 is 0 and frame 4,800 is -0.5 again. Audio that is off by one frame therefore no
      // longer compares equal.
      ramp[i] = static_cast<float>(i % 4800) / 4800.0f - 0.5f;
    }
    quorvel_audio::test_support::write_wav(script.root() / script.project.lines[0].takes[0].file,
                                           quorvel_audio::test_support::make_clip(ramp), 24);
    saved = script.bytes();
    reopen();
  }
  // The project as saved, without edits, history or journal, opened afresh.
  void reopen() {
    // The fixture lets go of the old studio before its files are replaced, so the new one starts
    // from the restored files alone.
    studio.reset();
    write_file(script.root() / "project.json", saved);
    fs::remove_all(script.root() / ".quorvel");
    studio = open();
    studio->select_visible_line(0);
    ASSERT_EQ(studio->take_view.total_samples, kFrames);
    // The left edge and width of the waveform, set by hand because no window lays it out here.
    // Pointer positions are measured against them.
    studio->wave.area = {100, 480};
  }
  // Calls the waveform's command function directly, not through the studio's dispatch. Tests that
  // concern the dispatch use handle_command() or run_command().
  std::string error_of(std::string_view name) {
    auto done = waveform_command(*studio, name);
    return done ? std::string() : done.error().joined();
  }
  // The selected take's audio as it plays now.
  std::vector<float> samples() {
    // The timeline is built anew from the active take on every call, so the samples have its cuts,
    // mutes and fades applied. Two calls can be compared to see what an edit did to the sound.
    auto take = studio->active_take();
    EXPECT_TRUE(take);
    if (!take) return {};
    auto timeline = quorvel_audio::timeline::Timeline::take(studio->store.root, **take);
    EXPECT_TRUE(timeline) << timeline.error().joined();
    auto clip = timeline->read(0, timeline->frames);
    EXPECT_TRUE(clip) << clip.error().joined();
    return clip ? clip->samples : std::vector<float>{};
  }
  // Counts the waveform edits alone; other kinds of journal entry do not matter to these tests.
  std::size_t edits_in_journal() const {
    std::size_t count = 0;
    for (const auto& entry : studio->undo_journal.entries()) {
      count += std::holds_alternative<journal::Edited>(entry);
    }
    return count;
  }
};

TEST(WaveformZoom, AZoomThatIsNoWholeStepShowsTheWholeTake) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double zoom;
    uint64_t frames;
    uint64_t visible;
  };
  // The zoom is cut to a whole number and divides the take: 3.7 counts as 3, and 48,000 / 3 =
  // 16,000. Zero, negative, non-finite or too large values show everything. At the limit of 187,
  // 48,000 / 187 = 256.7 gives 256 frames.
  for (const Case& c : std::vector<Case>{{1, 48000, 48000},
                                         {2, 48000, 24000},
                                         {3.7, 48000, 16000},
                                         {0, 48000, 48000},
                                         {-4, 48000, 48000},
                                         {nan, 48000, 48000},
                                         {inf, 48000, 48000},
                                         {1e300, 48000, 48000},
                                         {188, 48000, 48000},  // past 48000 / 256
                                         {187, 48000, 256},
                                         {2, 100, 100},
                                         {2, 0, 0}}) {
    EXPECT_EQ(waveform::visible_frames(c.zoom, c.frames), c.visible) << c.zoom << " " << c.frames;
    const auto range = waveform::visible_range(c.frames, c.zoom, 0);
    EXPECT_EQ(range.visible, c.visible) << c.zoom;
  }
  // The limit is frames / 256 rounded down, but at least 1: 48,000 / 256 = 187.5 gives 187, and
  // 255 frames give 1, not 0.
  EXPECT_EQ(waveform::max_zoom(100), 1u);
  EXPECT_EQ(waveform::max_zoom(255), 1u);
  EXPECT_EQ(waveform::max_zoom(256), 1u);
  EXPECT_EQ(waveform::max_zoom(48000), 187u);
}

TEST_F(WaveformTest, ZoomAndScrollKeepTheCursorInViewAndStopAtTheEnd) {
  struct Case {
    const char* name;
    double zoom;
    uint64_t offset;
    uint64_t cursor;
    double zoom_after;
    uint64_t offset_after;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // "zoom" doubles and "unzoom" halves in whole numbers, so 3 goes to 1, and both put the cursor
  // in the middle where the ends allow. From 2 to 4 with the cursor at 30,000, the view is 12,000
  // frames and starts at 30,000 - 6,000 = 24,000. "left" and "right" move by half a view, 6,000
  // frames at zoom 4. A zoom that is not a number counts as 1 and becomes 2.
  for (const Case& c : std::vector<Case>{
           {"zoom", 1, 0, 40000, 2, 24000},  // 40,000 - 12,000 limited to 48,000 - 24,000
           {"zoom", 2, 24000, 30000, 4, 24000},
           {"zoom", 1, 0, 5000, 2, 0},  // the cursor under half a view
           {"zoom", 187, 0, 0, 187, 0},
           {"zoom", nan, 0, 0, 2, 0},
           {"unzoom", 1, 0, 0, 1, 0},
           {"unzoom", 3, 0, 0, 1, 0},
           {"unzoom", 4, 36000, 40000, 2, 24000},
           {"left", 4, 9000, 0, 4, 3000},
           {"left", 4, 3000, 0, 4, 0},
           {"right", 4, 0, 0, 4, 6000},
           {"right", 2, 24000, 0, 2, 24000},  // already at the end
           {"right", 1, 0, 0, 1, 0},
       }) {
    // The whole view is set for each row, so no row depends on the one before.
    studio->take_view.zoom = c.zoom;
    studio->take_view.first_sample = c.offset;
    studio->take_view.playhead = c.cursor;
    EXPECT_EQ(error_of(c.name), "") << c.name;
    EXPECT_EQ(studio->take_view.zoom, c.zoom_after) << c.name << " from " << c.zoom;
    EXPECT_EQ(studio->take_view.first_sample, c.offset_after) << c.name << " from " << c.zoom;
  }
}

TEST_F(WaveformTest, EachCommandOnTheTake) {
  using Setup = std::function<void(Studio&)>;
  const auto range = [](uint64_t start, uint64_t end) {
    return [=](Studio& s) { s.wave.selection = Range{start, end}; };
  };
  const auto cursor = [](uint64_t at) { return [=](Studio& s) { s.take_view.playhead = at; }; };
  struct Case {
    const char* name;
    Setup setup;
    // The exact message, "" for success, or "?" for any error at all, used where the wording is
    // not the point.
    std::string error;
    uint64_t frames;  // of the take afterwards
    uint64_t cursor;
    std::size_t pieces;
  };
  // An empty selection such as 10 to 10 counts as none. Cut and delete take 5,000 - 1,000 = 4,000
  // frames out and leave two pieces; mute keeps the length and makes three. These put the cursor
  // at the range's start, while trim puts it at 0, because the kept range now begins the take.
  const std::vector<Case> cases{
      {"copy", nullptr, kSelectAudio, kFrames, 0, 1},
      {"cut", nullptr, kSelectAudio, kFrames, 0, 1},
      {"trim", cursor(100), kSelectAudio, kFrames, 100, 1},
      {"delete", range(10, 10), kSelectAudio, kFrames, 0, 1},
      {"paste", nullptr, kCopyFirst, kFrames, 0, 1},
      {"copy", range(1000, 5000), "", kFrames, 0, 1},
      {"cut", range(1000, 5000), "", 44000, 1000, 2},
      {"delete", range(1000, 5000), "", 44000, 1000, 2},
      {"mute", range(1000, 5000), "", kFrames, 1000, 3},
      {"trim", range(1000, 5000), "", 4000, 0, 1},
      {"trim", range(1000, 90000), "", 47000, 0, 1},  // a selection past the end stops there
      {"split", cursor(24000), "", kFrames, 24000, 2},
      {"explode", range(1000, 5000), "?", kFrames, 0, 1},
      {"undo", nullptr, "No earlier edit for this take", kFrames, 0, 1},
      {"redo", nullptr, "No edit to redo for this take", kFrames, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reopen();
    const std::string bytes = studio->store.bytes;
    if (c.setup) c.setup(*studio);
    const std::string error = error_of(c.name);
    if (c.error == "?") {
      EXPECT_NE(error, "");
    } else {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(studio->take_view.total_samples, c.frames);
    EXPECT_EQ(studio->take_view.playhead, c.cursor);
    EXPECT_EQ(studio->take_view.pieces.size(), c.pieces);
    // Worked out from the expected row: a changed length or piece count means an edit. The saved
    // bytes, the edited flag and the journal must then all agree, with exactly one entry per edit
    // and none after a copy or a refusal.
    const bool edited = c.frames != kFrames || c.pieces != 1;
    EXPECT_EQ(studio->store.bytes != bytes, edited);
    EXPECT_EQ(studio->wave.edited, edited);
    EXPECT_EQ(edits_in_journal(), edited ? 1u : 0u);
  }
}

TEST_F(WaveformTest, CopyAndPasteCarryAudioAcrossTakes) {
  studio->wave.selection = Range{1000, 5000};
  const std::vector<float> before = samples();
  EXPECT_EQ(error_of("copy"), "");
  EXPECT_EQ(studio->status, "Audio copied");
  ASSERT_TRUE(studio->wave.clipboard);
  EXPECT_EQ(studio->wave.clipboard->clip.frames(), 4000u);

  // Without a selection the clip goes in at the cursor, and the cursor stays at its start.
  studio->wave.selection.reset();
  studio->take_view.playhead = 0;
  EXPECT_EQ(error_of("paste"), "");
  EXPECT_EQ(studio->take_view.total_samples, kFrames + 4000);
  EXPECT_EQ(studio->take_view.playhead, 0u);
  const std::vector<float> pasted = samples();
  ASSERT_EQ(pasted.size(), before.size() + 4000);
  // Away from the 5 ms crossfade where the pieces meet, the audio is the copied range's.
  constexpr std::ptrdiff_t kSeam = 300;
  // The result is the copied 4,000 frames followed by the whole old take. 5 ms is 240 frames at 48
  // kHz, so leaving out 300 on either side of the join clears the fade; everything else must match
  // exactly.
  EXPECT_TRUE(std::equal(before.begin() + 1000, before.begin() + 5000 - kSeam, pasted.begin()));
  EXPECT_TRUE(std::equal(before.begin() + kSeam, before.end(), pasted.begin() + 4000 + kSeam));

  // With one, it replaces the range; the clipboard stays for the next line's take.
  studio->wave.selection = Range{0, 8000};
  EXPECT_EQ(error_of("paste"), "");
  // 52,000 frames less the 8,000 selected plus the 4,000 on the clipboard is 48,000 again.
  EXPECT_EQ(studio->take_view.total_samples, kFrames);
  EXPECT_TRUE(studio->wave.clipboard);
  studio->select_visible_line(2);  // L3
  // Changing the line drops the selection but not the clipboard, so the next paste inserts instead
  // of replacing: L3's 4 x 48,000 frames grow by 4,000.
  EXPECT_FALSE(studio->wave.selection);
  EXPECT_EQ(error_of("paste"), "");
  EXPECT_EQ(studio->take_view.total_samples, 4 * kFrames + 4000);
}

TEST_F(WaveformTest, UndoAndRedoGiveBackTheExactAudioAndProject) {
  const std::string original = script.bytes();
  const std::vector<float> recorded = samples();
  studio->wave.selection = Range{1000, 5000};
  ASSERT_EQ(error_of("cut"), "");
  const std::string cut_bytes = script.bytes();
  const std::vector<float> cut = samples();
  ASSERT_EQ(cut.size(), kFrames - 4000);
  EXPECT_EQ(edits_in_journal(), 1u);

  EXPECT_EQ(error_of("undo"), "");
  EXPECT_EQ(testing::at_save_time_of(original, script.bytes()), script.bytes());
  // Compared exactly, with no tolerance: undo gives back the recorded samples themselves, without
  // a trace of the fade at the cut.
  EXPECT_EQ(samples(), recorded);
  EXPECT_EQ(studio->status, "Edit undone");
  // Undo takes the cut's entry out of the journal instead of adding a second one, and redo puts it
  // back, so the count goes 1, 0, 1.
  EXPECT_EQ(edits_in_journal(), 0u);

  EXPECT_EQ(error_of("redo"), "");
  EXPECT_EQ(testing::at_save_time_of(cut_bytes, script.bytes()), script.bytes());
  EXPECT_EQ(samples(), cut);
  EXPECT_EQ(studio->status, "Edit restored");
  EXPECT_EQ(edits_in_journal(), 1u);

  // Undo through the shell's journal removes the one entry once.
  studio->run_command("undo");
  EXPECT_EQ(testing::at_save_time_of(original, script.bytes()), script.bytes());
  EXPECT_EQ(edits_in_journal(), 0u);
  // Nothing left to undo: no byte and no entry changes.
  const auto journal = studio->undo_journal;
  EXPECT_EQ(error_of("undo"), "No earlier edit for this take");
  EXPECT_EQ(testing::at_save_time_of(original, script.bytes()), script.bytes());
  EXPECT_EQ(studio->undo_journal, journal);
}

TEST_F(WaveformTest, AnEditKeepsTheViewWhereTheTakeAllows) {
  studio->take_view.zoom = 4;  // 12,000 frames in view
  studio->take_view.first_sample = 30000;
  studio->wave.selection = Range{30000, 46000};
  ASSERT_EQ(error_of("delete"), "");
  // 32,000 frames left: zoom 4 shows 8,000; the cursor at 30,000 stays in view.
  EXPECT_EQ(studio->take_view.total_samples, 32000u);
  EXPECT_EQ(studio->take_view.playhead, 30000u);
  EXPECT_EQ(studio->take_view.zoom, 4.0);
  // The old start of 30,000 would run past the end. 32,000 - 8,000 = 24,000 is the last start that
  // still fills the view.
  EXPECT_EQ(studio->take_view.first_sample, 24000u);

  studio->take_view.first_sample = 0;
  studio->wave.selection = Range{0, 31900};
  ASSERT_EQ(error_of("trim"), "");  // 31,900 frames: at most zoom 124
  EXPECT_EQ(studio->take_view.playhead, 0u);
  EXPECT_EQ(studio->take_view.zoom, 4.0);
  // Zoom 100 is allowed while the take has 31,900 frames, but 1,000 / 256 = 3.9 permits no more
  // than 3 after the trim, so the edit has to lower it.
  studio->take_view.zoom = 100;
  studio->wave.selection = Range{0, 1000};
  ASSERT_EQ(error_of("trim"), "");  // 1,000 frames: zoom 3 at most
  EXPECT_EQ(studio->take_view.zoom, 3.0);
}

TEST_F(WaveformTest, ThePodcastStudioKeepsBothTracksInTime) {
  studio->prefs.mode = modes::Workspace::Podcast;
  studio->wave.selection = Range{1000, 5000};
  // Trim would shorten this track against the other one, so it is refused here and changes
  // nothing.
  EXPECT_EQ(error_of("trim"), kPodcastTrim);
  EXPECT_EQ(studio->take_view.total_samples, kFrames);
  // Here a cut still fills the clipboard but silences the range instead of closing the gap. The
  // length stays, and the take becomes three pieces, 0 to 1,000, 1,000 to 5,000 and 5,000 to
  // 48,000, with the middle one muted.
  ASSERT_EQ(error_of("cut"), "");
  EXPECT_TRUE(studio->wave.clipboard);
  auto line = studio->store.project.line("L1");
  ASSERT_TRUE(line);
  auto timeline = quorvel_audio::timeline::Timeline::take(studio->store.root, *(*line)->active());
  ASSERT_TRUE(timeline);
  EXPECT_EQ(timeline->frames, kFrames);
  ASSERT_EQ((*line)->active()->edits.size(), 3u);
  EXPECT_TRUE((*line)->active()->edits[1].muted);
}

TEST_F(WaveformTest, WithoutATakeNothingIsEdited) {
  studio->select_visible_line(1);  // L2 has none
  // The missing take is reported before anything else a command needs: "copy" has no selection and
  // "paste" no clipboard, yet both give this message.
  for (const char* name : {"zoom", "undo", "copy", "paste", "split"}) {
    EXPECT_EQ(error_of(name), kChooseTakeToEdit) << name;
  }
}

TEST(WaveformEdgeDrag, FramesScaleWithTheWholeTakeAndRoundHalfAway) {
  using waveform::EdgeDrag;
  using waveform::EdgeMove;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    // Holds whether a drag is under way, the side (1 for the right edge, -1 for the left, 0 for
    // none) and the x where it began.
    EdgeDrag drag;
    uint64_t frames;
    float width;
    float x;
    // The number of frames and whether the edge moved outward, or nothing when the movement is too
    // small to count.
    std::optional<EdgeMove> move;
  };
  // The distance is scaled by the whole take: 10 px x 48,000 / 480 = 1,000 frames. Under 2 px
  // nothing happens, and 2 px gives 200. Rounding shows in 2 x 1,000 / 3 = 666.7, which becomes
  // 667. The result is not limited to the take's length, so 3 px over a width counted as 1 gives
  // 144,000.
  for (const Case& c : std::vector<Case>{
           {{true, 1, 500}, 48000, 480, 490, EdgeMove{1000, false}},  // right edge pulled in
           {{true, 1, 500}, 48000, 480, 510, EdgeMove{1000, true}},   // and out
           {{true, -1, 100}, 48000, 480, 110, EdgeMove{1000, false}},
           {{true, -1, 100}, 48000, 480, 90, EdgeMove{1000, true}},
           {{true, 1, 500}, 48000, 480, 501, std::nullopt},    // 1 px is no drag
           {{true, 1, 500}, 48000, 480, 498.5, std::nullopt},  // nor 1.5 px
           {{true, 1, 500}, 48000, 480, 498, EdgeMove{200, false}},
           {{true, 0, 500}, 48000, 480, 300, std::nullopt},  // no side
           {{true, 1, 0}, 1000, 3, 2, EdgeMove{667, true}},
           {{true, 1, 0}, 1, 4, 2, EdgeMove{1, true}},  // half a frame rounds away from zero
           {{true, 1, 0}, 1, 8, 2, std::nullopt},       // a quarter is none
           {{true, 1, 0}, 48000, 0, 3, EdgeMove{144000, true}},  // width 0 counts as 1
           {{true, 1, 0}, 48000, 480, nan, std::nullopt},
       }) {
    EXPECT_EQ(waveform::edge_drag_frames(c.drag, c.frames, c.width, c.x), c.move)
        << c.drag.side << " " << c.frames << " " << c.width << " " << c.x;
  }
}

TEST_F(WaveformTest, EdgeDragsTrimAndBringBackRecordedAudio) {
  // Puts the edge state in place as a press would, then releases at the second position. The state
  // must be cleared even when the drag changed nothing, or the next release would act on it again.
  const auto drag = [&](int8_t side, float from, float to) {
    studio->wave.edge = {true, side, from};
    auto done = finish_trim_drag(*studio, to);
    EXPECT_TRUE(done) << done.error().joined();
    EXPECT_FALSE(studio->wave.edge.active);
  };
  drag(1, 580, 579);  // 1 px: nothing
  EXPECT_EQ(studio->take_view.total_samples, kFrames);
  // 480 px inward is all 48,000 frames. That would leave an empty take, so the drag is ignored and
  // adds no journal entry.
  drag(1, 580, 100);  // inward by the whole take: nothing
  EXPECT_EQ(studio->take_view.total_samples, kFrames);
  EXPECT_EQ(edits_in_journal(), 0u);

  const std::vector<float> recorded = samples();
  drag(1, 580, 570);  // 10 px of 480 inward: the last 1,000 frames go
  EXPECT_EQ(studio->take_view.total_samples, 47000u);
  EXPECT_EQ(studio->take_view.playhead, 47000u);
  drag(-1, 100, 120);  // 20 px of 480, scaled by the whole take: 47,000 x 20 / 480 = 1,958.3
  EXPECT_EQ(studio->take_view.total_samples, 47000u - 1958u);
  EXPECT_EQ(studio->take_view.playhead, 0u);
  const std::vector<float> trimmed = samples();
  // The left drag took frames from the front, so what is left matches the recording from frame
  // 1,958 on.
  EXPECT_TRUE(std::equal(trimmed.begin(), trimmed.end(), recorded.begin() + 1958));

  // Outward the recording's own audio comes back, no further than its ends.
  drag(1, 580, 1000);
  EXPECT_EQ(studio->take_view.total_samples, kFrames - 1958u);
  drag(-1, 100, 0);
  EXPECT_EQ(studio->take_view.total_samples, kFrames);
  EXPECT_EQ(samples(), recorded);
  EXPECT_EQ(edits_in_journal(), 4u);

  // No drag under way: the release does nothing.
  EXPECT_TRUE(finish_trim_drag(*studio, 300));
  EXPECT_EQ(studio->take_view.total_samples, kFrames);
}

TEST_F(WaveformTest, PointerPositionsAreFramesOfTheView) {
  struct Case {
    double zoom;
    uint64_t offset;
    float x;
    uint64_t frame;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The frame is the view's start plus the pointer's share of the width: at zoom 2 from 24,000, x
  // = 340 is halfway, so 24,000 + 12,000 = 36,000. Positions outside the waveform stop at the ends
  // of the view, and one that is not a number gives its start.
  for (const Case& c : std::vector<Case>{{1, 0, 100, 0},
                                         {1, 0, 580, kFrames},
                                         {1, 0, 40, 0},
                                         {1, 0, 2000, kFrames},
                                         {1, 0, 340, 24000},
                                         {1, 0, 100.01f, 1},
                                         {1, 0, nan, 0},
                                         {2, 24000, 100, 24000},
                                         {2, 24000, 340, 36000},
                                         {2, 24000, 580, kFrames}}) {
    studio->take_view.zoom = c.zoom;
    studio->take_view.first_sample = c.offset;
    EXPECT_EQ(waveform_sample_at(*studio, c.x), c.frame) << c.x;
  }
  // A width of 0 counts as 1 px, which avoids dividing by zero: half a pixel is then half the
  // take.
  studio->wave.area = {100, 0};  // not laid out yet
  studio->take_view.zoom = 1;
  studio->take_view.first_sample = 0;
  EXPECT_EQ(waveform_sample_at(*studio, 100.5f), 24000u);
  EXPECT_EQ(waveform_sample_at(*studio, 101), kFrames);
}

TEST_F(WaveformTest, ThePointerSelectsPlacesTheCursorAndDragsEdges) {
  // Sends the position as text through the studio's dispatch, in the form "wave-press:340".
  const auto pointer = [&](const char* name, const char* x) {
    auto done = studio->handle_command(std::string(name) + ":" + x);
    EXPECT_TRUE(done) << name << " " << (done ? "" : done.error().joined());
  };
  pointer("wave-press", "340");
  EXPECT_EQ(studio->take_view.playhead, 24000u);
  EXPECT_TRUE(studio->wave.open);
  // The press at 340 anchored frame 24,000, and 220 is frame 12,000. Dragging left still gives a
  // range with its start before its end.
  pointer("wave-move", "220");
  EXPECT_EQ(studio->wave.selection, (Range{12000, 24000}));
  // The release sets the far end as well: 460 is frame 36,000, so the selection now lies on the
  // other side of the anchor.
  pointer("wave-release", "460");
  EXPECT_EQ(studio->wave.selection, (Range{24000, 36000}));
  EXPECT_FALSE(studio->wave.anchor);
  pointer("wave-move", "500");  // the button is up: nothing follows
  EXPECT_EQ(studio->wave.selection, (Range{24000, 36000}));

  // A click without a move places the cursor and clears the selection.
  pointer("wave-press", "130");
  pointer("wave-release", "130");
  EXPECT_FALSE(studio->wave.selection);
  EXPECT_EQ(studio->take_view.playhead, 3000u);

  // A double click selects the piece under the pointer.
  ASSERT_EQ(error_of("split"), "");
  pointer("wave-double", "400");
  EXPECT_EQ(studio->wave.selection, (Range{3000, kFrames}));

  // Near an end the press grabs the edge; the selection shows what would go.
  pointer("wave-press", "577");
  EXPECT_TRUE(studio->wave.edge.active);
  // The drag is measured from the press at 577, not from the edge at 580: 10 px is 1,000 frames.
  // The selection marks what would go, and the release removes it.
  pointer("wave-move", "567");
  EXPECT_EQ(studio->wave.selection, (Range{47000, kFrames}));
  pointer("wave-release", "567");
  EXPECT_EQ(studio->take_view.total_samples, 47000u);
  EXPECT_FALSE(studio->wave.selection);

  // Zoomed in, the ends of the view are no handles.
  studio->take_view.zoom = 2;
  pointer("wave-press", "577");
  EXPECT_FALSE(studio->wave.edge.active);
  EXPECT_TRUE(studio->wave.anchor);

  auto bad = studio->handle_command("wave-press:left");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().joined(), "Not a position: left");

  // The editor keeps the keys through its own edits, and gives them back on another line.
  EXPECT_TRUE(studio->wave.open);
  studio->select_visible_line(2);
  EXPECT_FALSE(studio->wave.open);
}

}  // namespace
}  // namespace quorvel_gui
