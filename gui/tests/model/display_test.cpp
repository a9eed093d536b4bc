/*
 * Checks the functions that turn project data into what the window shows: texts, icons, colours,
 * row positions, navigator counts and the fingerprint of a line's details. Most tests are tables
 * of inputs and expected results on lines built in memory, with no studio. The appearance test
 * also reads a file from a temporary folder, and the last test opens a studio because the
 * visibility of a line is decided there.
 */
#include "quorvel/gui/model/display.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "line_states.hpp"
#include "studio_fixture.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui {
namespace {

using quorvel_core::Line;
using quorvel_core::test_support::make_line;
using quorvel_core::test_support::make_take;
using quorvel_core::test_support::record;
using quorvel_core::test_support::TempFolder;
using quorvel_core::test_support::write_file;

TEST(DisplayTexts, CountsAndDurations) {
  EXPECT_EQ(line_count_text(0), "0 lines");
  EXPECT_EQ(line_count_text(1), "1 line");
  EXPECT_EQ(line_count_text(10000), "10000 lines");
  EXPECT_EQ(match_count_text(0), "0 matches");
  EXPECT_EQ(match_count_text(1), "1 match");
  EXPECT_EQ(match_count_text(2), "2 matches");
  // Milliseconds are cut into minutes, seconds and a rest, without rounding: 59'999 stays below a
  // minute. 3'725'004 is 3725 seconds and 4 ms, so 62 minutes and 5 seconds. The largest value
  // shows that the sum does not overflow on the way.
  const std::vector<std::pair<uint64_t, std::string>> durations{
      {0, "00:00.000"},
      {999, "00:00.999"},
      {59'999, "00:59.999"},
      {3'725'004, "62:05.004"},  // minutes are not wrapped at the hour
      {UINT64_MAX, "307445734561825:51.615"},
  };
  for (const auto& [ms, text] : durations) EXPECT_EQ(duration_text(ms), text) << ms;
}

TEST(DisplayTexts, TooltipsComeFromTheCommandKey) {
  // The key is the part before the first colon, except after track, where it is the action behind
  // the row: track:L7:split and split:line_0001 both give the text for split. An empty or unknown
  // key falls back to More options.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"track:L7:split", "Split at playhead   Ctrl+B"},
      {"track:L7:", "More options"},
      {"track:", "More options"},
      {"split:line_0001", "Split at playhead   Ctrl+B"},
      {"edit-row:3", "Edit dialogue   Return"},
      {"Edit Line", "Edit line   E"},
      {"export", "More options"},  // the key is matched with its case
      {"Export", "Share audio   Shift+Ctrl+E"},
      {"redo", "Redo edit   Shift+Ctrl+Z"},
      {"smaller", "Smaller text   Ctrl+\u2212"},
      {"Session", "Settings   Ctrl+,"},
      {"words-page:2", "Move through the transcript"},
      {"choose:L1", "More options"},
      {"", "More options"},
  };
  for (const auto& [command, tooltip] : cases) {
    EXPECT_EQ(tooltip_text(command), tooltip) << command;
  }
}

TEST(DisplayTexts, RowsKeepTheirTextOnOneLine) {
  // The pair \r\n is one break and gives one space, while a lone \r or \n gives one each. Breaks
  // are not merged, so two newlines leave two spaces.
  EXPECT_EQ(one_line("one\ntwo\r\nthree\rfour"), "one two three four");
  EXPECT_EQ(one_line("\n\n"), "  ");
  EXPECT_EQ(one_line("plain ## %s"), "plain ## %s");
}

TEST(DisplayTexts, AppearanceIsReadExactly) {
  // Neither case nor white space is forgiven: a newline after dark is enough to fall back to
  // System. Whatever writes the file must therefore write the bare word.
  const std::vector<std::pair<std::string, Appearance>> cases{
      {"dark", Appearance::Dark},     {"light", Appearance::Light}, {"Dark", Appearance::System},
      {"dark\n", Appearance::System}, {"", Appearance::System},     {"system", Appearance::System},
  };
  TempFolder support;
  EXPECT_EQ(read_appearance(support.path()), Appearance::System);  // no file
  for (const auto& [text, appearance] : cases) {
    EXPECT_EQ(parse_appearance(text), appearance) << text;
    // Each text goes through the file as well, replacing the one before, so reading and parsing
    // are held to the same answers.
    write_file(support.path() / "appearance", text);
    EXPECT_EQ(read_appearance(support.path()), appearance) << text;
  }
  EXPECT_EQ(appearance_text(Appearance::Dark), "dark");
  EXPECT_EQ(appearance_text(Appearance::Light), "light");
  // System is written as an empty text, which parses back to System, so the three values survive
  // being saved and read.
  EXPECT_EQ(appearance_text(Appearance::System), "");
  // The second argument is the system's own choice and counts only for System; Dark and Light
  // override it.
  EXPECT_TRUE(dark_appearance(Appearance::System, true));
  EXPECT_FALSE(dark_appearance(Appearance::System, false));
  EXPECT_TRUE(dark_appearance(Appearance::Dark, false));
  EXPECT_FALSE(dark_appearance(Appearance::Light, true));
}

TEST(DisplayRows, RowsBeforeAnOffset) {
  // The result is the number of starts at or below the offset. An offset of 39 is still in the
  // first row and gives 1, while 40 is exactly the start of the second and gives 2. Above the
  // first row the count is 0.
  const std::vector<float> starts{0, 40, 80};
  const std::vector<std::pair<float, std::size_t>> cases{{-1, 0},    {0, 1},  {39, 1}, {40, 2},
                                                         {79.5f, 2}, {80, 3}, {500, 3}};
  for (const auto& [offset, rows] : cases) {
    EXPECT_EQ(rows_before_offset(starts, offset), rows) << offset;
  }
  EXPECT_EQ(rows_before_offset({}, 100), 0u);
}

TEST(DisplayRows, StatusMarkFirstMatchWins) {
  const testing::LineStates states;
  // The names are bound by position, so they have to follow the order of the members of
  // LineStates.
  const auto& [blank, taken, approved, rerecord, changed] = states;
  struct Case {
    const Line& line;
    bool chosen;
    std::string_view icon;
  };
  // Being chosen wins over the state of the line, as the changed line shows with both values. A
  // line to be recorded again has no mark of its own and looks like one with a take.
  const std::vector<Case> cases{
      {blank, false, "circle"},          {taken, false, "audio-lines"},
      {approved, false, "circle-check"}, {changed, false, "triangle-alert"},
      {rerecord, false, "audio-lines"},  {changed, true, "square-check"},
      {blank, true, "square-check"},
  };
  for (const auto& c : cases) EXPECT_EQ(row_status_icon(c.line, c.chosen), c.icon);
}

TEST(DisplaySpeakers, NamesAndColourSlots) {
  auto project = quorvel_core::Project::create("Cast");
  // Ava has a name and a colour. Ben has no name, so his id is shown instead, and no usable
  // colour, so the result is empty rather than black. Cleo is not in the list and is shown as
  // written on the line.
  project.characters = {
      quorvel_core::json::Value{{"id", "ava"}, {"name", "Ava Stone"}, {"color_hex", "#12ab3C"}},
      quorvel_core::json::Value{{"id", "ben"}, {"color", "not a colour"}},
  };
  Line narrator = make_line("L1");
  Line ava = make_line("L2");
  ava.character = "ava";
  Line ben = make_line("L3");
  ben.character = "ben";
  Line cleo = make_line("L4");
  cleo.character = "Cleo";
  EXPECT_EQ(speaker_name(project, narrator), "Narrator");
  EXPECT_EQ(speaker_name(project, ava), "Ava Stone");
  EXPECT_EQ(speaker_name(project, ben), "ben");
  EXPECT_EQ(speaker_name(project, cleo), "Cleo");
  EXPECT_EQ(character_rgb(project, ava), 0x12AB3Cu);
  EXPECT_EQ(character_rgb(project, ben), std::nullopt);
  EXPECT_EQ(character_rgb(project, narrator), std::nullopt);

  Line named = make_line("L5");
  named.character = "Narrator";
  // A line without a character and one that names the Narrator must get the same colour.
  EXPECT_EQ(speaker_slot(narrator), speaker_slot(named));
  // "ab" and "ba" have one byte sum, so one colour; the sum of bytes above 127 is unsigned.
  Line ab = make_line("L6");
  ab.character = "ab";
  Line ba = make_line("L7");
  ba.character = "ba";
  EXPECT_EQ(speaker_slot(ab), speaker_slot(ba));
  EXPECT_EQ(speaker_slot(ab), (97u + 98u) % 5);
  Line accented = make_line("L8");
  accented.character = "\xC3\xA9";  // é
  // The bytes add up to 195 + 169 = 364, which gives slot 4. Read as signed chars they would add
  // up to -148 and the remainder would be -3, which is no slot at all.
  EXPECT_EQ(speaker_slot(accented), (0xC3u + 0xA9u) % 5);
}

TEST(DisplayTexts, RangesAreCheckedBeforeSlicing) {
  const std::string text = "caf\xC3\xA9!";  // "café!": é is bytes 3 and 4
  // Ranges are in bytes and leave out the end. The text has 6 bytes, so 6..6 is a valid empty
  // range at its end.
  EXPECT_EQ(text_range(text, 0, 3).value(), "caf");
  EXPECT_EQ(text_range(text, 3, 5).value(), "\xC3\xA9");
  EXPECT_EQ(text_range(text, 6, 6).value(), "");
  // 4..5 starts inside the é and 0..4 ends inside it. 0..7 and 9..12 reach past the 6 bytes, and
  // 3..2 runs backwards.
  const std::vector<std::tuple<std::size_t, std::size_t, RangeError>> faults{
      {4, 5, RangeError::NonCharBoundary}, {0, 4, RangeError::NonCharBoundary},
      {0, 7, RangeError::OutOfBounds},     {9, 12, RangeError::OutOfBounds},
      {3, 2, RangeError::InvalidRange},
  };
  for (const auto& [start, end, error] : faults) {
    const auto range = text_range(text, start, end);
    ASSERT_FALSE(range) << start << ".." << end;
    EXPECT_EQ(range.error(), error) << start << ".." << end;
  }
  EXPECT_EQ(range_error_name(RangeError::NonCharBoundary), "NonCharBoundary");
  EXPECT_EQ(range_error_name(RangeError::OutOfBounds), "OutOfBounds");
  EXPECT_EQ(range_error_name(RangeError::InvalidRange), "InvalidRange");
}

TEST(LineDetailsTest, ElevenValuesInOrder) {
  Line line = make_line("L1", "Hi \"there\"");
  line.chapter = "One";
  line.tags = {"b", "a"};
  line.direction = "softly";
  // Values that are not set are written as null instead of being left out, so each value keeps its
  // place. The tags stay in their own order, b before a.
  EXPECT_EQ(line_details(line).json,
            R"(["Hi \"there\"",false,null,"One",null,null,"softly",null,["b","a"],null,null])");
  EXPECT_EQ(line_details(line).id, "L1");
  EXPECT_EQ(line_details(line).fingerprint, sha256_hex(line_details(line).json));
  EXPECT_EQ(line_details(line).fingerprint.size(), 64u);
  // The comparison above uses sha256_hex on both sides and would pass with any hash; this fixed
  // digest ties the function itself down.
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  // Line notes keep the key order they were read in.
  auto notes = quorvel_core::json::parse(R"({"z":1,"a":[true]})");
  ASSERT_TRUE(notes);
  line.extra["line_notes"] = *notes;
  // Has to be a reference: the notes set next must reach the take inside the line, where they
  // become the last value of the array.
  auto& take = record(line);
  take.notes = "breathy";
  EXPECT_EQ(line_details(line).json, R"(["Hi \"there\"",false,null,"One",null,null,"softly",)"
                                     R"(null,["b","a"],{"z":1,"a":[true]},"breathy"])");
}

