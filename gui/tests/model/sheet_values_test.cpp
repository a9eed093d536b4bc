/*
 * Checks small functions that turn stored sheet values into the text and counts shown to the user.
 * Labels come from the field, the value and the workspace together, character counts from a text
 * getter, and the number of missing lines from the Studio's view or its chosen lines.
 */
#include "quorvel/gui/model/sheet_values.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using modes::Workspace;

TEST(OptionLabel, EachFieldReadsAsItsTableSays) {
  struct Case {
    const char* field;
    const char* value;
    Workspace workspace;
    const char* label;
  };
  // A value without a label of its own comes back unchanged, as with custom, 22050 and fast. The
  // workspace matters for scope, where Line reads as This Host, Passage or Line.
  const std::vector<Case> cases{
      {"structure", "by-scene", Workspace::Dialogue, "By scene"},
      {"structure", "by-chapter", Workspace::Dialogue, "By chapter"},
      {"preset", "wav-master", Workspace::Dialogue, "WAV Master"},
      {"preset", "custom", Workspace::Dialogue, "custom"},
      {"ebits", "32", Workspace::Dialogue, "32-bit float"},
      {"bits", "24", Workspace::Dialogue, "24-bit"},
      {"format", "both", Workspace::Dialogue, "Both"},
      {"format", "mp3", Workspace::Dialogue, "MP3"},
      {"erate", "44100", Workspace::Dialogue, "44.1 kHz"},
      {"rate", "22050", Workspace::Dialogue, "22050"},
      {"echannels", "2", Workspace::Dialogue, "Stereo"},
      {"channel", "0", Workspace::Dialogue, "Mono sum"},
      {"channel", "3", Workspace::Dialogue, "3"},
      {"filter:status", "needs_rerecord", Workspace::Dialogue, "Pickup"},
      {"filter:status", "approved", Workspace::Dialogue, "Approved"},
      {"filter:status", "", Workspace::Dialogue, ""},
      {"scope", "Line", Workspace::Podcast, "This Host"},
      {"scope", "Line", Workspace::Audiobook, "Passage"},
      {"scope", "Line", Workspace::Dialogue, "Line"},
      {"scope", "Project", Workspace::Podcast, "Both Hosts"},
      {"scope", "Project", Workspace::Audiobook, "Project"},
      {"speed", "1.25", Workspace::Dialogue, "1.25×"},
      {"speed", "fast", Workspace::Dialogue, "fast"},
      {"bitrate", "320", Workspace::Dialogue, "320"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(option_label(c.field, c.value, c.workspace), c.label) << c.field << " " << c.value;
  }
}

TEST(CharacterTotal, CountsScalarValuesNotBytes) {
  struct Item {
    std::string text;
  };
  // 5 + 2 + 0 + 2 gives 9, while the bytes would give 14. The stray byte 0xff is not valid UTF-8
  // and counts as one character.
  const std::vector<Item> items{{"Héllo"}, {"日本"}, {""}, {"a\xff"}};
  EXPECT_EQ(character_total(items, [](const Item& item) { return item.text; }), 9u);
}

// Has no SetUp, so the test itself saves the script before it opens the Studio.
struct MissingLines : StudioFixture {};

TEST_F(MissingLines, CountsVisibleUnrecordedLinesOrThoseChosen) {
  script.save();
  auto studio = open();
  ASSERT_TRUE(studio);
  // L2 and L4 are unrecorded; the archived A1 is not in view.
  EXPECT_EQ(missing_line_count(*studio), 2u);
  // A choice replaces the view as the set to count: L1 has a take, so L2 alone is missing.
  studio->chosen = {"L1", "L2"};
  EXPECT_EQ(missing_line_count(*studio), 1u);
  studio->chosen = {"L1"};
  EXPECT_EQ(missing_line_count(*studio), 0u);
}

}  // namespace
}  // namespace quorvel_gui::testing
