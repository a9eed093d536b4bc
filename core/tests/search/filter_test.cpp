/*
 * Checks three operations on lines and text: filtering lines by a key and value, moving a line
 * next to another, and matching a query against one spoken turn. Filters run over the shared
 * fixture project, while the moves use tiny projects whose line ids spell out the order.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvel/core/search.hpp"

namespace quorvel_core::search {
namespace {

Line named(const char* id) {
  Line line;
  line.id = id;
  line.text = id;
  return line;
}

// The named keys compare exactly, so "ned" misses NED and "open" misses the tag opening; an
// unknown key hands its value to the query search, which ignores case. Lines without a character
// count as Narrator. The query is:recorded finds intro_02 although its status is approved, and
// -cafe drops intro_01 because accents are ignored. "chapter:beginning" finds nothing, since a
// line holds the chapter's id and not its title.
TEST(LineMatches, KeyValueFilters) {
  const Project project = testing::fixture();
  struct Case {
    std::string key;
    std::string value;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"character", "", {"intro_01", "intro_02", "outro", "cat_line", "ep_001_a"}},
      {"nonsense", "", {"intro_01", "intro_02", "outro", "cat_line", "ep_001_a"}},
      {"character", "Narrator", {"intro_02", "cat_line"}},
      {"character", "NED", {"intro_01"}},
      {"character", "ned", {}},
      {"tag", "opening", {"intro_01"}},
      {"tag", "open", {}},
      {"scene", "s1", {"intro_01"}},
      {"chapter", "ch1", {"intro_01", "cat_line"}},
      {"chapter", "CH1", {}},
      // Keys are case-sensitive: any other key reads its value as a query.
      {"Chapter", "CH1", {"intro_01", "cat_line"}},
      {"status", "needs_rerecord", {"outro"}},
      {"status", "recorded", {"intro_01", "cat_line", "ep_001_a"}},
      {"status", "clipped", {"intro_01"}},
      {"status", "mismatch", {"cat_line"}},
      {"status", "stale_script", {"intro_02"}},
      {"status", "script_changed", {"intro_02"}},
      {"search", "is:recorded -cafe", {"intro_02", "cat_line", "ep_001_a"}},
      {"query", "is:podcast", {"ep_001_a"}},
      {"search", "chapter:beginning", {}},
      {"search", "   ", {"intro_01", "intro_02", "outro", "cat_line", "ep_001_a"}},
  };
  for (const auto& test : cases) {
    std::vector<std::string> ids;
    for (const auto& line : project.lines) {
      if (line.matches(test.key, test.value)) ids.push_back(line.id);
    }
    EXPECT_EQ(ids, test.ids) << test.key << "=" << test.value;
  }
}

// The target's position counts after the moved line is taken out: moving a behind c leaves "bc"
// and gives "bca", and moving it before c gives "bac". Placing a line next to itself succeeds and
// changes nothing.
TEST(PlaceLine, MovesBeforeOrAfterTheTarget) {
  struct Case {
    std::string id;
    std::string target;
    bool after;
    std::string order;
  };
  const std::vector<Case> cases = {
      {"a", "a", true, "abc"},  {"a", "a", false, "abc"}, {"a", "c", true, "bca"},
      {"c", "a", false, "cab"}, {"a", "b", true, "bac"},  {"a", "c", false, "bac"},
      {"c", "b", false, "acb"}, {"b", "a", false, "bac"}, {"c", "a", true, "acb"},
      {"b", "c", true, "acb"},
  };
  for (const auto& test : cases) {
    Project project;
    for (const char* id : {"a", "b", "c"}) project.lines.push_back(named(id));
    ASSERT_TRUE(project.place_line(test.id, test.target, test.after));
    std::string order;
    for (const auto& line : project.lines) order += line.id;
    EXPECT_EQ(order, test.order) << test.id << (test.after ? " after " : " before ") << test.target;
  }
}

// The moved line is looked up before the target, so an empty project reports the line even though
// both ids are unknown. Ids are case-sensitive, and a refused move leaves the project equal to its
// earlier copy.
TEST(PlaceLine, UnknownIdsChangeNothing) {
  Project project;
  EXPECT_EQ(project.place_line("a", "a", false).error().text(), "Line has moved");
  for (const char* id : {"a", "b"}) project.lines.push_back(named(id));
  const Project before = project;
  EXPECT_EQ(project.place_line("x", "a", true).error().text(), "Line has moved");
  EXPECT_EQ(project.place_line("a", "x", true).error().text(), "Destination has moved");
  EXPECT_EQ(project.place_line("A", "b", true).error().text(), "Line has moved");
  EXPECT_EQ(project, before);
}

// A plain word may match the speaker or the text, while speaker: and heard: restrict it to one of
// them. Case, accents and apostrophes are ignored, so dont finds "don't". A quoted phrase runs
// across punctuation and may stop inside its last word: "there don" matches "there, don't". A
// query with nothing to look for matches.
TEST(MatchesTurn, SpeakerAndText) {
  struct Case {
    std::string query;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"", true},
      {" \"\" ", true},
      {"hello", true},
      {"mara", true},
      {"MÁRA", true},
      {"speaker:mara", true},
      {"character:mara", true},
      {"speaker:hello", false},
      {"heard:hello", true},
      {"transcript:mara", false},
      {"is:mara", true},
      {"text:mara", true},
      {"-mara", false},
      {"-jon", true},
      {"hello -speaker:jon", true},
      {"hello -heard:there", false},
      {"dont", true},
      {"\"there don\"", true},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(Search::parse(test.query).matches_turn("Mara", "Hello there, don't go"), test.matches)
        << test.query;
  }
}

}  // namespace
}  // namespace quorvel_core::search