TEST(LineDetailsTest, OnlyTheEditableDetailsMoveTheFingerprint) {
  Line line = make_line("L1");
  line.tags = {"a", "b"};
  auto first = make_take(line, "t001");
  first.notes = "first";
  auto second = make_take(line, "t002");
  second.notes = "second";
  line.takes = {first, second};
  // Makes t001 active, so its notes are the ones in the fingerprint taken next.
  line.select("t001");
  const auto before = line_details(line).fingerprint;

  // Each change is applied to its own copy of the line, so the cases do not add up. Selecting t002
  // counts because its notes replace those of t001 in the array.
  const std::vector<std::pair<const char*, std::function<void(Line&)>>> moving{
      {"another take with other notes", [](Line& l) { l.select("t002"); }},
      {"no active take", [](Line& l) { l.select(std::nullopt); }},
      {"tags reordered",
       [](Line& l) {
         l.tags = {"b", "a"};
       }},
      {"archived", [](Line& l) { l.archived = true; }},
      {"line notes", [](Line& l) { l.extra["line_notes"] = "note"; }},
      {"text", [](Line& l) { l.text = "New."; }},
  };
  for (const auto& [name, change] : moving) {
    Line changed = line;
    change(changed);
    EXPECT_NE(line_details(changed).fingerprint, before) << name;
  }
  // These fields are not among the eleven values. takes[1] is t002, whose notes stay out as long
  // as t001 is active.
  const std::vector<std::pair<const char*, std::function<void(Line&)>>> still{
      {"status", [](Line& l) { l.status = "approved"; }},
      {"notes of a take not active", [](Line& l) { l.takes[1].notes = "changed"; }},
      {"another extra key", [](Line& l) { l.extra["other"] = 1; }},
  };
  for (const auto& [name, change] : still) {
    Line changed = line;
    change(changed);
    EXPECT_EQ(line_details(changed).fingerprint, before) << name;
  }
  EXPECT_TRUE(line_details(line).json.ends_with(",null,\"first\"]"));
  line.select(std::nullopt);
  EXPECT_TRUE(line_details(line).json.ends_with(",null,null]"));
}

