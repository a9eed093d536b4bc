/*
 * Drives the import of script rows into a project and compares the resulting lines, the report and
 * the error texts. A row is matched to a line by id; depending on the mode it updates that line or
 * adds one, and lines without a row are kept, archived or dropped. With sanitize, bad or clashing
 * names are changed and reported as warnings; without it they are errors. A failed import must
 * leave the project equal to a copy taken before it.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/script.hpp"
#include "script_project.hpp"

namespace quorvel_core {
namespace {

using testing::archived_ids;
using testing::ids;
using testing::options;
using testing::sample_project;
using Ids = std::vector<std::string>;

// The array may hold values of other shapes than objects, such as a bare 7, so that import itself
// has to refuse them.
std::vector<json::Value> rows_of(const char* array) {
  std::vector<json::Value> rows;
  for (const json::Value& row : json::Value::parse(array)) rows.push_back(row);
  return rows;
}

script::ImportOptions pattern(std::string auto_id_pattern, bool sanitize = false) {
  // An empty mode works as merge.
  script::ImportOptions result = options("", sanitize);
  result.auto_id_pattern = std::move(auto_id_pattern);
  return result;
}

// The reference points into the project, so a later import can invalidate it; look the line up
// again afterwards.
const Line& line_of(const Project& project, const std::string& id) {
  auto found = project.line(id);
  EXPECT_TRUE(found) << id;
  // Gives the caller something valid to read after the failure is recorded; it is static so that
  // it outlives the call.
  static const Line none;
  return found ? **found : none;
}

TEST(Import, EachModeOnTheSameProject) {
  const std::vector<json::Value> rows =
      rows_of(R"([{"id":"a","text":"New A"},{"id":"d","text":"D text","tags":"x; y,,z "}])");
  struct Case {
    const char* name;
    script::ImportOptions options;
    Ids lines;
    Ids archived;
    Ids preview;
    std::vector<script::Change> warnings;
  };
  // The sample project holds a, b, c and two track lines. In a merge the new d goes right after a,
  // the row before it, instead of to the end. Replace drops b, which has no takes, but archives c,
  // which has some; the track lines stay in each case here.
  const std::vector<Case> cases = {
      {"merge keeps missing lines as they are",
       options(""),
       {"a", "d", "b", "c", "pod_h1", "pod_h2"},
       {},
       {"a", "d"},
       {}},
      {"merge archives missing lines when asked",
       options("merge", false, true),
       {"a", "d", "b", "c", "pod_h1", "pod_h2"},
       {"b", "c"},
       {"a", "d"},
       {}},
      {"replace drops missing lines without takes and archives the others",
       options("replace"),
       {"a", "d", "c", "pod_h1", "pod_h2"},
       {"c"},
       {"a", "d"},
       {}},
      {"append with sanitize renames a clash and adds after the lines",
       options("append", true),
       {"a", "b", "c", "pod_h1", "pod_h2", "a_2", "d"},
       {},
       {"a_2", "d"},
       {{1, "id", "a", "a_2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project = sample_project();
    auto report = project.import(rows, c.options);
    ASSERT_TRUE(report) << report.error().joined();
    EXPECT_EQ(ids(project), c.lines);
    EXPECT_EQ(archived_ids(project), c.archived);
    EXPECT_EQ(report->imported, 2u);
    EXPECT_EQ(report->preview, c.preview);
    EXPECT_EQ(report->warnings, c.warnings);
    // The tags cell is split at semicolons and commas, trimmed, and rid of empty parts.
    EXPECT_EQ(line_of(project, "d").tags, (Ids{"x", "y", "z"}));
    EXPECT_TRUE(project.check()) << project.check().error().joined();
  }
}

TEST(Import, AppendWithoutSanitizeRefusesAnExistingId) {
  Project project = sample_project();
  const Project before = project;
  auto report = project.import(rows_of(R"([{"id":"a","text":"New A"}])"), options("append"));
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().text(), "Invalid or duplicate id 'a' on row 1");
  EXPECT_EQ(project, before);
}

TEST(Import, ChangedTextKeepsTakesAndAsksForARerecording) {
  Project project = sample_project();
  ASSERT_TRUE(project.import(rows_of(R"([{"id":"a","text":"New A","character":""}])"), {}));
  const Line& a = line_of(project, "a");
  EXPECT_EQ(a.text, "New A");
  EXPECT_EQ(a.takes.size(), 1u);
  EXPECT_EQ(a.active_take_id, "t001");
  // The old recording stays active but was made for the old text, hence the changed status.
  EXPECT_EQ(a.status, "needs_rerecord");
  EXPECT_EQ(a.chapter, "c1");            // not in the row: kept
  EXPECT_EQ(a.character, std::nullopt);  // an empty cell clears

  Project same = sample_project();
  // The text is the same, so the approval stays, and the status in the row is ignored.
  ASSERT_TRUE(same.import(rows_of(R"([{"id":"a","text":"Old A","status":"unrecorded"}])"), {}));
  EXPECT_EQ(line_of(same, "a").status, "approved");
}

TEST(Import, RowFieldsBecomeLineFields) {
  Project project = Project::create("Demo");
  auto report = project.import(rows_of(R"([
      {"id":7,"text":"Seven","direction":null,"file_stem":"","status":"approved",
       "active_take_id":"t009","archived":true,"mood":"dark","tags":["keep, as is"],
       "character":"Ada","chapter":"c1","scene":"s1","locale":"de-DE","variant_of":"x"},
      {"id":"x","text":"The parent"}])"),
                               {});
  ASSERT_TRUE(report) << report.error().joined();
  // The numeric id 7 is stored as text. Status, active take and archived flag are not taken from a
  // row, and the unknown "mood" is dropped rather than kept in `extra`.
  const Line& line = line_of(project, "7");
  EXPECT_EQ(line.direction, "");
  EXPECT_EQ(line.file_stem, std::nullopt);
  EXPECT_EQ(line.status, "unrecorded");
  EXPECT_EQ(line.active_take_id, std::nullopt);
  EXPECT_FALSE(line.archived);
  EXPECT_TRUE(line.extra.empty());
  // A tags array is taken as it is; splitting at commas applies to a string.
  EXPECT_EQ(line.tags, (Ids{"keep, as is"}));
  EXPECT_EQ(line.character, "Ada");
  EXPECT_EQ(line.chapter, "c1");
  EXPECT_EQ(line.scene, "s1");
  EXPECT_EQ(line.locale, "de-DE");
  EXPECT_EQ(line.variant_of, "x");
}

TEST(Import, AutoIdPattern) {
  std::string rows = "[";
  for (int i = 0; i < 7; ++i)
    rows += std::string(i ? "," : "") + R"({"chapter":"ch1","scene":"s","text":"t"})";
  rows += "]";
  Project project = Project::create("Demo");
  // {03} is the row number padded to three digits, so the seventh row gets 007.
  ASSERT_TRUE(project.import(rows_of(rows.c_str()), pattern("{chapter}_{03}")));
  EXPECT_EQ(project.lines.back().id, "ch1_007");

  Project other = Project::create("Demo");
  // {1} is the number without padding and {012} pads it to twelve digits. The second row brings
  // its own id and ignores the pattern.
  ASSERT_TRUE(other.import(
      rows_of(R"([{"character":"Ada","scene":"{01}","text":"t"},{"id":"given","text":"t"}])"),
      pattern("{character}-{scene}-{1}-{012}", true)));
  // The scene's own braces are not read as a placeholder; sanitize then cleans them.
  EXPECT_EQ(ids(other), (Ids{"Ada-_01_-_1_-000000000001", "given"}));

  // Only {01} to {012} are widths: {001}, {00} and {013} stay as written.
  Project widths = Project::create("Demo");
  // {010} becomes ten digits; sanitize then turns each brace of the other three into an
  // underscore.
  ASSERT_TRUE(widths.import(rows_of(R"([{"text":"t"}])"), pattern("{001}{00}{013}{010}", true)));
  EXPECT_EQ(ids(widths), (Ids{"_001__00__013_0000000001"}));
}

TEST(Import, WholeNumberIdsBecomeText) {
  struct Case {
    const char* id;
    std::string result;  // empty: refused as an empty id
  };
  // A number counts by value, so 7.0 and 1e3 are whole. 18446744073709551615 is the largest
  // unsigned 64-bit value; 1e20 lies above it and is refused like fractions and negatives.
  const std::vector<Case> cases = {
      {"7", "7"},  {"7.0", "7"}, {"1e3", "1000"}, {"18446744073709551615", "18446744073709551615"},
      {"7.5", ""}, {"-1", ""},   {"-2.0", ""},    {"1e20", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Project project = Project::create("Demo");
    const std::string rows = std::string(R"([{"text":"t","id":)") + c.id + "}]";
    auto report = project.import(rows_of(rows.c_str()), {});
    if (c.result.empty()) {
      ASSERT_FALSE(report);
      EXPECT_EQ(report.error().text(), "Invalid or duplicate id '' on row 1");
    } else {
      ASSERT_TRUE(report) << report.error().joined();
      EXPECT_EQ(ids(project), Ids{c.result});
    }
  }
}

TEST(Import, SanitizeRepairsClashesAndReportsThem) {
  Project project = Project::create("Demo");
  auto report = project.import(rows_of(R"([
      {"id":"hello","text":"one","file_stem":"same"},
      {"id":"hello","text":"two","file_stem":"SAME"},
      {"id":"hé llo","text":"three"},
      {"text":"four"}])"),
                               options("", true));
  ASSERT_TRUE(report) << report.error().joined();
  EXPECT_EQ(ids(project), (Ids{"hello", "hello_2", "h__llo", "_"}));
  // Stems clash without regard to case, so SAME becomes SAME_2 next to "same". The é counts as one
  // character despite its two bytes, which with the space makes two underscores, and a missing id
  // becomes a single one.
  EXPECT_EQ(report->warnings, (std::vector<script::Change>{{2, "id", "hello", "hello_2"},
                                                           {2, "file_stem", "SAME", "SAME_2"},
                                                           {3, "id", "hé llo", "h__llo"},
                                                           {4, "id", "", "_"}}));
  // The preview stops at three ids although four rows were imported.
  EXPECT_EQ(report->to_json(), json::Value::parse(R"({"ok":true,"imported":4,
      "preview":["hello","hello_2","h__llo"],"warnings":[
      {"row":2,"field":"id","from":"hello","to":"hello_2"},
      {"row":2,"field":"file_stem","from":"SAME","to":"SAME_2"},
      {"row":3,"field":"id","from":"hé llo","to":"h__llo"},
      {"row":4,"field":"id","from":"","to":"_"}]})"));
}

TEST(Import, SanitizeUpdatesAnExistingLineOnce) {
  Project project = sample_project();
  auto report = project.import(rows_of(R"([{"id":"a","text":"First"},{"id":"a","text":"Second"}])"),
                               options("", true));
  ASSERT_TRUE(report) << report.error().joined();
  EXPECT_EQ(ids(project), (Ids{"a", "a_2", "b", "c", "pod_h1", "pod_h2"}));
  // The first row claims the existing line and leaves its takes in place; the second is renamed to
  // a_2 and becomes a new line, so it can't overwrite the first.
  EXPECT_EQ(line_of(project, "a").text, "First");
  EXPECT_EQ(line_of(project, "a").takes.size(), 1u);
  EXPECT_EQ(line_of(project, "a_2").text, "Second");
}

TEST(Import, SanitizeAvoidsTheFileStemsOfExistingLines) {
  Project project = sample_project();
  auto report =
      project.import(rows_of(R"([{"id":"new","text":"t","file_stem":"b"}])"), options("", true));
  ASSERT_TRUE(report) << report.error().joined();
  EXPECT_EQ(line_of(project, "new").file_stem, "b");  // its own name, though reserved
  auto renamed = project.import(rows_of(R"([{"id":"other","text":"t","file_stem":"b c"}])"),
                                options("", true));
  ASSERT_TRUE(renamed) << renamed.error().joined();
  EXPECT_EQ(line_of(project, "other").file_stem, "b_c");
}

TEST(Import, ManyRowsWithoutIds) {
  std::string rows = "[";
  for (int i = 0; i < 3000; ++i) rows += std::string(i ? "," : "") + R"({"text":"t"})";
  rows += "]";
  Project project = Project::create("Demo");
  auto report = project.import(rows_of(rows.c_str()), options("", true));
  ASSERT_TRUE(report) << report.error().joined();
  // The first row gets "_", and each later one adds an underscore and the next free number, here
  // the same as the row number.
  EXPECT_EQ(project.lines[1].id, "__2");
  EXPECT_EQ(project.lines.back().id, "__3000");
}

TEST(Import, FailuresLeaveTheProjectUnchanged) {
  struct Case {
    const char* name;
    const char* rows;
    script::ImportOptions options;
    std::string message;
  };
  // Some rows fail on their own, others in the check of the finished project. Blank text passes as
  // dialogue at first and fails there; the id A is new, since lookup is case-sensitive, and then
  // collides with a. x and y name each other, so following parents from x leads back to x.
  const std::vector<Case> cases = {
      {"unknown mode", R"([{"id":"x","text":"t"}])", options("upsert"), "Unknown import mode"},
      {"empty script", "[]", {}, "Empty script"},
      {"missing text", R"([{"id":"x","text":"t"},{"id":"y"}])", {}, "Missing dialogue on row 2"},
      {"text that is no string", R"([{"id":"x","text":5}])", {}, "Missing dialogue on row 1"},
      {"row that is no object", R"([7])", {}, "Missing dialogue on row 1"},
      {"duplicate id",
       R"([{"id":"hello","text":"t"},{"id":"hello","text":"t"}])",
       {},
       "Invalid or duplicate id 'hello' on row 2"},
      {"illegal id", R"([{"id":"a b","text":"t"}])", {}, "Invalid or duplicate id 'a b' on row 1"},
      {"no id", R"([{"text":"t"}])", {}, "Invalid or duplicate id '' on row 1"},
      {"negative number id",
       R"([{"id":-1,"text":"t"}])",
       {},
       "Invalid or duplicate id '' on row 1"},
      {"podcast track",
       R"([{"id":"pod_h1","text":"t"}])",
       {},
       "ID pod_h1 is reserved for a podcast track"},
      {"duplicate file stem",
       R"([{"id":"x","text":"t","file_stem":"same"},
                                  {"id":"y","text":"t","file_stem":"SAME"}])",
       {},
       "Duplicate file stem SAME"},
      {"validation of the result", R"([{"id":"x","text":"  "}])", {}, "Empty dialogue on x"},
      {"ids that differ in case only",
       R"([{"id":"A","text":"t"}])",
       {},
       "Illegal or duplicate ID 'a'"},
      {"parent naming no line",
       R"([{"id":"x","text":"t","variant_of":"ghost"}])",
       {},
       "Missing parent: ghost"},
      {"own parent", R"([{"id":"b","text":"t","variant_of":"b"}])", {}, "Variant cycle: b"},
      {"rows naming each other",
       R"([{"id":"x","text":"t","variant_of":"y"},{"id":"y","text":"t","variant_of":"x"}])",
       {},
       "Variant cycle: x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project = sample_project();
    // Compared below, so that a row applied before the failure would show.
    const Project before = project;
    auto report = project.import(rows_of(c.rows), c.options);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().text(), c.message) << report.error().joined();
    EXPECT_EQ(project, before);
  }
}

TEST(Import, ParentsMayBeExistingLinesOrRowsOfTheSameScript) {
  Project project = sample_project();
  // y has not been reached when x is read, so a parent can't be refused before the rows are in
  // place.
  ASSERT_TRUE(project.import(
      rows_of(R"([{"id":"x","text":"t","variant_of":"y"},{"id":"y","text":"t","variant_of":"a"}])"),
      {}));
  EXPECT_EQ(line_of(project, "x").variant_of, "y");
  EXPECT_EQ(line_of(project, "y").variant_of, "a");
}

TEST(Import, FieldOfTheWrongTypeIsTheReadersError) {
  Project project = sample_project();
  const Project before = project;
  auto report = project.import(rows_of(R"([{"id":"x","text":"t","character":5}])"), {});
  ASSERT_FALSE(report);
  // The message is the reader's own, so a fixed part of it is looked for, not the full text.
  EXPECT_NE(report.error().text().find("invalid type"), std::string::npos)
      << report.error().joined();
  EXPECT_EQ(project, before);
}

}  // namespace
}  // namespace quorvel_core
