/*
 * Draws the prompter and the session navigator headless over one project and checks their rows,
 * their recorded counts and the commands they give. A test draws a frame, then looks up elements
 * by id and reads the texts drawn in them. A click only reports its command, so a test that needs
 * the effect hands the same string to studio->run_command and looks at the lines left visible.
 * SetUp finishes the project before saving and opening it; the tests then change the opened studio
 * directly.
 */
#include "quorvel/gui/views/navigator.hpp"

#include <gtest/gtest.h>

#include "headless.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

// Both navigators drawn side by side over the script of two chapters (one archived line).
struct NavigatorTest : StudioFixture {
  Headless ui{{1100, 900}};
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    // Only chapter One and its scene "a" get titles here. Chapter Two and scene "b" are known from
    // the lines alone, so their rows fall back to the ids "Two" and "b".
    script.project.chapters = {quorvel_core::json::Value{
        {"id", "One"}, {"title", "Arrival"}, {"scenes", {{{"id", "a"}, {"title", "Platform"}}}}}};
    // No other line has this speaker, so a group for Zed could come only from the archived line.
    script.project.lines[4].character = "Zed";  // archived
    auto episode = script.project.create_episode("Ep", {"Hal", "Ivy"}, "", "");
    ASSERT_TRUE(episode) << episode.error().joined();
    script.save();
    studio = open();
  }
  // The prompter navigator, or the session navigator.
  Headless::View view(bool prompter = true) {
    // The flag is captured by value because the returned function runs after view() has ended.
    return [this, prompter](view::Frame& frame) {
      const view::Kit kit{ui.fonts(), view::dark_palette(), frame};
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1100, 900});
      ImGui::Begin("navigators");
      if (prompter) {
        view::draw_prompter_navigator(kit, *studio, {0, 0}, {view::kPrompterNavigatorWidth, 900});
      } else {
        view::draw_session_navigator(kit, *studio, {0, 0}, {view::kSessionNavigatorWidth, 900});
      }
      ImGui::End();
    };
  }
  Headless::View session() { return view(false); }
};

TEST_F(NavigatorTest, CountsSkipArchivedLinesAndPodcastTracks) {
  // Without this check the totals of 4 would prove less: the tracks must really be among the
  // project's lines for the counts to skip them.
  ASSERT_GT(studio->store.project.lines.size(), 5u);  // the episode's tracks
  const auto frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("2 of 4 recorded"));
  EXPECT_TRUE(frame.shows("SCRIPT   ·   2/4"));
  EXPECT_EQ(frame.texts_in("filter"), (std::vector<std::string>{"All Lines", "4"}));
  // Chapter rows by title, their scenes under them, recorded of all.
  EXPECT_EQ(frame.texts_in("filter:chapter:One"), (std::vector<std::string>{"Arrival", "1/2"}));
  EXPECT_EQ(frame.texts_in("filter:chapter:Two"), (std::vector<std::string>{"Two", "1/2"}));
  EXPECT_EQ(frame.texts_in("scene:0"), (std::vector<std::string>{"Platform", "1/1"}));
  EXPECT_EQ(frame.texts_in("scene:1"), (std::vector<std::string>{"b", "0/1"}));

  const auto groups = ui.frame(session());
  EXPECT_TRUE(groups.shows("2 of 4 recorded"));
  EXPECT_EQ(groups.texts_in("filter"), (std::vector<std::string>{"All Lines", "4"}));
  EXPECT_EQ(groups.texts_in("narrow:chapter:Two"), (std::vector<std::string>{"Two", "1/2"}));
  EXPECT_EQ(groups.texts_in("scene:1"), (std::vector<std::string>{"b", "0/1"}));
  // The archived line's speaker and the hosts have no group.
  EXPECT_EQ(groups.texts_in("narrow:character:Ava"), (std::vector<std::string>{"Ava", "2/2"}));
  EXPECT_EQ(groups.texts_in("narrow:character:Cleo"), (std::vector<std::string>{"Cleo", "0/1"}));
  EXPECT_EQ(groups.find("narrow:character:Hal"), nullptr);
  EXPECT_EQ(groups.find("narrow:character:Zed"), nullptr);
  const struct {
    const char* id;
    std::vector<std::string> texts;
  } statuses[] = {{"narrow:status:unrecorded", {"Unrecorded", "2"}},
                  {"narrow:status:needs_rerecord", {"Pickups", "0"}},
                  {"narrow:status:stale_script", {"Script changed", "0"}},
                  {"narrow:status:approved", {"Approved", "0"}}};
  for (const auto& s : statuses) EXPECT_EQ(groups.texts_in(s.id), s.texts) << s.id;
}

TEST_F(NavigatorTest, ClickingAChapterFiltersTheList) {
  EXPECT_EQ(ui.click(view(), "filter:chapter:Two"), std::vector<std::string>{"filter:chapter:Two"});
  studio->run_command("filter:chapter:Two");
  EXPECT_EQ(shown(*studio), (std::vector<std::string>{"L3", "L4"}));
  // The chosen chapter is highlighted; "All Lines" no longer is.
  auto frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Hello again."));
  EXPECT_FALSE(frame.shows("Good morning."));

  EXPECT_EQ(ui.click(view(), "scene:1"), std::vector<std::string>{"scene:1"});
  // L2 is not in chapter Two, so the scene command replaces the chapter filter instead of
  // narrowing it further.
  studio->run_command("scene:1");
  EXPECT_EQ(shown(*studio), std::vector<std::string>{"L2"});

  ui.frame(session());
  EXPECT_EQ(ui.click(session(), "narrow:status:unrecorded"),
            std::vector<std::string>{"narrow:status:unrecorded"});
  // "filter" is the All Lines row and drops the scene filter first. The result then spans both
  // chapters: L2 from One and L4 from Two.
  studio->run_command("filter");
  studio->run_command("narrow:status:unrecorded");
  EXPECT_EQ(shown(*studio), (std::vector<std::string>{"L2", "L4"}));
}

TEST_F(NavigatorTest, AProjectWithoutChaptersShowsOnlyTheGroups) {
  for (auto& line : studio->store.project.lines) line.chapter.reset(), line.scene.reset();
  // The active take id goes with the takes, so no line points at a take that is gone.
  for (auto& line : studio->store.project.lines) line.takes.clear(), line.active_take_id.reset();
  // The project still holds the title of chapter One, so the missing row shows that chapters are
  // listed from the lines that use them.
  EXPECT_EQ(ui.frame(view()).find("filter:chapter:One"), nullptr);
  const auto frame = ui.frame(session());
  EXPECT_EQ(frame.find("narrow:chapter:One"), nullptr);
  EXPECT_NE(frame.find("narrow:status:clipped"), nullptr);
  EXPECT_TRUE(frame.shows("0 of 4 recorded"));
  studio->store.project.lines.clear();
  // Clearing the project's lines directly does not refresh the visible list, which would otherwise
  // still refer to removed lines.
  studio->visible.clear();
  EXPECT_TRUE(ui.frame(view()).shows("0 of 0 recorded"));
  EXPECT_TRUE(ui.frame(session()).shows("0 of 0 recorded"));
}

}  // namespace
}  // namespace quorvel_gui::testing