TEST(NavigatorCountsTest, CountsEveryShownLineOnce) {
  auto project = quorvel_core::Project::create("Counts");
  Line a = make_line("L1");
  a.character = "Ava";
  a.chapter = "One";
  a.scene = "a";
  record(a).clipped = true;
  a.status = "approved";
  Line narrator = make_line("L2");
  narrator.chapter = "One";
  narrator.scene = "b";
  narrator.status = "needs_rerecord";
  Line changed = make_line("L3");
  changed.character = "Ava";
  changed.chapter = "Two";
  record(changed);
  // Changed after the take was recorded, which is what makes the line count as changed.
  changed.text = "Rewritten.";
  Line loose = make_line("L4");
  Line archived = make_line("A1");
  archived.archived = true;
  archived.character = "Zed";
  project.lines = {a, narrator, changed, loose, archived};
  // Comes after the lines are assigned, since the assignment would replace the tracks the episode
  // adds.
  auto episode = project.create_episode("Ep", {"Hal", "Ivy"}, "", "");
  ASSERT_TRUE(episode) << episode.error().joined();

  const auto counts = navigator_counts(project);
  // Of the 4 counted lines, L1 and L3 have a take. The archived line and the tracks of the episode
  // are left out, so Zed, Hal and Ivy are missing from the speakers too.
  EXPECT_EQ(counts.all, (Tally{4, 2}));
  // L2 and L4 have no character and are counted together as Narrator.
  EXPECT_EQ(counts.speakers, (std::vector<NamedTally>{{"Ava", {2, 2}}, {"Narrator", {2, 0}}}));
  EXPECT_EQ(counts.needs_rerecord, 1u);
  EXPECT_EQ(counts.approved, 1u);
  EXPECT_EQ(counts.changed, 1u);
  EXPECT_EQ(counts.clipped, 1u);
  // L4 has no chapter, so it counts in the total but in neither chapter.
  ASSERT_EQ(counts.chapters.size(), 2u);
  EXPECT_EQ(counts.chapters[0].name, "One");
  EXPECT_EQ(counts.chapters[0].tally, (Tally{2, 1}));
  EXPECT_EQ(counts.chapters[0].scenes, (std::vector<NamedTally>{{"a", {1, 1}}, {"b", {1, 0}}}));
  EXPECT_EQ(counts.chapters[1].name, "Two");
  EXPECT_EQ(counts.chapters[1].tally, (Tally{1, 1}));
  EXPECT_TRUE(counts.chapters[1].scenes.empty());
}

