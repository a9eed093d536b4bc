/*
 * Tests the export sheet drawn alone in a plain window, then the progress panel and its place in
 * the main window. State goes into the studio's export draft or its export run, and the next frame
 * must show the matching controls. Clicks are compared with the full list of returned ids, so an
 * extra command fails the test too.
 */
#include "quorvel/gui/views/export_sheet.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "quorvel/gui/views/main_window.hpp"
#include "screen_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using quorvel_core::json::Value;

struct ExportSheetView : ScreenTest {
  Headless::View view() {
    return [this](view::Frame& frame) {
      // The sheet draws into the current window, so the test opens one around it.
      ImGui::Begin("sheet");
      view::render_export_sheet(*studio, ui.fonts(), frame);
      ImGui::End();
    };
  }
  bool shown(std::string_view id) { return ui.frame(view()).find(id) != nullptr; }
};

TEST_F(ExportSheetView, TheSummaryOffersItsCommands) {
  // A reference, so the plan assigned below lands in the studio that the view reads.
  auto& draft = studio->sheet_state.export_draft;
  EXPECT_TRUE(shown("dest"));
  EXPECT_TRUE(shown("advanced"));
  // Before a plan is ready there is nothing to page through.
  EXPECT_FALSE(shown("preview-page:next"));

  Value plan = Value::object();
  plan["file_count"] = 7u;
  plan["existing_count"] = 0u;
  plan["files"] = Value::array({Value{{"path", "a.wav"}, {"exists", false}}});
  // The plan counts 7 files but lists one; the next button follows from this offset, not from the
  // length of the list.
  plan["next_offset"] = 3u;
  draft.plan = ExportPlan{ExportPlan::State::Ready, {}, plan};
  EXPECT_TRUE(shown("preview-page:next"));
  // The draft is still on its first page, so there is no way back.
  EXPECT_FALSE(shown("preview-page:prev"));
  EXPECT_EQ(ui.click(view(), "preview-page:next"), std::vector<std::string>{"preview-page:next"});
  EXPECT_EQ(ui.click(view(), "dest"), std::vector<std::string>{"dest"});
}

TEST_F(ExportSheetView, TheProgressPanelHidesCancelOnceSaving) {
  ExportRun run;
  // The run is held by reference and must outlive the frames built from this view.
  const auto panel = [&](view::Frame& frame) {
    view::render_export_progress(run, ui.fonts(), frame);
  };
  // The panel takes its height in its first frame and its place at the bottom in the next.
  ui.frame(panel);
  EXPECT_NE(ui.frame(panel).find("cancel-export"), nullptr);
  EXPECT_EQ(ui.click(panel, "cancel-export"), std::vector<std::string>{"cancel-export"});
  run.progress->done = run.progress->total = 4;
  EXPECT_EQ(ui.frame(panel).find("cancel-export"), nullptr);
}

TEST_F(ExportSheetView, TheWindowShowsTheProgressOfAnExportThatRunsAMoment) {
  using namespace std::chrono_literals;
  const Headless::View window = [this](view::Frame& frame) {
    view::render_main_window(*studio, ui.fonts(), frame);
  };
  studio->sheet.clear();  // the welcome of a first start
  // The run starts at the fixture clock's present time, so its age is zero until the clock is
  // advanced.
  studio->export_run = ExportRun{machine.clock.now()};
  EXPECT_EQ(ui.frame(window).find("cancel-export"), nullptr);
  machine.clock.advance(451ms);
  // This frame lets the panel settle after it first appears; the one after it is checked.
  ui.frame(window);
  EXPECT_NE(ui.frame(window).find("cancel-export"), nullptr);
  studio->sheet = "Export";
  // The run goes on, but the open sheet replaces the floating panel, so its cancel button must be
  // gone.
  EXPECT_EQ(ui.frame(window).find("cancel-export"), nullptr);
  EXPECT_NE(ui.frame(window).find("advanced"), nullptr);
}

}  // namespace
}  // namespace quorvel_gui::testing
