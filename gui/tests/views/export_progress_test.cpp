/*
 * Tests exporting through the whole main window, and the progress panel on its own. The first test
 * puts a ready plan into the export draft and checks the paging buttons; the others follow the
 * cancel button through a run. Time comes from the fixture's machine clock, which is advanced by
 * hand, so nothing here waits for real time.
 */
#include "quorvel/gui/views/export_progress.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "quorvel/gui/views/main_window.hpp"
#include "screen_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using quorvel_core::json::Value;

struct ExportView : ScreenTest {
  Headless::View window() {
    return [this](view::Frame& frame) { view::render_main_window(*studio, ui.fonts(), frame); };
  }
  bool shown(std::string_view id) { return ui.frame(window()).find(id) != nullptr; }
};

TEST_F(ExportView, TheSheetPagesThroughThePlan) {
  ASSERT_TRUE(studio->open_sheet("Export"));
  EXPECT_TRUE(shown("submit"));
  EXPECT_FALSE(shown("preview-page:next"));

  Value plan = Value::object();
  plan["file_count"] = 7u;
  plan["existing_count"] = 1u;
  plan["files"] = Value::array({Value{{"path", "a.wav"}, {"exists", true}}});
  // A number here means more files follow, which brings up the next button; the null set further
  // down marks the last page.
  plan["next_offset"] = 3u;
  studio->sheet_state.export_draft.plan = ExportPlan{ExportPlan::State::Ready, {}, plan};
  EXPECT_TRUE(shown("preview-page:next"));
  EXPECT_FALSE(shown("preview-page:prev"));
  EXPECT_EQ(ui.click(window(), "preview-page:next"), std::vector<std::string>{"preview-page:next"});
  // The page is set by hand, not by the click above, whose returned command id is all that is
  // checked.
  studio->sheet_state.export_draft.preview_page = 2;
  plan["next_offset"] = nullptr;
  // The plan is put into the draft again after the edit, so the view gets the null offset.
  studio->sheet_state.export_draft.plan = ExportPlan{ExportPlan::State::Ready, {}, plan};
  EXPECT_TRUE(shown("preview-page:prev"));
  EXPECT_FALSE(shown("preview-page:next"));
}

TEST_F(ExportView, TheProgressPanelHidesCancelOnceSaving) {
  ExportRun run;
  // Captures run by reference, so the change to its progress below shows in the next frame without
  // a new view.
  const auto panel = [&](view::Frame& frame) {
    view::render_export_progress(run, ui.fonts(), frame);
  };
  // The panel takes its height in its first frame and its place at the bottom in the next.
  ui.frame(panel);
  EXPECT_NE(ui.frame(panel).find("cancel-export"), nullptr);
  EXPECT_EQ(ui.click(panel, "cancel-export"), std::vector<std::string>{"cancel-export"});
  // With 4 of 4 done the files are complete, and cancelling is no longer offered.
  run.progress->done = run.progress->total = 4;
  EXPECT_EQ(ui.frame(panel).find("cancel-export"), nullptr);
}

TEST_F(ExportView, TheWindowShowsTheProgressOfAnExportThatRunsAMoment) {
  using namespace std::chrono_literals;
  // The local view hides the method of the same name, hence the explicit this.
  const Headless::View window = this->window();
  studio->export_run = ExportRun{machine.clock.now()};
  // No time has passed since the start, so the panel stays away; a very short export would not
  // flash it.
  EXPECT_EQ(ui.frame(window).find("cancel-export"), nullptr);
  machine.clock.advance(451ms);
  ui.frame(window);
  EXPECT_NE(ui.frame(window).find("cancel-export"), nullptr);
  // While the Export sheet is open it takes the panel's place, even though the run is still set.
  studio->sheet = "Export";
  EXPECT_EQ(ui.frame(window).find("cancel-export"), nullptr);
  EXPECT_NE(ui.frame(window).find("submit"), nullptr);
}

}  // namespace
}  // namespace quorvel_gui::testing
