/*
 * Checks how a heard transcript is matched against its script, from a few words up to hundreds of
 * thousands. The helpers in heard.hpp turn word lists into transcripts, compare reports the
 * differences, and each test reads them back as script words and heard positions. Small inputs pin
 * the exact report, ties included. The long ones are sized to push the alignment from a full table
 * to a band, and then to a fallback that does not align. The last tests call align directly for
 * its cell counts, and suggested_text for the wording built from a substitution.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../src/text/align.hpp"
#include "heard.hpp"
#include "quorvel/core/read_check.hpp"

namespace quorvel_core::transcript {
namespace {

using testing_support::heard;
using testing_support::joined;
using testing_support::numbered;

// One row of the table: a script, the words heard, and the whole report expected. Both sides are
// compared as folded tokens, but the report speaks of whole words, so one word may stand for
// several tokens.
struct CompareCase {
  const char* name;
  std::string script;
  std::vector<std::string> heard;
  std::string locale;
  // Script words in their original spelling, one entry per unmatched token: "21" reads as "twenty
  // one", so when it goes unheard it is listed twice.
  std::vector<std::string> missing;
  // Zero-based positions in the heard list. A word without tokens still takes up a position, so
  // "hello", "!!", "there" against an empty script gives 0 and 2. In an aligned report a word with
  // two unmatched tokens is listed once.
  std::vector<uint64_t> unexpected;
  // Heard position to the script word it replaced. Such a pair also shows up in missing and
  // unexpected. The map stays empty below 50 percent, and a heard word of several tokens gets no
  // entry: "don't" against "do it" leaves "not" facing "it", yet nothing is offered.
  std::map<uint64_t, std::string> substitutions;
  // Longer side's token count less the edits, as a percentage of that count, rounded down: one
  // edit in three tokens gives 66. Two empty sides count as 100.
  uint8_t match_percent;
};

class Compare : public testing::TestWithParam<CompareCase> {};

TEST_P(Compare, ReportsTheDifferences) {
  const CompareCase& c = GetParam();
  const ReadCheck check = compare(c.script, heard(c.heard, c.locale));
  EXPECT_EQ(check.missing, c.missing);
  EXPECT_EQ(check.unexpected, c.unexpected);
  EXPECT_EQ(check.substitutions, c.substitutions);
  EXPECT_EQ(check.match_percent, c.match_percent);
  EXPECT_FALSE(check.partial);
  EXPECT_FALSE(check.suggested_line);
}

// The tie cases with p q r s open with four matching words to stay above 50 percent; otherwise the
// substitution they check would be dropped. With "a b" heard as "b a", two substitutions cost the
// same as one missing and one extra word, and the second way is expected. Each name becomes part
// of a test name, so it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Compare,
    testing::Values(
        CompareCase{"BothEmpty", "", {}, "en", {}, {}, {}, 100},
        CompareCase{"Exact", "The cat sat.", {"the", "cat", "sat"}, "en", {}, {}, {}, 100},
        CompareCase{"CaseAccentsAndPunctuation",
                    "Café, DON\u2019T!",
                    {"cafe", "do", "not"},
                    "fr",
                    {"DON\u2019T"},
                    {1, 2},
                    {},
                    33},
        CompareCase{
            "ContractionsInEnglish", "I'm OK", {"i", "am", "okay"}, "en-US", {}, {}, {}, 100},
        CompareCase{"ContractionsNotInFrench",
                    "I'm OK",
                    {"i", "am", "okay"},
                    "fr-FR",
                    {"I'm", "OK"},
                    {0, 1, 2},
                    {},
                    0},
        CompareCase{"EmptyLocaleIsEnglish", "I'm OK", {"i", "am", "okay"}, "", {}, {}, {}, 100},
        CompareCase{"NumberSpelledOut", "7 apples", {"seven", "apples"}, "en", {}, {}, {}, 100},
        CompareCase{"LeadingZeroNotSpelled", "007", {"seven"}, "en", {"007"}, {0}, {}, 0},
        CompareCase{
            "MillionNotSpelled", "1000000", {"one", "million"}, "en", {"1000000"}, {0, 1}, {}, 0},
        CompareCase{"EmptyScript", "", {"hello", "!!", "there"}, "en", {}, {0, 2}, {}, 0},
        CompareCase{"NoWordsHeard", "Hello there", {}, "en", {"Hello", "there"}, {}, {}, 0},
        CompareCase{"MissingWord",
                    "one two three four",
                    {"one", "two", "four"},
                    "en",
                    {"three"},
                    {},
                    {},
                    75},
        CompareCase{
            "ExtraWord", "one two four", {"one", "two", "um", "four"}, "en", {}, {2}, {}, 75},
        CompareCase{"SubstitutedWord",
                    "the cat sat",
                    {"the", "hat", "sat"},
                    "en",
                    {"cat"},
                    {1},
                    {{1, "cat"}},
                    66},
        CompareCase{"TwoSubstitutionsAtFifty",
                    "a b c d",
                    {"a", "x", "y", "d"},
                    "en",
                    {"b", "c"},
                    {1, 2},
                    {{1, "b"}, {2, "c"}},
                    50},
        CompareCase{"SubstitutionsDroppedBelowFifty",
                    "a b c d",
                    {"a", "x", "y", "z"},
                    "en",
                    {"b", "c", "d"},
                    {1, 2, 3},
                    {},
                    25},
        CompareCase{"MultiTokenHeardWordNeverSubstitutes",
                    "go do it now",
                    {"go", "don't", "now"},
                    "en",
                    {"it"},
                    {1},
                    {},
                    75},
        CompareCase{"ScriptWordListedPerToken",
                    "I said 21 again",
                    {"i", "said", "again"},
                    "en",
                    {"21", "21"},
                    {},
                    {},
                    60},
        CompareCase{"HeardWordTokensCollapse", "a b", {"a", "don't", "b"}, "en", {}, {1}, {}, 50},
        CompareCase{"SubstitutionKeepsScriptSpelling",
                    "Give THEIR coat back",
                    {"give", "there", "coat", "back"},
                    "en",
                    {"THEIR"},
                    {1},
                    {{1, "THEIR"}},
                    75},
        // Ties: a missing script token before an extra heard token, a substitution only when
        // strictly cheaper.
        CompareCase{"TieSwappedWords", "a b", {"b", "a"}, "en", {"b"}, {0}, {}, 0},
        CompareCase{"TieExtraAfterSubstitution",
                    "p q r s x",
                    {"p", "q", "r", "s", "y", "z"},
                    "en",
                    {"x"},
                    {4, 5},
                    {{4, "x"}},
                    66},
        CompareCase{"TieMissingAfterSubstitution",
                    "p q r s x y",
                    {"p", "q", "r", "s", "z"},
                    "en",
                    {"x", "y"},
                    {4},
                    {{4, "x"}},
                    66}),
    [](const auto& info) { return std::string(info.param.name); });

// The score of 66 would be enough to keep the substitution of "cat" by "hat", so it is the partial
// flag alone that empties the map here.
TEST(CompareFlags, PartialTranscriptKeepsWordsButNoSubstitutions) {
  Transcript transcript = heard({"the", "hat", "sat"});
  transcript.partial = true;
  const ReadCheck check = compare("the cat sat", transcript);
  EXPECT_TRUE(check.partial);
  EXPECT_EQ(check.missing, std::vector<std::string>{"cat"});
  EXPECT_EQ(check.unexpected, std::vector<uint64_t>{1});
  EXPECT_TRUE(check.substitutions.empty());
  EXPECT_EQ(check.match_percent, 66);

  // Only the words are replaced; the transcript is still marked partial, and a perfect match does
  // not clear that flag in the report.
  transcript.words = heard({"the", "cat", "sat"}).words;
  const ReadCheck exact = compare("the cat sat", transcript);
  EXPECT_TRUE(exact.partial);
  EXPECT_EQ(exact.match_percent, 100);
}

// A middle of 3000 script tokens against 3000 different heard ones needs more than the full
// table's cells, so only a band around the diagonal is visited.
TEST(CompareLong, EntirelyDifferentMiddleUsesTheBand) {
  // The stems "s" and "h" keep every middle token different, while "start" and "finish" match at
  // the ends. That is why the unexpected positions run from 1 to 3000 rather than from 0.
  const std::vector<std::string> script = numbered("s", 3000);
  std::vector<std::string> words = {"start"};
  for (const std::string& w : numbered("h", 3000)) words.push_back(w);
  words.push_back("finish");
  const ReadCheck check = compare("start " + joined(script) + " finish", heard(words));
  // Straight down the diagonal: every pair a substitution, never along an edge of the band.
  EXPECT_FALSE(check.partial);
  EXPECT_EQ(check.missing.size(), 3000u);
  EXPECT_EQ(check.missing.front(), "s0");
  EXPECT_EQ(check.missing.back(), "s2999");
  ASSERT_EQ(check.unexpected.size(), 3000u);
  EXPECT_EQ(check.unexpected.front(), 1u);
  EXPECT_EQ(check.unexpected.back(), 3000u);
  EXPECT_EQ(check.match_percent, 0);  // 2 of 3002 tokens
  // Every middle pair is a substitution in the alignment, but the score is far under 50 percent,
  // so none is reported.
  EXPECT_TRUE(check.substitutions.empty());
}

TEST(CompareLong, WayAlongTheBandEdgeIsPartial) {
  // 300 extra heard words before the reading: farther off the diagonal than the band reaches.
  std::vector<std::string> script = numbered("w", 3000);
  std::vector<std::string> words = numbered("noise", 300);
  for (const std::string& w : script) words.push_back(w);
  // Different last words keep the 3000 shared ones from being a common ending, which would match
  // without any need for the band.
  script.push_back("ending");
  words.push_back("other");
  const ReadCheck check = compare(joined(script), heard(words));
  // A path that runs along the edge may have missed a cheaper one outside the band, so the result
  // is flagged as partial and offers no substitutions.
  EXPECT_TRUE(check.partial);
  EXPECT_TRUE(check.substitutions.empty());
  // Aligned, not the short fallback: more than its twelve words on each side.
  EXPECT_GT(check.missing.size(), 12u);
  EXPECT_GT(check.unexpected.size(), 12u);
}

TEST(CompareLong, NearTheDiagonalBandedReadingIsExact) {
  std::vector<std::string> script = numbered("w", 4000);
  std::vector<std::string> words = script;
  // The edits leave both sides 4000 long. Erasing w2000 shifts the later words one place left
  // until "um" goes in at 3000 and brings them back in step, so the path strays one cell from the
  // diagonal. Changing the first and last words leaves no common start or end to match beforehand.
  words[0] = "first";
  words[1000] = "wrong";
  words.erase(words.begin() + 2000);
  words.insert(words.begin() + 3000, "um");
  words.back() = "last";
  const ReadCheck check = compare(joined(script), heard(words));
  EXPECT_FALSE(check.partial);
  EXPECT_EQ(check.missing, (std::vector<std::string>{"w0", "w1000", "w2000", "w3999"}));
  EXPECT_EQ(check.unexpected, (std::vector<uint64_t>{0, 1000, 3000, 3999}));
  EXPECT_EQ(check.substitutions,
            (std::map<uint64_t, std::string>{{0, "w0"}, {1000, "w1000"}, {3999, "w3999"}}));
  // Three substitutions, one missing and one extra word: 3995 of 4000 is 99.875, rounded down.
  EXPECT_EQ(check.match_percent, 99);  // 5 edits in 4000
}

// The middle holds about 135 heard tokens for each script token.
TEST(CompareLong, HeardFarLongerThanTheBandAllowsFallsBack) {
  // 2000 script tokens against 270000 heard: more heard tokens per script token than the band.
  std::vector<std::string> words = {"intro"};
  for (const std::string& w : numbered("h", 270000)) words.push_back(w);
  words.push_back("don't");
  words.push_back("outro");
  const ReadCheck check = compare("intro " + joined(numbered("s", 2000)) + " outro", heard(words));
  EXPECT_TRUE(check.partial);
  // The fallback lists just the first twelve middle words, s0 to s11; "intro" has already matched
  // as the common start, so the heard positions begin at 1.
  EXPECT_EQ(check.missing, numbered("s", 12));
  ASSERT_EQ(check.unexpected.size(), 12u);
  EXPECT_EQ(check.unexpected.front(), 1u);
  EXPECT_EQ(check.match_percent, 0);  // (1 + 1) * 100 / 270003
  EXPECT_TRUE(check.substitutions.empty());
}

TEST(CompareLong, TooManyScriptTokensFallsBackUncollapsed) {
  // 750000 script tokens in the middle: not aligned at all.
  std::vector<std::string> script = numbered("s", 750000);
  script.insert(script.begin(), "same");
  const std::vector<std::string> words = {"same", "don't", "x", "y", "z", "don't"};
  const ReadCheck check = compare(joined(script), heard(words));
  EXPECT_TRUE(check.partial);
  // "same" is matched as the common start, so the list begins at s0 and not at the first script
  // word.
  EXPECT_EQ(check.missing, numbered("s", 12));
  // The first 12 middle heard tokens (7 of them), a word that gave two listed twice.
  EXPECT_EQ(check.unexpected, (std::vector<uint64_t>{1, 1, 2, 3, 4, 5, 5}));
  EXPECT_EQ(check.match_percent, 0);
}

TEST(CompareLong, FallbackPercentCountsPrefixAndSuffix) {
  std::vector<std::string> script = numbered("p", 500000);
  for (const std::string& w : numbered("s", 750000)) script.push_back(w);
  const std::vector<std::string> words = numbered("p", 500000);
  std::vector<std::string> heard_words = words;
  for (const std::string& w : numbered("x", 10)) heard_words.push_back(w);
  const ReadCheck check = compare(joined(script), heard(heard_words));
  EXPECT_TRUE(check.partial);
  EXPECT_EQ(check.match_percent, 40);  // 500000 of 1250000
  // Fewer than twelve heard tokens remain after the common start, so all ten are listed.
  EXPECT_EQ(check.unexpected.size(), 10u);
}

// Gives align the kind of tokens each side has: script text is tokenized in one go without
// positions, while heard text goes word by word, each token carrying the index of its word.
std::vector<Token> tokens_of(const std::string& text, bool heard_side) {
  std::vector<Token> out;
  if (!heard_side) {
    tokenize(text, std::nullopt, true, out);
    return out;
  }
  uint64_t position = 0;
  for (const std::string_view word : words(text)) tokenize(word, position++, true, out);
  return out;
}

TEST(Align, BandKeepsTheVisitedCellsBounded) {
  struct Size {
    std::size_t script;
    std::size_t heard;
    bool banded;
  };
  // The full table for 1000 by 3000 has about 3 million cells and is still used; 3000 by 3000
  // needs about 9 million and gets the band.
  for (const Size size : {Size{1000, 3000, false}, Size{3000, 3000, true},
                          Size{100000, 100000, true}, Size{200000, 20000, true}}) {
    const std::string script_text = joined(numbered("s", size.script));
    const std::string heard_text = joined(numbered("h", size.heard));
    const std::vector<Token> script = tokens_of(script_text, false);
    const std::vector<Token> heard_tokens = tokens_of(heard_text, true);
    const Alignment alignment = align(script, heard_tokens);
    SCOPED_TRACE(std::to_string(size.script) + " x " + std::to_string(size.heard));
    EXPECT_FALSE(alignment.gave_up);
    EXPECT_EQ(alignment.banded, size.banded);
    // No token is shared, so the cheapest way substitutes along the shorter side and adds or drops
    // the rest: 1000 by 3000 costs 1000 + 2000 = 3000. The band must reach the same distance.
    EXPECT_EQ(alignment.distance, std::max(size.script, size.heard));
    const uint64_t full = (size.script + 1) * (size.heard + 1);
    if (size.banded) {
      // At most 2 * 128 + 1 columns a row, and never much beyond twelve million cells.
      EXPECT_LE(alignment.cells, (size.script + 1) * 257);
      // This limit bites on the long scripts: 100001 rows of 257 columns would be some 25.7
      // million cells, so the band has to narrow to about 120 columns. The last term allows one
      // cell more per row.
      EXPECT_LE(alignment.cells, 12000000u + size.script + 1);
    } else {
      EXPECT_EQ(alignment.cells, full);
    }
  }
}

// Callers must check gave_up before using an alignment. The table above covers empty input to
// compare, which still gets a full report.
TEST(Align, EmptySideIsRefusedNotDividedBy) {
  const std::string text = "a b";
  const std::vector<Token> tokens = tokens_of(text, false);
  EXPECT_TRUE(align(tokens, {}).gave_up);
  EXPECT_TRUE(align({}, tokens).gave_up);
}

TEST(SuggestedText, ReplacesTheOneWordKeepingPunctuation) {
  ReadCheck check;
  check.substitutions = {{1, "their"}, {2, "known"}};
  // Only the word itself is swapped, so the comma or curly quotes around it survive. The text must
  // hold exactly one word, since otherwise it would be unclear which one to replace.
  EXPECT_EQ(check.suggested_text(1, "there,"), "their,");
  EXPECT_EQ(check.suggested_text(1, "\u201Cthere\u201D"), "\u201Ctheir\u201D");
  EXPECT_EQ(check.suggested_text(0, "there,"), std::nullopt);      // no substitution there
  EXPECT_EQ(check.suggested_text(2, "well-known"), std::nullopt);  // two words
  EXPECT_EQ(check.suggested_text(2, "!!"), std::nullopt);          // no word
}

TEST(SuggestedText, FromACompare) {
  const Transcript transcript = heard({"Give", "there,", "coat"});
  // Two of three tokens match, and 66 percent is enough for the substitution to be kept. The comma
  // comes from the heard text, not from the script.
  const ReadCheck check = compare("Give their coat", transcript);
  EXPECT_EQ(check.suggested_text(1, transcript.words[1].text), "their,");
}

}  // namespace
}  // namespace quorvel_core::transcript
