#include "quorvel/gui/views/track_rows.hpp"

#include <gtest/gtest.h>

#include "headless.hpp"
#include "studio_fixture.hpp"
#include "track_list.hpp"

namespace quorvel_gui::testing {
namespace {

struct TrackRowsTest : StudioFixture {
  Headless ui;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    script.save();
    studio = open();
  }
  Headless::View tracks_view(float height = 700) { return track_list_view(ui, *studio, height); }
  void click_row(const std::string& id) { click_track_row(ui, tracks_view(), *studio, id); }
};

TEST_F(TrackRowsTest, ARowClickSelectsItsLineWithTheEditorOpenAndClosed) {
  click_row("track:2:select-row");
  EXPECT_EQ(studio->prefs.line, "L3");

  // A new line is written at row 1: the rows after it move down one, and so do their commands.
  studio->tracks.editor = {true, 1, true};
  click_row("track:2:select-row");
  EXPECT_EQ(studio->prefs.line, "L2");
  click_row("track:4:select-row");
  EXPECT_EQ(studio->prefs.line, "L4");
  // The line that moved still shows its number in the project.
  EXPECT_EQ(ui.frame(tracks_view()).texts_in("track:4:choose"), std::vector<std::string>{"4"});
}

TEST_F(TrackRowsTest, LanesShowTheTakeEditorTheEmptyLaneOrTheOverview) {
  studio->select_visible_line(1);  // L2: no take
  auto frame = ui.frame(tracks_view());
  EXPECT_NE(frame.find("Generate:empty"), nullptr);
  EXPECT_TRUE(frame.shows("Space to record"));
  // The other recorded rows show their overview; their peaks are being computed.
  EXPECT_NE(frame.find("track:0:open-wave"), nullptr);
  EXPECT_EQ(frame.texts_in("track:0:open-wave"), (std::vector<std::string>{"Take 1   ·   4.00 s"}));
  EXPECT_EQ(machine.executor.background_count(), 2u);

  studio->select_visible_line(0);
  frame = ui.frame(tracks_view());
  EXPECT_NE(frame.find("Takes"), nullptr);
  EXPECT_EQ(frame.texts_in("Takes"), std::vector<std::string>{"Take 1"});
  EXPECT_EQ(frame.find("split"), nullptr);  // the cursor sits at the start
  EXPECT_EQ(frame.find("track:0:open-wave"), nullptr);
  EXPECT_EQ(view::level_chip_text(0.0f), "-120.0 dB");
  EXPECT_EQ(view::level_chip_text(1.0f), "0.0 dB");
  EXPECT_EQ(view::level_chip_text(0.5f), "-6.0 dB");
  EXPECT_EQ(view::track_row_height(15), 104.0f);
  EXPECT_EQ(view::track_row_height(20), 117.0f);
}

TEST_F(TrackRowsTest, TheSelectedRowComesIntoViewAtItsShiftedRow) {
  // Room for two rows; L4 sits at row 3, or row 4 under a new-line editor at row 1.
  for (const bool editing : {false, true}) {
    studio->tracks.editor = {editing, 1, true};
    studio->select_visible_line(0);
    ui.frame(tracks_view(220));
    studio->select_visible_line(3);
    studio->reveal_selected_line();
    ui.frame(tracks_view(220));
    const auto frame = ui.frame(tracks_view(220));
    const std::string id = editing ? "track:4:select-row" : "track:3:select-row";
    const auto* row = frame.find(id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_GE(row->min.y, 0.0f) << id;
    EXPECT_LE(row->max.y, 8.0f + 220.0f) << id;  // the list sits inside the window padding
  }
}

}  // namespace
}  // namespace quorvel_gui::testing
