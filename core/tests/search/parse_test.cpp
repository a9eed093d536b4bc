/*
 * Checks how query text becomes search terms, before any line or transcript is involved.
 * `Search::parse` splits at white space outside quotes and reads a dash, a field and a value from
 * each piece, while `Search::phrase` keeps the whole text as one heard term. Values are folded,
 * and each term also carries a compact form that lets it match across punctuation. The last test
 * covers what a query tells its caller about archived and podcast lines.
 */
#include <gtest/gtest.h>

#include "quorvel/core/search.hpp"

namespace quorvel_core::search {
namespace {

// The part of a term that the parse table compares. The compact form is left out and has its own
// test.
struct Parsed {
  std::string field;
  std::string value;
  bool negated = false;

  bool operator==(const Parsed&) const = default;
};

// GoogleTest uses this to print a term in a failed comparison: a negated is:archived shows as
// -[is][archived].
std::ostream& operator<<(std::ostream& out, const Parsed& term) {
  return out << (term.negated ? "-" : "") << "[" << term.field << "][" << term.value << "]";
}

std::vector<Parsed> parsed(const Search& search) {
  std::vector<Parsed> terms;
  for (const auto& term : search.terms) terms.push_back({term.field, term.value, term.negated});
  return terms;
}

struct QueryCase {
  std::string query;
  std::vector<Parsed> terms;
};

// A prefix counts as a field only if it is known and a value follows; otherwise the whole piece is
// plain text, as with "text:" and "foo:bar". One leading dash negates, so "--x" is a negated "-x",
// and a dash alone is text. Quotes may open in the middle of a word. A closed quote keeps its
// blanks, even when it holds nothing else, while an unclosed one is trimmed at both ends.
TEST(SearchParse, QueriesBecomeTerms) {
  const std::vector<QueryCase> cases = {
      {"", {}},
      {" \t\n ", {}},
      {"\"", {}},
      {"\"\"", {}},
      {"\" \t", {}},
      {"fox  dog", {{"", "fox"}, {"", "dog"}}},
      {"fox\u2028dog", {{"", "fox"}, {"", "dog"}}},
      {"TEXT:Café", {{"text", "cafe"}}},
      {"Ünïcödé", {{"", "unicode"}}},
      {"text:", {{"", "text:"}}},
      {"foo:bar", {{"", "foo:bar"}}},
      {":intro", {{"", ":intro"}}},
      {"chapter:a:b", {{"chapter", "a:b"}}},
      {"-", {{"", "-"}}},
      {"--x", {{"", "-x", true}}},
      {"-is:Archived", {{"is", "archived", true}}},
      {"-text:", {{"", "text:", true}}},
      {"text:\"blue sky\"", {{"text", "blue sky"}}},
      {"\"text:blue sky\"", {{"text", "blue sky"}}},
      {"\"blue  sky\"", {{"", "blue  sky"}}},
      {"\"blue  sky", {{"", "blue  sky"}}},
      {"\"  blue  sky  ", {{"", "blue  sky"}}},
      {"sky \"blue", {{"", "sky"}, {"", "blue"}}},
      {"bl\"ue sk\"y", {{"", "blue sky"}}},
      {"\"  \" sky", {{"", "  "}, {"", "sky"}}},
  };
  for (const auto& test : cases) {
    const Search search = Search::parse(test.query);
    EXPECT_EQ(parsed(search), test.terms) << "query: " << test.query;
    EXPECT_FALSE(search.is_phrase);
  }
}

TEST(SearchParse, EveryFieldNameIsKnown) {
  // Names that begin alike, such as note and notes or is and id, must each be recognised whole.
  for (const char* field :
       {"is", "id", "tag", "text", "note", "file", "scene", "notes", "heard", "status", "script",
        "locale", "speaker", "chapter", "character", "transcript"}) {
    const Term term = Term::parse(std::string(field) + ":x");
    EXPECT_EQ(term.field, field);
    EXPECT_EQ(term.value, "x");
  }
  // A near miss isn't shortened to "tag"; the term has no field.
  EXPECT_EQ(Term::parse("tags:x").field, "");
  EXPECT_TRUE(Term::parse("is:x").is_filter());
  EXPECT_TRUE(Term::parse("status:x").is_filter());
  EXPECT_FALSE(Term::parse("text:x").is_filter());
  EXPECT_FALSE(Term::parse("x").is_filter());
}

TEST(SearchParse, TermsCarryTheirCompactForm) {
  EXPECT_EQ(Term::parse("rock-n-roll").compact, "rock n roll");
  EXPECT_EQ(Term::parse("text:don't").compact, "dont");
  EXPECT_EQ(Term::parse("!!").compact, "");
  EXPECT_EQ(Term::parse("-").compact, "");
}

// An apostrophe vanishes and joins its neighbours, while a run of other punctuation becomes one
// space, with none left at the ends: "3.5" gives "3 5". An invalid byte separates words in the
// same way.
TEST(SearchCompact, KeepsAlphanumericRuns) {
  // The literal with \xff is written in two parts because a "b" straight after it would be read as
  // another hex digit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"don't", "dont"},
      {"'tis", "tis"},
      {"rock-n-roll", "rock n roll"},
      {"  hello,  world! ", "hello world"},
      {"3.5", "3 5"},
      {"l'ete", "lete"},
      {"x\u00b2", "x\u00b2"},
      {"\u65e5\u672c\u8a9e", "\u65e5\u672c\u8a9e"},
      {"a\u2014b", "a b"},
      {"--", ""},
      {std::string("a\xff"
                   "b"),
       "a b"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(compact(text), expected) << text;
}

// The term has to lie within the text, not the other way round: "cafe" hits "the cafe." but
// "cafes" doesn't.
TEST(SearchParse, HitsBridgePunctuation) {
  EXPECT_TRUE(Term::parse("dont").hits("don't"));
  EXPECT_TRUE(Search::parse("\"rock n roll\"").terms.at(0).hits("rock-n-roll"));
  EXPECT_TRUE(Term::parse("cafe").hits("the cafe."));
  EXPECT_FALSE(Term::parse("cafes").hits("the cafe."));
  // Only the value can find punctuation; its compact form is empty.
  EXPECT_TRUE(Term::parse("!").hits("stop!"));
  // An empty compact form must not count as a hit, or "!" would match any text.
  EXPECT_FALSE(Term::parse("!").hits("stop"));
}

TEST(SearchPhrase, TakesTheWholeTextAsOneHeardTerm) {
  const Search search = Search::phrase("  Hello, World!  ");
  ASSERT_EQ(search.terms.size(), 1u);
  EXPECT_TRUE(search.is_phrase);
  EXPECT_EQ(search.terms[0].field, "heard");
  EXPECT_EQ(search.terms[0].value, "hello, world!");
  EXPECT_EQ(search.terms[0].compact, "hello world");
  EXPECT_FALSE(search.terms[0].negated);

  // Dash, field prefix and quotes are ordinary characters in a phrase, so this isn't a negated
  // filter.
  const Search filter_like = Search::phrase("-is:Recorded \"now\"");
  ASSERT_EQ(filter_like.terms.size(), 1u);
  EXPECT_EQ(filter_like.terms[0].field, "heard");
  EXPECT_EQ(filter_like.terms[0].value, "-is:recorded \"now\"");
  EXPECT_FALSE(filter_like.terms[0].negated);

  // Blank text gives no term and leaves `is_phrase` unset, the same as parsing a blank query.
  const Search blank = Search::phrase(" \t\u2028 ");
  EXPECT_TRUE(blank.terms.empty());
  EXPECT_FALSE(blank.is_phrase);
}

// Only a filter term that isn't negated, with exactly this value, asks for such lines. The bare
// word "archived" and the plural "is:podcasts" don't.
TEST(SearchParse, QueryAsksForArchivedOrPodcastLines) {
  struct Case {
    std::string query;
    bool archived;
    bool podcasts;
  };
  const std::vector<Case> cases = {
      {"is:archived", true, false},    {"Status:Archived", true, false},
      {"-is:archived", false, false},  {"archived", false, false},
      {"text:archived", false, false}, {"is:podcast", false, true},
      {"-is:podcast", false, false},   {"podcast", false, false},
      {"is:podcasts", false, false},   {"fox is:archived is:podcast", true, true},
  };
  for (const auto& test : cases) {
    const Search search = Search::parse(test.query);
    EXPECT_EQ(search.include_archived(), test.archived) << test.query;
    EXPECT_EQ(search.include_podcasts(), test.podcasts) << test.query;
  }
  // A phrase has the field "heard", so it never holds a filter.
  EXPECT_FALSE(Search::phrase("is:podcast").include_podcasts());
  EXPECT_FALSE(Search::phrase("is:archived").include_archived());
}

}  // namespace
}  // namespace quorvel_core::search
