/*
 * Tests the reader, which scrolls a passage in step with the recording, first on a bare
 * ReaderState and then through a whole Studio. Recording time goes in as milliseconds or, in the
 * Studio tests, as frames on a meter shared with a made-up recording. reader::follow turns that
 * time into a page offset, while the commands sent through run change the speed, pause the
 * scrolling or move the page. The item height must be set before a step can move anything, because
 * the distance is a share of that height.
 */
#include <memory>

#include <gtest/gtest.h>

#include "quorvel/audio/meter.hpp"
#include "quorvel/gui/model/reader.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using reader::ReaderState;

struct ReaderTest : StudioFixture {
  std::shared_ptr<Studio> studio;
  std::shared_ptr<quorvel_audio::device::Meter> meter;

  // Audiobook mode and the prompter are both set here because the reader commands change nothing
  // without them. The line is chosen before reset_reader, so the reader starts on that passage.
  void SetUp() override {
    script.save();
    studio = open();
    studio->prefs.mode = modes::Workspace::Audiobook;
    studio->prefs.prompter = true;
    studio->select_visible_line(0);
    studio->reset_reader();
  }
  void TearDown() override { studio->recording.reset(); }

  // A take that records for real, `ms` into its segment; no device behind it.
  void record_for(uint64_t ms) {
    // A second call keeps the same recording and just moves the meter, so the recording stays tied
    // to the line that was current at the first call.
    if (!studio->recording) {
      meter = std::make_shared<quorvel_audio::device::Meter>();
      quorvel_audio::device::Capture capture;
      capture.meter = meter;
      capture.format.sample_rate = 48000;
      studio->recording = Recording{studio->prefs.line, std::move(capture)};
    }
    // At 48000 Hz a millisecond is 48 frames, so 400 ms is 19200 frames.
    meter->frames = ms * 48;
  }
  // A failed assertion here returns from run alone; the calling test carries on with its next
  // statement.
  void run(std::string_view id) { ASSERT_TRUE(studio->handle_command(id)) << id; }
};

TEST(ReaderStep, MovesTheFirstItemsHeightOverThePassagesReadingTime) {
  const struct {
    uint16_t wpm;
    std::size_t words;
    float height;
    uint64_t ms;
    double offset;
  } cases[] = {
      {150, 1, 100, 400, 100},    // one word at 150 wpm takes 0.4 s
      {150, 10, 600, 2000, 300},  // half of ten words' four seconds
      {60, 1, 50, 500, 25},       // the slowest speed
      {300, 20, 400, 4000, 400},  // the fastest, the whole passage
      {150, 0, 100, 400, 100},    // no words counts as one
      {150, 1, 100, 0, 0},
  };
  for (const auto& c : cases) {
    ReaderState state;
    state.scroll->item_height = c.height;
    ASSERT_TRUE(reader::advance(state, c.wpm, c.words, c.ms));
    EXPECT_NEAR(state.offset, c.offset, 1e-6) << c.wpm << " " << c.words << " " << c.ms;
    // The tolerance is wider than for the offset because the request is a float.
    EXPECT_NEAR(*state.scroll->request, c.offset, 1e-3);
    EXPECT_TRUE(state.anchored);
    EXPECT_EQ(state.anchor_ms, c.ms);
  }
}

TEST(ReaderStep, StepsAddUpFromTheAnchorAndWaitForTheLayout) {
  ReaderState state;
  EXPECT_FALSE(reader::advance(state, 150, 1, 200));  // nothing laid out yet
  EXPECT_FALSE(state.anchored);
  state.scroll->item_height = 100;
  // One word at 150 wpm takes 400 ms over a height of 100, so going from 0 to 200 ms moves 50 and
  // going on to 400 ms adds the other 50.
  ASSERT_TRUE(reader::advance(state, 150, 1, 200));
  ASSERT_TRUE(reader::advance(state, 150, 1, 400));
  EXPECT_NEAR(state.offset, 100, 1e-6);
  // A recording time behind the anchor moves nothing.
  ASSERT_TRUE(reader::advance(state, 150, 1, 300));
  EXPECT_NEAR(state.offset, 100, 1e-6);
}

TEST(ReaderWords, CountsRunsOfNonSpace) {
  EXPECT_EQ(reader::word_count(""), 0u);
  EXPECT_EQ(reader::word_count("  \n\t "), 0u);
  // The newline and the double space each separate two words once, so neither adds an empty word.
  EXPECT_EQ(reader::word_count("One by one\nthe lights  went out."), 7u);
}

TEST_F(ReaderTest, SpeedStepsStayWithinSixtyToThreeHundred) {
  // A step is 10 and the result is then clamped: 65 - 10 gives 55 and becomes 60, 295 + 10 gives
  // 305 and becomes 300. A stored speed of 5 is lifted to 60 in either direction. Both spellings
  // of the command are accepted.
  const struct {
    uint16_t from;
    const char* command;
    uint16_t to;
  } cases[] = {
      {150, "reader-slower", 140}, {150, "reader-faster", 160}, {60, "reader-slower", 60},
      {300, "reader-faster", 300}, {65, "reader-slower", 60},   {5, "reader-slower", 60},
      {295, "reader-faster", 300}, {5, "reader-faster", 60},    {150, "reader:slower", 140},
  };
  for (const auto& c : cases) {
    studio->prefs.wpm = c.from;
    run(c.command);
    EXPECT_EQ(studio->prefs.wpm, c.to) << c.from << " " << c.command;
  }
}

