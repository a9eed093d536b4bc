#include "quorvel/gui/views/main_window.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "headless.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using quorvel_core::test_support::Demo;
using quorvel_core::test_support::TempFolder;
using quorvel_core::test_support::write_file;

// A screen test: a Studio on a small project with fake machine services, drawn headless.
struct MainWindowTest : ::testing::Test {
  FakeMachine machine;
  TempFolder support;
  Demo demo;
  Headless ui;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    demo.save();
    write_file(support.path() / "appearance", "light");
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

TEST_F(MainWindowTest, TheSavedAppearanceChoosesThePalette) {
  EXPECT_EQ(studio->appearance, Appearance::Light);
  ui.frame(view());
  const ImVec4 light = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(light), IM_COL32(0xFF, 0xFF, 0xFF, 0xFF));
  studio->appearance = Appearance::Dark;
  ui.frame(view());
  const ImVec4 dark = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(dark), IM_COL32(0x23, 0x23, 0x26, 0xFF));
}

}  // namespace
}  // namespace quorvel_gui::testing