struct LineVisibleTest : testing::StudioFixture {};

TEST_F(LineVisibleTest, ArchiveAndEpisodesWinOverTheSearch) {
  script.save();
  auto studio = open();
  auto& project = studio->store.project;
  // Done before the references below are taken, because adding tracks to the lines may move them
  // in memory.
  ASSERT_TRUE(project.create_episode("Ep", {"Hal", "Ivy"}, "", ""));
  const Line& archived = project.lines[4];
  const Line& track = project.lines.back();
  using quorvel_core::search::Search;
  // An archived line stays hidden even when the words match, until the search itself asks for
  // is:archived.
  EXPECT_FALSE(studio->line_is_visible(Search::parse("cut"), archived));
  EXPECT_TRUE(studio->line_is_visible(Search::parse("cut is:archived"), archived));
  // Searching for the track's own text does not bring it up, so the match on the words cannot be
  // what hides it.
  EXPECT_FALSE(studio->line_is_visible(Search::parse(track.text), track));
  // The minus turns the term round: lines[1] has no take and is hidden, while lines[0] has one and
  // stays.
  EXPECT_FALSE(studio->line_is_visible(Search::parse("-status:unrecorded"), project.lines[1]));
  EXPECT_TRUE(studio->line_is_visible(Search::parse("-status:unrecorded"), project.lines[0]));
}

}  // namespace
}  // namespace quorvel_gui
