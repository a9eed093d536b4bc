/*
 * Tests the preview shown before a script is imported. Each test writes a CSV file into the
 * support folder, opens the import sheet on it and reads the texts of the next frame. Paging and
 * options go through the studio's command handler, so a command has to be handled before a new
 * frame can show its effect.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "headless.hpp"
#include "quorvel/gui/views/sheets.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using testing::Headless;
using testing::StudioFixture;

struct ImportSheetTest : StudioFixture {
  Headless ui;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    // The script is saved before the studio opens, so that there is a project on disk to open.
    script.save();
    studio = open();
  }
  Headless::View view() {
    return [this](view::Frame& frame) { view::render_sheet(*studio, ui.fonts(), frame); };
  }
  void import(const std::string& csv) {
    const auto path = support_folder.path() / "new.csv";
    testing::write_file(path, csv);
    // A fatal check here ends this helper alone; the calling test would carry on with its own
    // checks.
    ASSERT_TRUE(studio->open_sheet("Import Script", path));
    for (auto& [name, input] : studio->sheet_state.inputs) input->focus = false;
  }
};

TEST_F(ImportSheetTest, SevenChangesMakeThreePages) {
  std::string csv = "id,text\n";
  // The id column is left empty, so each of the 7 rows needs a suggested name. At three a page
  // that gives pages of 3, 3 and 1.
  for (int i = 1; i <= 7; ++i) csv += ",Row " + std::to_string(i) + ".\n";
  import(csv);
  auto frame = ui.frame(view());
  for (const char* text :
       {"new.csv", "7 lines", "Suggested name changes", "1 of 3", "Row 1 · Line ID",
        "Row 3 · Line ID", "Missing", "line_0003", "Row 1.", "And 4 lines more", "Import"}) {
    EXPECT_TRUE(frame.shows(text)) << text;
  }
  EXPECT_FALSE(frame.shows("Row 4 · Line ID"));

  // Pages count from zero in the command and from one in the text: import-page:2 reads "3 of 3"
  // and holds Row 7 alone.
  ASSERT_TRUE(studio->handle_command("import-page:2"));
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("3 of 3"));
  EXPECT_TRUE(frame.shows("Row 7 · Line ID"));
  EXPECT_FALSE(frame.shows("Row 6 · Line ID"));
  const auto clicked = ui.click(view(), "import-page:1");
  // Looks for the id among the returned ones and allows others beside it.
  EXPECT_NE(std::find(clicked.begin(), clicked.end(), "import-page:1"), clicked.end());

  // A page past the end shows the last one.
  ASSERT_TRUE(studio->handle_command("import-page:9"));
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("3 of 3"));
  EXPECT_TRUE(frame.shows("Row 7 · Line ID"));
}

// All four rows bring their own id, so no name changes are suggested. Three lines are shown, and
// the one left over takes the singular "1 line".
TEST_F(ImportSheetTest, FourRowsShowThreeLinesAndOneMore) {
  import("id,text,character\nN1,First.,Ava\nN2,Second.,Ben\nN3,Third.,Ava\nN4,Fourth.,Ben\n");
  const auto frame = ui.frame(view());
  for (const char* text : {"4 lines", "N1", "First.", "Ben", "Third.", "And 1 line more",
                           "Update matching line IDs, keep their takes and add new lines."}) {
    EXPECT_TRUE(frame.shows(text)) << text;
  }
  EXPECT_FALSE(frame.shows("Fourth."));
  EXPECT_FALSE(frame.shows("Suggested name changes"));

  // The options replace the summary in the sheet, so its line count must disappear.
  ASSERT_TRUE(studio->handle_command("import-options"));
  const auto options = ui.frame(view());
  EXPECT_TRUE(options.shows("Auto ID pattern"));
  EXPECT_TRUE(options.shows("Preview"));
  EXPECT_FALSE(options.shows("4 lines"));
}

}  // namespace
}  // namespace quorvel_gui
