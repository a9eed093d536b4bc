/*
 * Draws the script stage headless and checks the selected line, the context rows around it and the
 * empty state. Context rows carry ids of the form "go:N", where N is the zero-based place in the
 * visible list; the selected line has no such row. Each test selects a line or changes a
 * preference, then draws a new frame, since a frame already taken keeps showing the old state.
 */
#include "quorvel/gui/views/prompter.hpp"

#include <gtest/gtest.h>

#include "headless.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

struct PrompterTest : StudioFixture {
  Headless ui;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    script.project.chapters = {quorvel_core::json::Value{
        {"id", "One"}, {"title", "Arrival"}, {"scenes", {{{"id", "a"}, {"title", "Platform"}}}}}};
    script.save();
    studio = open();
    // Focus hides all context rows, so it is off unless a case turns it on.
    studio->prefs.focus_line = false;
  }
  Headless::View view() {
    return [this](view::Frame& frame) {
      const view::Kit kit{ui.fonts(), view::dark_palette(), frame};
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1100, 720});
      ImGui::Begin("stage");
      view::draw_script_stage(kit, *studio, {0, 0}, {1100, 720});
      ImGui::End();
    };
  }
  // The context rows drawn, in order, as their command ids.
  std::vector<std::string> context_rows() {
    std::vector<std::string> ids;
    const auto frame = ui.frame(view());
    for (const auto& element : frame.elements()) {
      if (element.id.starts_with("go:")) ids.push_back(element.id);
    }
    return ids;
  }
};

TEST_F(PrompterTest, ContextRowsSurroundTheSelectedLine) {
  studio->select_visible_line(2);  // L3, of L1 L2 L3 L4
  // The context number counts the selected line too. With L3 at index 2, a context of 2 adds the
  // line after it, 3 adds one on each side, and 5 asks for two on each side but finds only L4
  // below, leaving three rows.
  const struct {
    std::size_t context;
    bool focus;
    std::vector<std::string> rows;
  } cases[] = {
      {1, false, {}},
      {2, false, {"go:3"}},
      {3, false, {"go:1", "go:3"}},
      {5, false, {"go:1", "go:0", "go:3"}},
      {5, true, {}},
  };
  for (const auto& c : cases) {
    studio->prefs.context = c.context;
    studio->prefs.focus_line = c.focus;
    auto rows = context_rows();
    EXPECT_EQ(rows.size(), c.rows.size()) << c.context;
    for (const auto& id : c.rows) {
      // Equal sizes and every expected id found mean the same set; the order of the rows is not
      // compared.
      EXPECT_NE(std::find(rows.begin(), rows.end(), id), rows.end()) << c.context << " " << id;
    }
  }
  studio->prefs.context = 3;
  studio->prefs.focus_line = false;
  const auto frame = ui.frame(view());

  // The row's id counts from 0 but its number from 1, so "go:1" shows "2".
  EXPECT_EQ(frame.texts_in("go:1"), (std::vector<std::string>{"2", "Ben", "Good morning."}));
  EXPECT_EQ(ui.click(view(), "go:3"), std::vector<std::string>{"go:3"});
}

TEST_F(PrompterTest, TheFirstLineKeepsItsPlaceAboveEmptyRows) {
  studio->select_visible_line(0);
  studio->prefs.context = 5;
  const auto frame = ui.frame(view());

  EXPECT_EQ(frame.find("go:0"), nullptr);
  ASSERT_NE(frame.find("go:1"), nullptr);
  ASSERT_NE(frame.find("go:2"), nullptr);
  // Empty 36 px rows stand above the first line, so its speaker sits where the second's does.
  studio->select_visible_line(1);
  const auto middle = ui.frame(view());
  ASSERT_NE(frame.find("Line"), nullptr);
  ASSERT_NE(middle.find("Line"), nullptr);
  // With a context of 5 there are two places above the selected line. The first line leaves both
  // empty and the second fills one, so equal heights show that empty and filled rows take the same
  // room.
  EXPECT_EQ(frame.find("Line")->min.y, middle.find("Line")->min.y);
}

TEST_F(PrompterTest, TheLineShowsItsBreadcrumbSpeakerAndText) {
  studio->select_visible_line(0);
  auto frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Arrival   ›   Platform"));
  EXPECT_TRUE(frame.shows("Ava"));
  EXPECT_TRUE(frame.shows("Hello world, hello."));
  // A chapter without a title shows its id; a line without a scene no second part.
  studio->select_visible_line(2);
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Two"));
  EXPECT_TRUE(frame.shows("Hello again."));

  // No selected line: the empty state and its ways on.
  studio->prefs.line = "gone";
  // The visible list still has its lines; an id that matches none of them is enough to bring up
  // the empty state.
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("No lines in this view"));
  for (const char* id : {"filter", "Add Line", "Import Script"}) {
    EXPECT_NE(frame.find(id), nullptr) << id;
  }
}

}  // namespace
}  // namespace quorvel_gui::testing
