// The studio switch and the appearance setting.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "quorvel/gui/model/commands.hpp"
#include "quorvel/gui/model/settings.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using modes::Workspace;

struct SettingsTest : testing::StudioFixture {
  void SetUp() override {
    script.save();
    studio = open();
  }
  std::shared_ptr<Studio> studio;
};

TEST_F(SettingsTest, StudiosAreFoundByTheirWholeName) {
  EXPECT_EQ(settings::studio_named("dialogue"), Workspace::Dialogue);
  EXPECT_EQ(settings::studio_named("audiobook"), Workspace::Audiobook);
  EXPECT_EQ(settings::studio_named("podcast"), Workspace::Podcast);
  // Names are compared whole, with no trimming, case folding or prefix removal.
  for (const char* other : {"", "cast", "Podcast", "workspace:podcast", "dialogue "}) {
    EXPECT_EQ(settings::studio_named(other), std::nullopt) << other;
  }
  // run_command puts an error into status, where handle_command returns it. An unknown studio
  // leaves the mode as it was.
  studio->run_command("workspace:radio");
  EXPECT_EQ(studio->status, kChooseStudio);
  EXPECT_EQ(studio->prefs.mode, Workspace::Dialogue);
}

TEST_F(SettingsTest, TheAudiobookStudioTurnsTheDefaultPrompterSizeDownOnly) {
  // Just 36 becomes 27; the neighbours 35 and 37 show that the test is for equality and not for a
  // range.
  for (const float font : {36.0f, 35.0f, 37.0f}) {
    studio->prefs.font = font;
    studio->run_command("workspace:audiobook");
    EXPECT_EQ(studio->prefs.font, font == 36.0f ? 27.0f : font);
    // Also when the audiobook studio is already the current one.
    studio->prefs.font = font;
    studio->run_command("workspace:audiobook");
    EXPECT_EQ(studio->prefs.font, font == 36.0f ? 27.0f : font);
    EXPECT_TRUE(studio->prefs.prompter);
    EXPECT_FALSE(studio->prefs.navigator_hidden);
    // The dialogue studio sets both flags the other way, so the next round starts from the same
    // view.
    studio->run_command("workspace:dialogue");
    EXPECT_FALSE(studio->prefs.prompter);
    EXPECT_TRUE(studio->prefs.navigator_hidden);
  }
}

TEST_F(SettingsTest, ThePodcastStudioGivesBackTheScriptLineItWasEnteredFrom) {
  studio->prefs.line = "L3";
  studio->refresh_lines(false);
  studio->run_command("workspace:podcast");
  // The line is kept in last_script_line on the way in and put back into line on the way out.
  EXPECT_EQ(studio->prefs.last_script_line, "L3");
  studio->run_command("workspace:dialogue");
  EXPECT_EQ(studio->prefs.line, "L3");
  EXPECT_EQ(studio->prefs.mode, Workspace::Dialogue);

  // A move to the audiobook studio keeps the selected line as it is.
  studio->prefs.line = "L4";
  studio->refresh_lines(false);
  studio->run_command("workspace:audiobook");
  EXPECT_EQ(studio->prefs.line, "L4");
  // Saved with the interface state.
  EXPECT_NE(testing::read_file(script.root() / ".quorvel" / "ui-state.json").find("\"mode\""),
            std::string::npos);
}

TEST_F(SettingsTest, ASwitchClearsTheSearchAndClosesEverySheetButWelcome) {
  struct Case {
    const char* sheet;
    const char* after;
  };
  for (const Case c :
       {Case{"Session", ""}, Case{"Audio Setup", ""}, Case{kWelcomeSheet, kWelcomeSheet}}) {
    studio->sheet = c.sheet;
    studio->query = "hello";
    studio->search_text = "hello";
    studio->filters["character"] = "Ava";
    studio->chosen = {"L1"};
    // The mode is Dialogue already, so the clearing does not depend on a real change of studio.
    settings::switch_workspace(*studio, Workspace::Dialogue);
    EXPECT_EQ(studio->sheet, c.after) << c.sheet;
    EXPECT_TRUE(studio->query.empty());
    EXPECT_TRUE(studio->search_text.empty());
    EXPECT_TRUE(studio->filters.empty());
    EXPECT_TRUE(studio->chosen.empty());
    // With the search, filters and choice gone, the four unarchived lines are back in view.
    EXPECT_EQ(shown(*studio), (std::vector<std::string>{"L1", "L2", "L3", "L4"}));
  }
}

TEST_F(SettingsTest, TheAppearanceIsSavedAndReadBackExactly) {
  // The appearance belongs to the support folder, not to the project, and is stored as the bare
  // name without a newline.
  const auto file = support_folder.path() / "appearance";
  studio->run_command("appearance:light");
  EXPECT_EQ(studio->appearance, Appearance::Light);
  EXPECT_EQ(testing::read_file(file), "light");
  EXPECT_FALSE(dark_theme(*studio));
  studio->run_command("appearance:system");
  EXPECT_EQ(studio->appearance, Appearance::System);
  // Under System the theme follows desktop_dark, so both of its values are tried.
  studio->desktop_dark = false;
  EXPECT_FALSE(dark_theme(*studio));
  studio->desktop_dark = true;
  EXPECT_TRUE(dark_theme(*studio));

  struct Case {
    const char* text;
    Appearance appearance;
  };
  // The text must match byte for byte: a capital, a leading space or a trailing newline reads as
  // System, like an empty or missing file.
  for (const Case c : {Case{"dark", Appearance::Dark}, Case{"light", Appearance::Light},
                       Case{"Dark", Appearance::System}, Case{" dark", Appearance::System},
                       Case{"dark\n", Appearance::System}, Case{"", Appearance::System}}) {
    testing::write_file(file, c.text);
    EXPECT_EQ(read_appearance(support_folder.path()), c.appearance) << c.text;
  }
  std::filesystem::remove(file);
  EXPECT_EQ(read_appearance(support_folder.path()), Appearance::System);
}

TEST_F(SettingsTest, AnAppearanceThatCannotBeWrittenChangesNothing) {
  studio->run_command("appearance:dark");
  ASSERT_EQ(studio->appearance, Appearance::Dark);
  // A folder in the file's place cannot be replaced by the write.
  const auto file = support_folder.path() / "appearance";
  // The file written by the first command must go first, since create_directories fails where a
  // regular file is in the way.
  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "inside");
  studio->run_command("appearance:light");
  EXPECT_FALSE(studio->status.empty());
  // The old appearance is kept in memory too, so the Studio does not show a setting that was never
  // stored.
  EXPECT_EQ(studio->appearance, Appearance::Dark);
}

}  // namespace
}  // namespace quorvel_gui
