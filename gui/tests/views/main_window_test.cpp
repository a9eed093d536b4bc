#include "quorvel/gui/views/main_window.hpp"

#include <gtest/gtest.h>

#include "screen_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

struct MainWindowTest : ScreenTest {
  Headless::View view() {
    return [this](view::Frame& frame) { view::render_main_window(*studio, ui.fonts(), frame); };
  }
};

TEST_F(MainWindowTest, ClickingAVisibleLineChoosesIt) {
  EXPECT_EQ(ui.click(view(), "choose:L2"), std::vector<std::string>{"choose:L2"});
  // Archived lines are not drawn, so they cannot be clicked.
  EXPECT_EQ(ui.frame(view()).find("choose:A1"), nullptr);
}

}  // namespace
}  // namespace quorvel_gui::testing