TEST_F(ReaderTest, ActsOnlyInTheAudiobookReader) {
  studio->prefs.wpm = 150;
  studio->prefs.prompter = false;
  run("reader-faster");
  studio->prefs.prompter = true;
  studio->prefs.mode = modes::Workspace::Dialogue;
  run("reader-faster");
  EXPECT_EQ(studio->prefs.wpm, 150);
  studio->prefs.mode = modes::Workspace::Audiobook;
  // An unknown action still counts as handled, since run requires handle_command to return true,
  // but it leaves the speed alone.
  run("reader:sideways");
  EXPECT_EQ(studio->prefs.wpm, 150);
}

TEST_F(ReaderTest, ToggleWhileNotRecordingOnlyFlipsTheSetting) {
  studio->prefs.autoscroll = false;
  // Cleared first, so a request found after the toggle could come from nowhere else.
  studio->reader.scroll->request.reset();
  run("reader:toggle");
  EXPECT_TRUE(studio->prefs.autoscroll);
  EXPECT_FALSE(studio->reader.scroll->request);
  EXPECT_FALSE(studio->reader.anchored);
  run("reader:manual");  // not live: nothing to take over
  EXPECT_FALSE(studio->reader.manual);
  run("reader:toggle");
  EXPECT_FALSE(studio->prefs.autoscroll);
}

TEST_F(ReaderTest, AutoscrollFollowsTheRecordingUntilTheReaderScrollsByHand) {
  studio->prefs.autoscroll = true;
  studio->prefs.wpm = 150;
  studio->reader.scroll->item_height = 300;  // "Hello world, hello.": three words, 1.2 s
  record_for(400);
  ASSERT_TRUE(reader::live(*studio));
  // 400 of 1200 ms is a third of the passage, hence 100 of the 300 height.
  reader::follow(*studio);
  EXPECT_NEAR(studio->reader.offset, 100, 1e-6);

  // A wheel on the page: scrolling stops where it is.
  run("reader:manual");
  EXPECT_TRUE(studio->reader.manual);
  // Were the page still following, 800 ms would put it at 200.
  record_for(800);
  reader::follow(*studio);
  EXPECT_NEAR(studio->reader.offset, 100, 1e-6);

  // Resuming starts from where the reader left the page, at the current time.
  studio->reader.scroll->position = 40;
  run("reader:toggle");
  EXPECT_FALSE(studio->reader.manual);
  EXPECT_EQ(studio->reader.anchor_ms, 800u);
  // 400 ms past the new anchor adds another 100 to the 40 where the page was left.
  record_for(1200);
  reader::follow(*studio);
  EXPECT_NEAR(studio->reader.offset, 140, 1e-6);

  // Toggling again pauses, like a hand scroll.
  run("reader:toggle");
  EXPECT_TRUE(studio->reader.manual);
}

TEST_F(ReaderTest, PageKeysTakeOverAndMoveByEightTenthsOfTheView) {
  studio->prefs.autoscroll = true;
  auto& handle = *studio->reader.scroll;
  handle.request.reset();
  handle.position = 500;
  handle.viewport = 400;
  // Taking over needs a live recording, otherwise manual would stay false.
  record_for(100);
  // 0.8 of the 400 viewport is 320, so the page goes from 500 to 820.
  run("reader:down");
  EXPECT_TRUE(studio->reader.manual);
  EXPECT_FLOAT_EQ(*handle.request, 820);
  run("reader:up");  // from where the page is asked to go
  EXPECT_FLOAT_EQ(*handle.request, 500);
  // The first goes from 500 to 180; the second would reach -140 and stops at 0.
  run("reader:up");
  run("reader:up");
  EXPECT_FLOAT_EQ(*handle.request, 0);  // never above the top
}

TEST_F(ReaderTest, APausedOrTestRecordingIsNotLive) {
  record_for(100);
  meter->halted = true;
  EXPECT_FALSE(reader::live(*studio));
  // Lifted again so that the test flag by itself accounts for the second answer.
  meter->halted = false;
  studio->test_recording = true;
  EXPECT_FALSE(reader::live(*studio));
}

TEST_F(ReaderTest, ANewPassageStartsAFreshPageAtItsTop) {
  studio->prefs.autoscroll = true;
  studio->reader.scroll->item_height = 100;
  record_for(400);
  reader::follow(*studio);
  ASSERT_GT(studio->reader.offset, 0);
  // The meter still stands at 400 ms, yet the new page must not inherit that progress.
  studio->select_visible_line(1);
  reader::follow(*studio);
  EXPECT_EQ(studio->reader.passage, studio->prefs.line);
  EXPECT_EQ(studio->reader.offset, 0);
  EXPECT_FALSE(studio->reader.anchored);
  // An empty request would not equal 0, so the page must really be asked to go to its top.
  EXPECT_EQ(studio->reader.scroll->request, 0.0f);
}

}  // namespace
}  // namespace quorvel_gui::testing
