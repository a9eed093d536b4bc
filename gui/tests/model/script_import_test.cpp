/*
 * Runs a script import from a written file to the saved project, partly through Studio's sheet
 * commands and partly on ScriptImport directly. Opening the sheet builds a preview that holds a
 * changed copy of the project; submit commits that copy, or builds the preview again if it had
 * failed. Project bytes are compared around these steps to show when the disk is touched. The last
 * tests cover the reader of a single Change and the conditions under which dropped files open the
 * sheet.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/json.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

namespace fs = std::filesystem;
using script_import::Change;
using script_import::ImportMode;
using testing::StudioFixture;

struct ScriptImportTest : StudioFixture {
  void SetUp() override {
    script.save();
    studio = open();
  }
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path path = support_folder.path() / name;
    testing::write_file(path, text);
    return path;
  }
  // The reference points into the open sheet's state, so it must not be used after a submit that
  // imports and drops script_import.
  const script_import::Preview& preview() {
    const auto* built = studio->sheet_state.script_import->built();
    EXPECT_TRUE(built) << *studio->sheet_state.script_import->failure();
    return *built;
  }
  std::shared_ptr<Studio> studio;
};

TEST_F(ScriptImportTest, DuplicateIdsArePreviewedThenTheCopyIsCommittedOnce) {
  const std::string before = script.bytes();
  ASSERT_TRUE(studio->open_sheet(
      "Import Script", write("twice.csv", "id,text\nN1,One.\nN1,Two.\n,Three.\nL1,Hi.\n")));
  const auto& shown = preview();
  // Rows count from 1 without the header. Row 2 repeats N1 and becomes N1_2, row 3 has no id and
  // is named after its row number, and row 4 is no change although the project already holds L1.
  const std::vector<Change> expected{{2, "id", "N1", "N1_2"}, {3, "id", "", "line_0003"}};
  EXPECT_EQ(shown.changes, expected);
  EXPECT_EQ(shown.rows, 4u);
  EXPECT_EQ(shown.first_row, 0u);
  EXPECT_EQ(studio->sheet_state.script_import->button_label(), "Fix & Import");
  EXPECT_EQ(script.bytes(), before);

  // Encoded now because the submit drops the state that shown refers to.
  const auto previewed = quorvel_core::Store::encode(shown.project);
  ASSERT_TRUE(studio->handle_command("submit"));
  EXPECT_EQ(studio->status, "Imported 4 lines");
  EXPECT_EQ(studio->sheet, "");
  EXPECT_FALSE(studio->sheet_state.script_import);
  // What was saved is the previewed copy, and each imported id is there once.
  auto saved = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->bytes, previewed);
  for (const char* id : {"N1", "N1_2", "line_0003"}) {
    // Counting catches a line added twice, which a lookup by id would not show.
    EXPECT_EQ(std::count_if(saved->project.lines.begin(), saved->project.lines.end(),
                            [&](const auto& line) { return line.id == id; }),
              1)
        << id;
  }
  EXPECT_EQ(studio->submit_import_script().error().text(), "Choose a script");
}

TEST_F(ScriptImportTest, RowsWithoutIdsGetFreeNumberedIds) {
  // This takes the number that row 2 would get, so that row moves on to line_0003. Row 5 still
  // gets line_0005, as the search starts at the row's own number and not after the last id given.
  studio->store.project.lines[1].id = "line_0002";
  const auto file =
      write("rows.json", R"([{"text":"a"},{"text":"b"},{"id":"x","text":"c"},{"id":7,"text":"d"},)"
                         R"({"id":"","text":"e"}])");
  auto state = ScriptImport::create(studio->store, file, false);
  ASSERT_TRUE(state.built()) << *state.failure();
  const std::vector<Change> expected{
      {1, "id", "", "line_0001"}, {2, "id", "", "line_0003"}, {5, "id", "", "line_0005"}};
  EXPECT_EQ(state.built()->changes, expected);
  // A numeric id is read as its text and is not listed as a change.
  EXPECT_TRUE(state.built()->project.line("7"));
  // Filled-in ids do not count as warnings, so the label has no Fix, unlike for a repeated id.
  EXPECT_EQ(state.button_label(), "Import");
}

TEST_F(ScriptImportTest, ModesAndLabels) {
  const auto file = write("s.csv", "id,text\nN1,One.\n");
  auto state = ScriptImport::create(studio->store, file, true);
  EXPECT_TRUE(state.sample);
  EXPECT_EQ(state.mode, ImportMode::Merge);
  EXPECT_EQ(state.set_mode("shuffle").error().text(), "Unknown import mode");
  ASSERT_TRUE(state.set_mode("replace"));
  EXPECT_EQ(state.button_label(), "Replace Script");
  std::get<script_import::Preview>(state.preview).warnings.push_back({1, "id", "a", "b"});
  EXPECT_EQ(state.button_label(), "Fix & Replace");
  // Open options outrank the mode and the warnings. The earlier preview is still held, but apply
  // refuses it until a new one is built.
  state.editing_options = true;
  EXPECT_EQ(state.button_label(), "Preview");
  EXPECT_EQ(state.apply(studio->store).error().text(), "Review the script first");

  // Appending shows the lines from the end of the existing ones.
  ASSERT_TRUE(state.set_mode("append"));
  script_import::build_import_preview(state, studio->store, "", "");
  EXPECT_FALSE(state.editing_options);
  // The fixture project has five lines, the archived one included, so the first new row is at
  // index 5.
  EXPECT_EQ(state.built()->first_row, studio->store.project.lines.size());

  // Without script lines there is nothing to merge with.
  for (auto& line : studio->store.project.lines) line.extra["podcast_episode"] = "E1";
  // Lines that belong to a podcast episode do not count as script lines, so mode is empty just as
  // for a project with no lines.
  auto podcast = ScriptImport::create(studio->store, file, false);
  EXPECT_FALSE(podcast.mode);
  EXPECT_EQ(podcast.set_mode("merge").error().text(), "No existing script");
  studio->store.project.lines.clear();
  EXPECT_FALSE(ScriptImport::create(studio->store, file, false).mode);
}

TEST_F(ScriptImportTest, FailedPreviewIsRetriedAndNothingIsSaved) {
  const std::string before = script.bytes();
  ASSERT_TRUE(studio->open_sheet("Import Script", support_folder.path() / "missing.csv"));
  auto& state = *studio->sheet_state.script_import;
  ASSERT_TRUE(state.failure());
  EXPECT_EQ(state.button_label(), "Try Again");
  EXPECT_EQ(state.apply(studio->store).error().text(), *state.failure());
  write("missing.csv", "id,text\nN1,One.\n");
  // With a failed preview, submit reads the file again and stops at the new preview. A further
  // submit would be needed to import.
  ASSERT_TRUE(studio->handle_command("submit"));
  EXPECT_EQ(studio->sheet, "Import Script");
  EXPECT_TRUE(studio->sheet_state.script_import->built());
  EXPECT_EQ(script.bytes(), before);

  EXPECT_EQ(studio->handle_command("import-page:-1").error().text(),
            "invalid digit found in string");
  ASSERT_TRUE(studio->handle_command("import-options"));
  EXPECT_TRUE(studio->sheet_state.script_import->editing_options);
}

TEST_F(ScriptImportTest, ProjectSavedElsewhereAfterThePreviewIsNotOverwritten) {
  ASSERT_TRUE(studio->open_sheet("Import Script", write("s.csv", "id,text\nN1,One.\n")));
  auto other = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(other);
  other->project.lines[0].text = "Changed elsewhere.";
  ASSERT_TRUE(other->commit());
  const std::string theirs = script.bytes();
  EXPECT_EQ(studio->handle_command("submit").error().text(),
            "Project changed on disk. Reload before saving");
  EXPECT_EQ(studio->sheet, "");
  EXPECT_EQ(script.bytes(), theirs);
  // The refused import is not left in memory either, where a later save could write it.
  EXPECT_FALSE(studio->store.project.line("N1"));
}

TEST(ImportChange, ReaderNeedsEveryField) {
  struct Case {
    const char* json;
    std::string error;  // "" for a change
  };
  // The first case shows that unknown fields are ignored. 18446744073709551615 is 2^64 - 1, valid
  // JSON but above the i64 maximum of 2^63 - 1, so it gives a range error and not a type error.
  const std::vector<Case> cases{
      {R"({"row":3,"field":"id","from":"a","to":"b","extra":1})", ""},
      {R"({"field":"id","from":"a","to":"b"})", "missing field `row`"},
      {R"({"row":3,"from":"a","to":"b"})", "missing field `field`"},
      {R"({"row":3,"field":"id","to":"b"})", "missing field `from`"},
      {R"({"row":3,"field":"id","from":"a"})", "missing field `to`"},
      {R"({"row":"3","field":"id","from":"a","to":"b"})", "invalid type: expected i64"},
      {R"({"row":18446744073709551615,"field":"id","from":"a","to":"b"})",
       "invalid value: integer `18446744073709551615`, expected i64"},
      {R"({"row":3,"field":1,"from":"a","to":"b"})", "invalid type: expected a string"},
  };
  for (const auto& row : cases) {
    auto value = quorvel_core::json::parse(row.json);
    ASSERT_TRUE(value);
    auto change = script_import::read_change(*value);
    if (row.error.empty()) {
      ASSERT_TRUE(change) << row.json;
      EXPECT_EQ(*change, (Change{3, "id", "a", "b"}));
    } else {
      ASSERT_FALSE(change) << row.json;
      EXPECT_EQ(change.error().text(), row.error) << row.json;
    }
  }
}

// drop_script_files returns true when it has dealt with the drop, even by refusing it with a
// status, and false when no dropped file has a script extension.
TEST_F(ScriptImportTest, DroppedFiles) {
  const auto script_md = write("Script.MD", "| id | text |\n|---|---|\n| N1 | One. |\n");
  const fs::path wav = support_folder.path() / "take.wav";
  EXPECT_FALSE(studio->drop_script_files({wav, support_folder.path() / "notes.txt"}));
  // A file named csv has no extension, so it is not a script.
  EXPECT_FALSE(studio->drop_script_files({support_folder.path() / "csv"}));

  // One script among other files is refused as well, and before a.csv, which was never written, is
  // read.
  EXPECT_TRUE(studio->drop_script_files({support_folder.path() / "a.csv", wav}));
  EXPECT_EQ(studio->status, "Drop one script at a time");
  EXPECT_EQ(studio->sheet, "");

  studio->recording = Recording{"L1"};
  EXPECT_TRUE(studio->drop_script_files({script_md}));
  EXPECT_EQ(studio->status, "Finish recording before importing a script");
  studio->recording.reset();

  studio->row_editor_open = true;
  EXPECT_TRUE(studio->drop_script_files({script_md}));
  EXPECT_EQ(studio->status, "Finish the current edit before importing");
  studio->row_editor_open = false;

  EXPECT_TRUE(studio->drop_script_files({script_md}));
  EXPECT_EQ(studio->sheet, "Import Script");
  EXPECT_EQ(studio->sheet_state.script_import->file, script_md);
  EXPECT_TRUE(studio->sheet_state.script_import->built());

  // The import sheet opened above now counts as an edit in progress.
  EXPECT_TRUE(studio->drop_script_files({script_md}));
  EXPECT_EQ(studio->status, "Finish the current edit before importing");
}

}  // namespace
}  // namespace quorvel_gui
