/*
 * Checks which lines of a shared fixture project a query finds. Each query in the table runs
 * twice, once with the project and once with a null project, since some names and defaults are
 * known only to the project. The later tests alter a copy of the fixture to pin down negation,
 * trashed takes, missing transcripts and scene titles.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvel/core/search.hpp"

namespace quorvel_core::search {
namespace {

// The ids stand in fixture order. `found` keeps that order and the lists are compared as vectors,
// so expected ids in the table must follow it too.
const std::vector<std::string> every_line = {"intro_01", "intro_02", "outro", "cat_line",
                                             "ep_001_a"};

// Lines come from `fixture`, while `project` is only what the search may consult. That lets a null
// `project` be tested against the same lines.
std::vector<std::string> found(const Search& search, const Project* project,
                               const Project& fixture) {
  std::vector<std::string> ids;
  for (const auto& line : fixture.lines) {
    if (search.matches(project, line)) ids.push_back(line.id);
  }
  return ids;
}

struct QueryCase {
  std::string query;
  // The lines found with the project at hand, and without it.
  std::vector<std::string> with_project;
  // Shorter than the other list where a match rests on project data, such as a character's or
  // chapter's name.
  std::vector<std::string> without_project;
};

// Each case names the lines it finds; where the project changes nothing both lists are equal.
QueryCase same(std::string query, std::vector<std::string> ids) {
  return {std::move(query), ids, ids};
}

// A field term is tried on its own field, a plain word on many. Negated terms must fail for the
// line to be found, and all the others must match: "is:recorded -is:podcast cafe" leaves only
// intro_01.
TEST(SearchLines, QueryTable) {
  const Project project = testing::fixture();
  // Some rows need care when the fixture changes. intro_02 answers to both is:transcribed and
  // is:untranscribed, so neither is the negation of the other. An unknown filter value finds
  // nothing, while an unknown field such as "foo:bar" is searched as plain text. The lone "-" is
  // plain text as well: with the project it finds all lines, as the locale en-GB then counts for
  // the four lines without one of their own.
  const std::vector<QueryCase> cases = {
      // Blank queries match everything.
      same("", every_line),
      same("  \"\"  ", every_line),

      // Filters, under both names and in any case.
      same("is:recorded", {"intro_01", "intro_02", "cat_line", "ep_001_a"}),
      same("STATUS:Recorded", {"intro_01", "intro_02", "cat_line", "ep_001_a"}),
      same("is:approved", {"intro_02"}),
      same("status:needs_rerecord", {"outro"}),
      same("is:pickup", {"outro"}),
      same("is:edited", {"intro_01"}),
      same("is:podcast", {"ep_001_a"}),
      same("is:missing", {"outro"}),
      same("is:unrecorded", {"outro"}),
      same("is:changed", {"intro_02"}),
      same("is:stale_script", {"intro_02"}),
      same("is:clipped", {"intro_01"}),
      same("is:archived", {"outro"}),
      same("is:mismatch", {"cat_line"}),
      same("is:mismatched", {"cat_line"}),
      same("is:generated", {"intro_01"}),
      same("is:transcribed", {"intro_01", "intro_02", "cat_line"}),
      same("is:untranscribed", {"intro_02", "ep_001_a"}),
      same("is:nonsense", {}),

      // Field terms.
      same("id:intro", {"intro_01", "intro_02"}),
      same("id:intro01", {}),
      same("file:second", {"intro_02"}),
      same("file:outro", {"outro"}),
      same("file:secondline", {}),
      same("text:cafe", {"intro_01"}),
      same("script:CAFÉ", {"intro_01"}),
      same("text:dont", {"intro_02"}),
      same("text:\"rock n roll\"", {"intro_02"}),
      same("note:whisper", {"intro_01"}),
      same("notes:breathe", {"intro_01"}),
      same("note:energy", {"intro_01"}),
      same("note:secret", {}),
      same("locale:fr", {"intro_02"}),
      {"locale:en-gb", {"intro_01", "outro", "cat_line", "ep_001_a"}, {}},
      same("tag:warm", {"intro_01"}),
      same("tag:\"warm up\"", {"intro_01"}),
      same("tag:warmup", {}),
      same("character:ned", {"intro_01"}),
      {"character:teach", {"intro_01"}, {}},
      same("speaker:narrator", {"intro_02", "cat_line"}),
      same("character:alice", {"outro"}),
      same("speaker:mara", {"ep_001_a"}),
      same("chapter:ch1", {"intro_01", "cat_line"}),
      {"chapter:beginning", {"intro_01", "cat_line"}, {}},
      {"chapter:loose", {"outro", "ep_001_a"}, {}},
      {"chapter:finale", {"intro_02"}, {}},
      same("scene:s", {"intro_01", "cat_line"}),
      {"scene:harbour", {"intro_01"}, {}},
      {"scene:market", {"cat_line"}, {}},
      same("heard:hat", {"cat_line"}),
      same("transcript:CAFE", {"intro_01"}),
      same("heard:welcome", {"intro_01"}),
      same("heard:pilot", {}),

      // Plain words try every field.
      same("narrator", {"intro_02", "cat_line"}),
      same("second", {"intro_02"}),
      same("ep_001", {"ep_001_a"}),
      same("fr-fr", {"intro_02"}),
      same("energy", {"intro_01"}),
      same("opening", {"intro_01"}),
      same("hat", {"cat_line"}),
      same("Pilot", {"ep_001_a"}),
      {"teach", {"intro_01"}, {}},
      {"harbour", {"intro_01"}, {}},
      {"beginning", {"intro_01", "cat_line"}, {}},
      {"-", every_line, {"intro_01", "intro_02"}},

      // Negation, several terms, quotes.
      same("-is:archived", {"intro_01", "intro_02", "cat_line", "ep_001_a"}),
      same("-text:the", {"outro", "ep_001_a"}),
      same("is:recorded -is:podcast cafe", {"intro_01"}),
      same("is:recorded -is:podcast -cafe", {"intro_02", "cat_line"}),
      same("welcome the", {"intro_01"}),
      same("\"welcome the\"", {}),
      same("\"the cat\"", {"cat_line"}),
      same("the cat", {"cat_line"}),
      same("\"text:the cat\"", {"cat_line"}),
      same("\"the hat", {"cat_line"}),
      same("foo:bar", {}),
      same("text:", {}),
  };
  for (const auto& test : cases) {
    const Search search = Search::parse(test.query);
    // The same parsed search serves both runs, so a difference between them comes from the project
    // alone.
    EXPECT_EQ(found(search, &project, project), test.with_project) << "query: " << test.query;
    EXPECT_EQ(found(search, nullptr, project), test.without_project)
        << "query without project: " << test.query;
  }
}

// `Term::matches` says whether the term is found and leaves `negated` aside; `Search::matches` is
// what turns the answer round. A caller that uses terms directly has to apply the flag itself.
TEST(SearchLines, TermMatchesIgnoreNegation) {
  const Project project = testing::fixture();
  const Line& welcome = project.lines.at(0);
  const Term negated = Term::parse("-cafe");
  EXPECT_TRUE(negated.negated);
  EXPECT_TRUE(negated.matches(&project, welcome));
  EXPECT_FALSE(Search::parse("-cafe").matches(&project, welcome));
}

// `active_take_id` still names the take here. Only the trashed flag changes, and that alone makes
// the line count as having no take.
TEST(SearchLines, TrashedActiveTakeIsNoTake) {
  Project project = testing::fixture();
  Line& cat = project.lines.at(3);
  cat.takes.at(0).trashed = true;
  // In the table above these four queries find cat_line, so each false here is due to the trashed
  // take.
  for (const char* query : {"is:recorded", "heard:hat", "is:transcribed", "is:mismatch"}) {
    EXPECT_FALSE(Search::parse(query).matches(&project, cat)) << query;
  }
  EXPECT_TRUE(Search::parse("is:missing").matches(&project, cat));
}

// Without a transcript a take still counts as recorded, but it can't be a mismatch: there is no
// heard text to compare with the script.
TEST(SearchLines, ActiveTakeWithoutTranscript) {
  Project project = testing::fixture();
  Line& cat = project.lines.at(3);
  cat.takes.at(0).transcript.reset();
  const std::vector<std::pair<std::string, bool>> cases = {
      {"is:untranscribed", true},
      {"is:transcribed", false},
      {"is:mismatch", false},
      {"heard:hat", false},
      {"hat", false},
      {"is:recorded", true},
  };
  for (const auto& [query, expected] : cases) {
    EXPECT_EQ(Search::parse(query).matches(&project, cat), expected) << query;
  }
  // Asks the line itself, without a search or a project, and expects the same answer as
  // is:mismatch.
  EXPECT_FALSE(cat.matches("status", "mismatch"));
}

// Scene ids are looked up within a chapter, so the same id "s1" has the title found by "harbour"
// in ch1 and none in ch2 or ch9.
TEST(SearchLines, SceneTitlesComeOnlyFromTheLinesChapter) {
  Project project = testing::fixture();
  Line& rock = project.lines.at(1);  // chapter ch2, whose scenes are not a list
  rock.scene = "s1";
  EXPECT_FALSE(Search::parse("scene:harbour").matches(&project, rock));
  rock.chapter = "ch1";
  EXPECT_TRUE(Search::parse("scene:harbour").matches(&project, rock));
  // The line keeps its scene id, which shows that the lookup doesn't fall back to other chapters.
  rock.chapter = "ch9";  // no such chapter: no titles at all
  EXPECT_FALSE(Search::parse("scene:harbour").matches(&project, rock));
  EXPECT_FALSE(Search::parse("chapter:beginning").matches(&project, rock));
}

}  // namespace
}  // namespace quorvel_core::search
