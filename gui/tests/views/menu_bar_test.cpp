#include <gtest/gtest.h>

#include "headless.hpp"
#include "quorvel/gui/views/menu_bar.hpp"

namespace quorvel_gui::testing {
namespace {

using modes::Workspace;

// The menu bar of the podcast studio without an episode; the chosen action becomes the frame's
// command.
struct PodcastBar {
  std::vector<Menu> menus = build_app_menus({false, Workspace::Podcast, Appearance::System});
  void operator()(view::Frame& frame) const {
    if (auto action = view::render_menu_bar(menus, frame)) frame.emit(std::string(*action));
  }
};

TEST(MenuBarView, ChoosingAnItemGivesItsActionAndADisabledItemNothing) {
  Headless ui;
  const PodcastBar bar;
  ui.frame(bar);
  ASSERT_NE(ui.frame(bar).find("menu:Episode"), nullptr);
  EXPECT_TRUE(ui.click(bar, "menu:Episode").empty());
  // "Edit Episode…" is dimmed without an episode: clicking it runs nothing.
  EXPECT_TRUE(ui.click(bar, "LineDetails").empty());
  EXPECT_EQ(ui.click(bar, "AddRow"), std::vector<std::string>{"AddRow"});

  // The Appearance submenu of View.
  ui.frame(bar);
  EXPECT_TRUE(ui.click(bar, "menu:View").empty());
  EXPECT_TRUE(ui.click(bar, "menu:Appearance").empty());
  EXPECT_EQ(ui.click(bar, "DarkTheme"), std::vector<std::string>{"DarkTheme"});
}

}  // namespace
}  // namespace quorvel_gui::testing
