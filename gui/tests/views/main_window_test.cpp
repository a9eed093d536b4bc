#include "quorvel/gui/views/main_window.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "headless.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using quorvel_core::test_support::Demo;
using quorvel_core::test_support::TempFolder;

// A screen test: a Studio on a small project with fake machine services, drawn headless.
struct MainWindowTest : ::testing::Test {
  FakeMachine machine;
  TempFolder support;
  Demo demo;
  Headless ui;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    demo.save();
    auto store = quorvel_core::Store::open(demo.root());
    ASSERT_TRUE(store) << store.error().joined();
    // The welcome is done, so no sheet covers the window.
    quorvel_core::test_support::write_file(support.path() / "guided-v1", "1");
    studio = create_studio(machine.services(), std::move(*store), support.path());
    ASSERT_TRUE(studio->sheet.empty());
  }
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
