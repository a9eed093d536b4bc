/*
 * Checks the welcome screen and the microphone screen reached from it. SetUp opens the welcome as
 * a sheet, and every view draws whichever sheet the studio has open, so the same view() serves
 * both screens. Tests change the mode or the microphone state directly and look at the next frame,
 * or run a command and look at which sheet is open afterwards.
 */
#include "quorvel/gui/views/welcome.hpp"

#include <gtest/gtest.h>

#include "headless.hpp"
#include "quorvel/gui/views/sheets.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

struct WelcomeTest : StudioFixture {
  Headless ui{{1100, 900}};
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    script.save();
    studio = open();
    // A fatal failure here makes GoogleTest skip the test body, so the tests can count on the
    // sheet being open.
    ASSERT_TRUE(studio->open_sheet(kWelcomeSheet));
  }
  Headless::View view() {
    return [this](view::Frame& frame) { view::render_sheet(*studio, ui.fonts(), frame); };
  }
  fs::path marker() const { return support_folder.path() / "guided-v1"; }
};

TEST_F(WelcomeTest, TheButtonsGiveTheirCommands) {
  for (const char* id : {"workspace:dialogue", "workspace:audiobook", "workspace:podcast",
                         "practice", "done", "open", "Microphone"}) {
    // The ids are only compared, never run. Running "done" in this loop would close the sheet
    // before the later buttons were tried.
    EXPECT_EQ(ui.click(view(), id), std::vector<std::string>{id});
  }
  const auto frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Welcome to Quorvel"));
  EXPECT_EQ(frame.texts_in("practice"), std::vector<std::string>{"Start Guided Session"});
  EXPECT_EQ(frame.find("close"), nullptr);  // a whole-window screen, not a card
}

TEST_F(WelcomeTest, TheTipsAndPrimaryButtonFollowTheStudio) {
  using modes::Workspace;
  const struct {
    Workspace mode;
    const char* tip;
    const char* primary;
  } cases[] = {{Workspace::Audiobook, "Set up your manuscript", "practice"},
               {Workspace::Podcast, "Set up two hosts", "setup-episode"},
               {Workspace::Dialogue, "Bring in a script", "practice"}};
  for (const auto& c : cases) {
    studio->prefs.mode = c.mode;
    const auto frame = ui.frame(view());
    EXPECT_TRUE(frame.shows(c.tip)) << c.tip;
    EXPECT_NE(frame.find(c.primary), nullptr) << c.tip;
  }
}

TEST_F(WelcomeTest, ClosingItWritesTheGuidedMarker) {
  // Removed first, so that finding the marker afterwards proves this close wrote it.
  fs::remove(marker());
  studio->run_command("done");
  EXPECT_TRUE(studio->sheet.empty());
  EXPECT_EQ(read_file(marker()), "1");
}

TEST_F(WelcomeTest, TheMicrophoneScreenFollowsItsStateAndReturnsToWelcome) {
  studio->run_command("Microphone");
  ASSERT_EQ(studio->sheet, "Microphone");
  // Remembers where the screen was opened from. The wording of the way out and the target of
  // "done" are checked against it below.
  ASSERT_TRUE(studio->welcome.microphone_from_welcome);
  // The whole list of ids is compared in drawing order, so an extra or misplaced button fails too.
  // State 1 must offer no button at all.
  const struct {
    int state;
    const char* title;
    std::vector<std::string> buttons;
  } cases[] = {{0, "Set up your microphone", {"enable", "done"}},
               {1, "Waiting for access", {}},
               {2, "Your microphone is ready", {"done"}},
               {3, "Microphone access is off", {"permission", "done"}}};
  for (const auto& c : cases) {
    studio->microphone = c.state;
    const auto frame = ui.frame(view());
    EXPECT_TRUE(frame.shows(c.title)) << c.state;
    std::vector<std::string> buttons;
    for (const auto& element : frame.elements()) buttons.push_back(element.id);
    EXPECT_EQ(buttons, c.buttons) << c.state;
  }
  // Every way out reads as a return to the welcome.
  studio->microphone = 3;
  EXPECT_TRUE(ui.frame(view()).shows("Back to Welcome"));
  studio->microphone = 2;
  EXPECT_EQ(ui.frame(view()).texts_in("done"), std::vector<std::string>{"Return to Welcome"});
  studio->run_command("done");
  EXPECT_EQ(studio->sheet, kWelcomeSheet);

  // Opened on its own, it leads into the studio.
  studio->sheet.clear();
  // With the sheet cleared first, the screen no longer comes from the welcome. The same state 3
  // that read "Back to Welcome" above now reads "Continue without recording".
  studio->run_command("Microphone");
  studio->microphone = 3;
  EXPECT_TRUE(ui.frame(view()).shows("Continue without recording"));
}

}  // namespace
}  // namespace quorvel_gui::testing
