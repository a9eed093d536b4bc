/*
 * Draws the guided-tour card headlessly and checks the texts and element ids that come out. The
 * fixture opens a studio on a saved script with the first visible line selected; the tests then
 * write the tour and other studio state directly and draw again. Because the view reads the studio
 * while drawing, each change shows in the next frame. The last test also runs the other way,
 * handing a clicked id back to the studio as a command.
 */
#include "quorvel/gui/views/tour_card.hpp"

#include <gtest/gtest.h>

#include "headless.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

struct TourCardTest : StudioFixture {
  Headless ui;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    script.save();
    studio = open();
    studio->select_visible_line(0);
  }
  // The lambda keeps a pointer to the fixture rather than a copy of the state. When tour_card_row
  // gives no card, nothing is drawn and the frame stays empty. The row is built and drawn at the
  // same width, 1100.
  Headless::View view() {
    return ui.in_window([this](const view::Kit& kit) {
      if (auto card = view::tour_card_row(kit, *studio, 1100)) {
        view::draw_at(kit, *card, {0, 0}, {1100, view::Node::kAuto});
      }
    });
  }
};

TEST_F(TourCardTest, NoTourNoCard) {
  const auto frame = ui.frame(view());
  EXPECT_TRUE(frame.texts().empty());
}

TEST_F(TourCardTest, EachStepShowsItsCardWithSkipOnlyBetweenTheFirstAndTheLast) {
  // Steps count from 0 and the counter from 1, so step 3 reads "04 / 12". Step 10 shows a label
  // instead of a number but keeps its place in the count: step 11 still reads "12 / 12".
  const struct {
    uint8_t step;
    const char* counter;
    const char* title;
    const char* primary;
    bool skip;
    const char* end;
  } cases[] = {
      {0, "01 / 12", "Bring in your script", "sample:tour-action", false, "Exit Tour"},
      {1, "02 / 12", "Make a test recording", "record:tour-action", true, "Exit Tour"},
      {2, "03 / 12", "Listen to your take", "play:tour-action", true, "Exit Tour"},
      {3, "04 / 12", "Edit by word", "guide-word:tour-action", true, "Exit Tour"},
      {4, "05 / 12", "Trim the edges", "guide-trim:tour-action", true, "Exit Tour"},
      {5, "06 / 12", "Try a cut", "guide-pause:tour-action", true, "Exit Tour"},
      {6, "07 / 12", "Add a line", "new-row:guide:tour-action", true, "Exit Tour"},
      {7, "08 / 12", "Change the script", "edit-row:tour-action", true, "Exit Tour"},
      {8, "09 / 12", "Remove a line", "archive:tour-action", true, "Exit Tour"},
      {9, "10 / 12", "Export your session", "export-all:tour-action", true, "Exit Tour"},
      {10, "Optional · Write with Codex", "Write a scene with Codex", "install-skill:tour-action",
       true, "Exit Tour"},
      {11, "12 / 12", "Your studio is ready", "practice-folder:tour-action", false, "Finish"},
  };
  for (const auto& c : cases) {
    studio->tour = Tour{c.step, script.root(), false};
    const auto frame = ui.frame(view());
    // A uint8_t would print as a character, so int{} makes the failure message show the step
    // number.
    EXPECT_TRUE(frame.shows(c.counter)) << int{c.step};
    EXPECT_TRUE(frame.shows(c.title)) << int{c.step};
    EXPECT_NE(frame.find(c.primary), nullptr) << int{c.step};
    // Compared as a bool, so an unwanted skip button fails as well as a missing one.
    EXPECT_EQ(frame.find("skip-step") != nullptr, c.skip) << int{c.step};
    EXPECT_EQ(frame.texts_in("end-guide"), std::vector<std::string>{c.end}) << int{c.step};
  }
}

TEST_F(TourCardTest, StepsFollowWhatTheUserHasDone) {
  studio->tour = Tour{3, script.root(), false};
  // With words selected, step 3 offers listening instead of the word picking it shows without a
  // selection.
  ASSERT_TRUE(studio->select_words(1, false));
  auto frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Listen to the selection"));
  EXPECT_EQ(frame.texts_in("listen-selection:guide:tour-action"),
            std::vector<std::string>{"Listen"});

  // Only the step changes; the selection made above is still there, which is why the card offers
  // Cut.
  studio->tour->step = 5;
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Remove the selection"));
  EXPECT_NE(frame.find("cut:tour-action"), nullptr);
  EXPECT_TRUE(frame.shows(
      "Click Cut to remove just the highlighted sound. Drag the clipboard handle to another line "
      "to reuse it. Press Ctrl+Z to undo."));

  studio->wave.selection.reset();
  studio->select_visible_line(1);  // no take, no words heard
  studio->tour->step = 3;
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Match words to audio"));

  // The mode changes the wording but not the command: the button keeps its new-row id.
  studio->prefs.mode = modes::Workspace::Audiobook;
  studio->tour->step = 6;
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Add a passage"));
  EXPECT_EQ(frame.texts_in("new-row:guide:tour-action"), std::vector<std::string>{"New Passage"});

  studio->tour->step = 10;
  studio->tour->skill_installed = true;
  frame = ui.frame(view());
  EXPECT_NE(frame.find("copy-example:tour-action"), nullptr);
}

TEST_F(TourCardTest, ClickingTheFirstCardsActionRunsTheGuide) {
  ASSERT_TRUE(studio->handle_command("practice"));
  const auto clicked = ui.click(view(), "sample:tour-action");
  // ui.click only reports ids; the command runs when passed to handle_command. This check also
  // guarantees that front() has an element.
  ASSERT_EQ(clicked, std::vector<std::string>{"sample:tour-action"});
  ASSERT_TRUE(studio->handle_command(clicked.front()));
  EXPECT_EQ(studio->sheet, "Import Script");
}

}  // namespace
}  // namespace quorvel_gui::testing
