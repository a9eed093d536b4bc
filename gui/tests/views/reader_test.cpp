/*
 * Draws the reader page headless and checks its texts, its buttons and the commands it gives, with
 * a recorded passage, with nothing recorded or no lines, and during a live take. Each test changes
 * the shared studio and then draws a frame, so a change shows only in frames drawn after it.
 * Frames merely collect command names; a test has to pass a name to `run_command` before its
 * effect can be seen.
 */
#include "quorvel/gui/views/reader.hpp"

#include <gtest/gtest.h>

#include "headless.hpp"
#include "quorvel/audio/meter.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

struct ReaderViewTest : StudioFixture {
  Headless ui;
  std::shared_ptr<Studio> studio;
  float wheel = 0;

  // The mode and the prompter are set before the list is rebuilt and the reader reset, so both
  // steps already work with the preferences that the frames are drawn with.
  void SetUp() override {
    script.save();
    studio = open();
    studio->prefs.mode = modes::Workspace::Audiobook;
    studio->prefs.prompter = true;
    studio->refresh_lines(false);
    studio->select_visible_line(0);
    studio->reset_reader();
  }
  void TearDown() override { studio->recording.reset(); }
  Headless::View view() {
    return ui.in_window([this](const view::Kit& kit) {
      // The wheel is written inside the frame, right before the page is drawn, so the page reads
      // the fixture's current value. It stays in force until a test sets it back to 0.
      ImGui::GetIO().MouseWheel = wheel;
      view::MenuRequests requests;
      view::draw_reader(kit, *studio, {0, 0}, {1100, 720}, requests);
    });
  }
  // Puts a live take on the selected line by filling in a capture by hand, with just a meter and a
  // sample rate, instead of running a record command.
  void record() {
    quorvel_audio::device::Capture capture;
    capture.meter = std::make_shared<quorvel_audio::device::Meter>();
    capture.format.sample_rate = 48000;
    studio->recording = Recording{studio->prefs.line, std::move(capture)};
  }
};

TEST_F(ReaderViewTest, ThePageShowsThePassageAndTheTakeBar) {
  studio->store.project.lines[0].direction = "Warmly.";
  const auto frame = ui.frame(view());
  EXPECT_NE(frame.find("page-L1"), nullptr);
  EXPECT_TRUE(frame.shows("Passage 1 of 4"));
  EXPECT_TRUE(frame.shows("3 words"));
  EXPECT_TRUE(frame.shows("Hello world, hello."));
  EXPECT_TRUE(frame.shows("Warmly."));
  EXPECT_TRUE(frame.shows("Take 001"));
  EXPECT_EQ(frame.texts_in("reader:toggle"), std::vector<std::string>{"Auto-scroll"});
  for (const char* tool : {"left", "right", "split", "trim", "cut", "copy", "paste", "delete",
                           "undo", "redo", "revert", "unzoom", "zoom", "single", "file",
                           "export-program", "Edit Line", "smaller", "larger"}) {
    EXPECT_NE(frame.find(tool), nullptr) << tool;
  }
  // The page measured its first item for the automatic scroll.
  ui.frame(view());
  EXPECT_GT(studio->reader.scroll->item_height, 0);
  EXPECT_GT(studio->reader.scroll->viewport, 0);
}

TEST_F(ReaderViewTest, WithoutATakeOrAPassage) {
  studio->select_visible_line(1);  // L2 is unrecorded
  auto frame = ui.frame(view());
  EXPECT_NE(frame.find("Generate:passage"), nullptr);
  EXPECT_TRUE(frame.shows("to record"));
  // Clearing the lines alone would leave the visible list pointing at lines that are gone, so it
  // is rebuilt before the next frame.
  studio->store.project.lines.clear();
  studio->refresh_lines(false);
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Bring in a manuscript"));
  EXPECT_NE(frame.find("Import Script"), nullptr);
  EXPECT_NE(frame.find("Add Line"), nullptr);
}

TEST_F(ReaderViewTest, AWheelOnThePageDuringALiveTakeTakesOver) {
  // Finds a point over the page: halfway across and 20 pixels below its top. A missing page fails
  // the check and gives the origin instead of reading through null.
  const auto page = [&] {
    const auto frame = ui.frame(view());
    const auto* element = frame.find("page-L1");
    EXPECT_NE(element, nullptr);
    return element ? ImVec2{(element->min.x + element->max.x) / 2, element->min.y + 20} : ImVec2{};
  }();
  wheel = -1;
  auto frame = ui.frame(view(), page);
  EXPECT_TRUE(frame.commands().empty()) << "not recording: the wheel only scrolls";

  studio->prefs.autoscroll = true;
  record();
  // The wheel rests for this frame, so that the toggle can be seen as "Pause Scroll" before any
  // manual scroll.
  wheel = 0;
  frame = ui.frame(view(), page);
  EXPECT_EQ(frame.texts_in("reader:toggle"), std::vector<std::string>{"Pause Scroll"});
  EXPECT_TRUE(frame.shows("Recording"));
  EXPECT_NE(frame.find("next"), nullptr);
  wheel = -1;
  frame = ui.frame(view(), page);
  ASSERT_EQ(frame.commands(), std::vector<std::string>{"reader:manual"});
  // The frame only reported the command. Running it is what turns the toggle into "Resume Scroll"
  // below.
  studio->run_command("reader:manual");
  wheel = 0;
  frame = ui.frame(view(), page);
  EXPECT_EQ(frame.texts_in("reader:toggle"), std::vector<std::string>{"Resume Scroll"});
}

}  // namespace
}  // namespace quorvel_gui::testing
