/*
 * Checks that the typed-path field is drawn only when a chooser exists and its typing flag is set,
 * and that its two buttons give their commands. The test walks one studio through these states in
 * order, so each step builds on the one before.
 */
#include "quorvel/gui/views/path_field.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "headless.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using quorvel_core::test_support::Demo;
using quorvel_core::test_support::TempFolder;

TEST(PathField, ShownOnlyWhileAPathIsTyped) {
  FakeMachine machine;
  TempFolder support;
  Demo demo;
  demo.save();
  auto store = quorvel_core::Store::open(demo.root());
  ASSERT_TRUE(store) << store.error().joined();
  auto studio = create_studio(machine.services(), std::move(*store), support.path());
  Headless ui;
  const Headless::View view = [&](view::Frame& frame) {
    view::render_path_field(*studio, ui.fonts(), frame);
  };

  EXPECT_EQ(ui.frame(view).find("chooser-path"), nullptr);
  Chooser chooser;
  chooser.title = "Import Script";
  studio->sheet_state.chooser = chooser;
  EXPECT_EQ(ui.frame(view).find("chooser-path"), nullptr);  // the chooser program is still open

  studio->sheet_state.chooser->typing = true;
  // A one-time request: the next frame gives the field the keyboard and clears the flag, so later
  // frames do not take the focus again.
  studio->sheet_state.chooser->path->focus = true;
  EXPECT_NE(ui.frame(view).find("chooser-path"), nullptr);
  EXPECT_FALSE(studio->sheet_state.chooser->path->focus);  // taken once
  // The field holds the keyboard: the first click only takes it away from the field.
  auto commands = ui.click(view, "chooser-done");
  const auto again = ui.click(view, "chooser-done");
  // The commands of both clicks are joined, so the check demands exactly one "chooser-done" in
  // total, whichever click delivers it.
  commands.insert(commands.end(), again.begin(), again.end());
  EXPECT_EQ(commands, std::vector<std::string>{"chooser-done"});
  EXPECT_EQ(ui.click(view, "chooser-cancel"), std::vector<std::string>{"chooser-cancel"});
}

}  // namespace
}  // namespace quorvel_gui::testing
