/*
 * Draws the audio check sheet from a state filled in by hand, so no recordings are read, and
 * inspects the texts and elements of the resulting frame. The fixture's show() puts the state into
 * the studio and returns a reference to it; a test may change that state and draw again to see the
 * next screen.
 */
#include "quorvel/gui/views/audio_check.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/gui/model/audio_check.hpp"
#include "quorvel/gui/views/sheets.hpp"
#include "screen_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using check::Group;
using check::Row;

struct AudioCheckSheet : ScreenTest {
  Headless::View view() {
    return [this](view::Frame& frame) { view::render_sheet(*studio, ui.fonts(), frame); };
  }
  // The sheet as the job left it: `unrecorded` rows after one to review, one clean.
  check::AudioCheck& show(std::size_t unrecorded, bool finished) {
    studio->sheet = check::kSheet;
    auto& state = studio->audio_check.emplace();
    const std::size_t lines = studio->store.project.lines.size();
    state.rows.push_back(
        {0, "No transcript · Very quiet", "-41.3 LUFS  -38.0 dBTP", Group::Review, true});
    // The remainder keeps the line index in range however few lines the project has, but it needs
    // at least one.
    state.rows.push_back({1 % lines, "", "-20.0 LUFS  -3.0 dBTP", Group::Clean, false});
    for (std::size_t i = 0; i < unrecorded; ++i) {
      state.rows.push_back({i % lines, "Ready to record", "", Group::Unrecorded, false});
    }
    // Three more than the rows, so the check looks unfinished: 1 + 1 + 13 rows give "15 of 18".
    state.total = state.rows.size() + 3;
    state.done = state.rows.size();
    state.finished = finished;
    return state;
  }
};

TEST_F(AudioCheckSheet, ShowsTabsProgressRowsAndTheTranscribeButton) {
  show(13, false);
  const auto frame = ui.frame(view());
  EXPECT_EQ(frame.texts_in("check-tab:review"), std::vector<std::string>{"Review  1"});
  EXPECT_EQ(frame.texts_in("check-tab:missing"), std::vector<std::string>{"Unrecorded  13"});
  EXPECT_EQ(frame.texts_in("check-tab:all"), std::vector<std::string>{"All  15"});
  EXPECT_TRUE(frame.shows("Checking recordings…  15 of 18"));
  const auto& first = studio->store.project.lines[0];
  EXPECT_EQ(frame.texts_in("check-line:0"),
            (std::vector<std::string>{first.id + "   " + first.text, "No transcript · Very quiet",
                                      "-41.3 LUFS  -38.0 dBTP"}));
  EXPECT_TRUE(frame.shows("1 of 1"));
  EXPECT_TRUE(frame.shows("Choose a row to open it in the editor."));
  // One row, the one to review, has its last field set, hence the count of 1.
  EXPECT_EQ(frame.texts_in("check-transcribe"), std::vector<std::string>{"Transcribe 1 Takes"});
  EXPECT_TRUE(frame.find("close:check"));
  EXPECT_TRUE(frame.find("close:cancel"));
  // The click must emit the row's id as its command; nothing here runs it.
  EXPECT_EQ(ui.click(view(), "check-line:0"), std::vector<std::string>{"check-line:0"});
}

TEST_F(AudioCheckSheet, PagesTheTabAndSaysWhenATabIsEmpty) {
  auto& state = show(13, true);
  state.tab = check::Tab::Unrecorded;
  // Far beyond the end on purpose: the sheet must fall back to the last page. Page ids count from
  // 0, so on "3 of 3" the way back is check-page:1 and no check-page:3 may exist.
  state.page = 9;
  auto frame = ui.frame(view());
  EXPECT_FALSE(frame.shows("Checking recordings…  15 of 18"));
  EXPECT_TRUE(frame.shows("3 of 3"));
  EXPECT_TRUE(frame.find("check-page:1"));
  EXPECT_FALSE(frame.find("check-page:3"));

  // Keeps just the review row and the clean one, which empties the Unrecorded tab.
  state.rows.resize(2);
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("All lines recorded"));
  state.tab = check::Tab::Review;
  // Leaves the former review row alone and makes it clean, so the Review tab is empty while the
  // sheet still has a row. The hint to choose a row must then go away.
  state.rows.resize(1);
  state.rows[0].group = Group::Clean;
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("No recordings need review"));
  EXPECT_FALSE(frame.shows("Choose a row to open it in the editor."));
}

}  // namespace
}  // namespace quorvel_gui::testing
