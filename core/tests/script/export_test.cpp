/*
 * Checks the script a project writes as CSV, JSON and Markdown, first by exact text and then by
 * importing it again. Lines that belong to a podcast episode are left out of the script, so some
 * tests start from a project that holds nothing else and add their own lines. The round trip
 * writes a varied project in each format, reads the rows back and imports them into a copy of the
 * project and into a new one.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/script.hpp"
#include "script_files.hpp"
#include "script_project.hpp"

namespace quorvel_core {
namespace {

using testing::make_line;
using testing::recorded_take;
using testing::sample_project;

const std::string csv_header =
    "id,file_stem,character,chapter,scene,direction,locale,tags,variant_of,text,status,"
    "active_take_id,duration_ms\n";

Project tracks_only() {
  Project project = sample_project();
  // Keeps the lines that have an episode id; the tests put script lines in front of them.
  std::erase_if(project.lines, [](const Line& line) { return !line.episode_id(); });
  return project;
}

TEST(Script, TrackLinesAreLeftOut) {
  const Project project = tracks_only();
  // With no script lines, CSV still has its header and JSON is an empty list, while Markdown is
  // empty text.
  EXPECT_EQ(project.script("csv").value(), csv_header);
  EXPECT_EQ(project.script("json").value(), "[]");
  EXPECT_EQ(project.script("md").value(), "");
  EXPECT_EQ(project.script("markdown").value(), "");
}

TEST(Script, RefusesOtherFormats) {
  for (const char* format : {"CSV", "Md", "txt", ""}) {
    auto text = sample_project().script(format);
    ASSERT_FALSE(text) << format;
    EXPECT_EQ(text.error().text(), "Expected csv, json or md");
  }
}

TEST(Script, CsvCells) {
  Project project = tracks_only();
  Line line = make_line("a", "Hello, \"you\"");
  line.chapter = "c1";
  line.character = "Ada";
  line.tags = {"a", "b"};
  line.direction = "soft\nslow";
  line.takes.push_back(recorded_take("a", "t001", line.text, 1500));
  line.select("t001");
  // An archived line is still exported; no column says that it is archived.
  line.archived = true;
  project.lines.insert(project.lines.begin(), line);
  project.lines.insert(project.lines.begin() + 1, make_line("b", "plain"));
  // Neither line has a file stem, so the id fills that column. Tags are joined with semicolons,
  // and the break in the direction stays a real one inside quotes.
  EXPECT_EQ(project.script("csv").value(),
            csv_header +
                "a,a,Ada,c1,,\"soft\nslow\",,a;b,,\"Hello, \"\"you\"\"\",recorded,t001,1500\n"
                "b,b,,,,,,,,plain,unrecorded,,\n");
}

TEST(Script, JsonListsSummaries) {
  Project project = tracks_only();
  project.lines.insert(project.lines.begin(), make_line("a", "Hi"));
  project.lines[0].tags = {"x"};
  const std::string text = project.script("json").value();
  // Parsing would accept other spacing too, so the two-space indent is checked on the raw text.
  EXPECT_EQ(text.substr(0, 9), "[\n  {\n   ");
  EXPECT_EQ(json::Value::parse(text), json::Value::array({project.lines[0].summary()}));
}

TEST(Script, MarkdownHeadingsAndFields) {
  Project project = Project::create("Demo");
  const auto add = [&](std::string id, std::string text, std::optional<std::string> chapter,
                       std::optional<std::string> scene) -> Line& {
    Line line = make_line(std::move(id), std::move(text));
    line.chapter = std::move(chapter);
    line.scene = std::move(scene);
    return project.lines.emplace_back(std::move(line));
  };
  add("l1", "One", "c1", "s1");
  // Points into project.lines, which the next add may reallocate, so `two` must be filled in
  // before l3 is added.
  Line& two = add("l2", "Two\nlines", "c1", "s1");
  two.file_stem = "two.x";
  two.character = "Ada";
  two.locale = "de-DE";
  two.variant_of = "l1";
  two.tags = {"a", "b"};
  two.direction = "soft\nslow";
  add("l3", "Three", "c1", "s2");
  add("l4", "Four", "c2", "s2");
  add("l5", "Five", "c2", std::nullopt);
  add("l6", "Six", std::nullopt, std::nullopt);
  add("l7", "Seven", std::nullopt, "s3");
  // A heading is written when the chapter or scene changes. A new chapter starts its scenes
  // afresh: l4 repeats the s2 of l3 but gets its own heading under c2. A missing scene after s2
  // gives "Scene {}", yet l6, with neither chapter nor scene, gets just "Chapter {}".
  EXPECT_EQ(project.script("md").value(),
            "# c1 {c1}\n\n## s1 {s1}\n\n### l1\n\nOne\n\n"
            "### l2\n**Character:** Ada\n**Direction:** soft<br>slow\n**File name:** two.x\n"
            "**Locale:** de-DE\n**Tags:** a;b\n**Variant of:** l1\n\nTwo\nlines\n\n"
            "## s2 {s2}\n\n### l3\n\nThree\n\n"
            "# c2 {c2}\n\n## s2 {s2}\n\n### l4\n\nFour\n\n"
            "## Scene {}\n\n### l5\n\nFive\n\n"
            "# Chapter {}\n\n### l6\n\nSix\n\n"
            "## s3 {s3}\n\n### l7\n\nSeven\n\n");
}

// A project whose script uses every field the formats carry.
Project varied_project() {
  Project project = sample_project();
  // Valid until the inserts below move the elements, so the changes to `a` come first.
  Line& a = project.lines[0];
  a.scene = "market";
  a.tags = {"intro", "loud"};
  a.direction = "Shout\nthen whisper";
  Line d = make_line("d", "Comma, \"quotes\" and\nline breaks; é ü");
  d.file_stem = "d.take";
  d.chapter = "c1";
  d.scene = "market";
  d.character = "Bo";
  d.locale = "fr-FR";
  d.variant_of = "a";
  d.tags = {"x"};
  d.status = "needs_rerecord";
  project.lines.insert(project.lines.begin() + 1, d);
  project.lines.insert(project.lines.begin() + 2, make_line("e", "Plain"));
  project.lines[2].scene = "s9";
  return project;
}

void expect_same_script(const Line& got, const Line& want) {
  EXPECT_EQ(got.id, want.id);
  EXPECT_EQ(got.text, want.text);
  EXPECT_EQ(got.character, want.character);
  EXPECT_EQ(got.chapter, want.chapter);
  EXPECT_EQ(got.scene, want.scene);
  EXPECT_EQ(got.direction, want.direction);
  EXPECT_EQ(got.tags, want.tags);
  EXPECT_EQ(got.locale, want.locale);
  EXPECT_EQ(got.variant_of, want.variant_of);
  // CSV writes the id where a line has no stem, so a missing stem and one equal to the id count as
  // the same.
  EXPECT_EQ(got.file_stem.value_or(got.id), want.file_stem.value_or(want.id));
}

TEST(Script, ExportThenImportRoundTrips) {
  const Project project = varied_project();
  ASSERT_TRUE(project.check()) << project.check().error().joined();
  testing::ScriptFolder folder;
  for (const std::string format : {"csv", "json", "md"}) {
    SCOPED_TRACE(format);
    auto text = project.script(format);
    ASSERT_TRUE(text) << text.error().joined();
    auto rows = folder.read("script." + format, *text);
    ASSERT_TRUE(rows) << rows.error().joined();

    // Into the same project: every line, status and take stays as it was.
    Project same = project;
    auto report = same.import(*rows, {});
    ASSERT_TRUE(report) << report.error().joined();
    // Five script lines; the track lines stay in the project but are not in the rows.
    EXPECT_EQ(report->imported, 5u);
    ASSERT_EQ(same.lines.size(), project.lines.size());
    for (size_t i = 0; i < project.lines.size(); ++i) {
      SCOPED_TRACE(project.lines[i].id);
      expect_same_script(same.lines[i], project.lines[i]);
      EXPECT_EQ(same.lines[i].status, project.lines[i].status);
      EXPECT_EQ(same.lines[i].takes, project.lines[i].takes);
    }

    // Into a new project: the script alone.
    Project fresh = Project::create("Fresh");
    ASSERT_TRUE(fresh.import(*rows, {}));
    ASSERT_EQ(fresh.lines.size(), 5u);
    for (size_t i = 0; i < fresh.lines.size(); ++i) {
      SCOPED_TRACE(fresh.lines[i].id);
      // Comparing by index works because the track lines come after the five script lines in
      // `project`.
      expect_same_script(fresh.lines[i], project.lines[i]);
      EXPECT_TRUE(fresh.lines[i].takes.empty());
    }
  }
}

}  // namespace
}  // namespace quorvel_core
