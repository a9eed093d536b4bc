/*
 * Pins the text rules that transcript comparison rests on: fold reduces spellings to one common
 * form, words cuts text at word boundaries, and is_english reads the language from a locale.
 * Tables cover short inputs, one named case per rule. A separate test builds texts of over a
 * megabyte, because fold works through long input in pieces and the cuts must not show in the
 * result.
 */
#include "quorvel/core/fold.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel_core::transcript {
namespace {

struct FoldCase {
  const char* name;
  std::string text;
  // Lower case without combining marks, with compatibility forms such as ligatures and
  // superscripts written out. Marks go after lowering too: U+0130 becomes an "i" with a dot above,
  // and the dot is then dropped. Sharp s is not expanded to "ss".
  std::string folded;
};

class Fold : public testing::TestWithParam<FoldCase> {};

TEST_P(Fold, GivesTheCommonForm) {
  EXPECT_EQ(fold(GetParam().text), GetParam().folded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fold,
    testing::Values(
        FoldCase{"Empty", "", ""}, FoldCase{"Ascii", "Hello World 42", "hello world 42"},
        FoldCase{"Accent", "Café", "cafe"}, FoldCase{"CombiningMarkAlone", "e\u0301\u20DD", "e"},
        FoldCase{"ManyAccents", "ÀÉÎÕÜ ñ", "aeiou n"},
        FoldCase{"CurlyApostrophe", "DON\u2019T", "don't"},
        FoldCase{"OpeningSingleQuote", "\u2018quoted\u2019", "'quoted'"},
        FoldCase{"EnDash", "A\u2013B", "a-b"}, FoldCase{"EmDash", "A\u2014B", "a-b"},
        // Not turned into "-"; the double low line still decomposes to a space and a mark.
        FoldCase{"OtherDashesStay", "a\u2015\u2016\u2017b", "a\u2015\u2016 b"},
        FoldCase{"DoubleCurlyQuotesStay", "\u201CHi\u201D", "\u201Chi\u201D"},
        FoldCase{"Ligature", "\uFB01ne", "fine"}, FoldCase{"Superscript", "x\u00B2", "x2"},
        FoldCase{"FullWidth", "\uFF26\uFF55\uFF4C\uFF4C", "full"},
        FoldCase{"SharpSStays", "Stra\u00DFe", "stra\u00DFe"},
        FoldCase{"DottedCapitalI", "\u0130stanbul", "istanbul"},
        // Each character is lowered on its own, so a closing capital sigma is a plain sigma.
        FoldCase{"GreekSigma", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C3"},
        FoldCase{"InvalidByte", "a\xFF", "a\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

// Long texts are folded in pieces; a character or a run of stray bytes across a cut must fold
// as it would in one go.
TEST(FoldLong, CharactersAcrossPiecesFoldWhole) {
  // One piece is taken to be 1 MiB. The lead is one byte shorter, so the two bytes of U+00C9 fall
  // on either side of the cut. If fold's piece size changes, this value must follow, or the test
  // no longer reaches a cut.
  const std::size_t piece = std::size_t{1} << 20;
  const std::string lead(piece - 1, 'A');
  EXPECT_EQ(fold(lead + "\u00C9b"), std::string(piece - 1, 'a') + "eb");

  // Ten stray continuation bytes with the cut in their middle.
  const std::string stray = "\u00C9" + std::string(piece - 7, 'A') + std::string(10, '\x80') + "Z";
  // The two-byte letter and the run of A make piece - 5 bytes, which puts five stray bytes before
  // the cut and five after it.
  std::string expected = "e" + std::string(piece - 7, 'a');
  // Each stray byte becomes its own replacement character, so ten are expected, with none merged
  // or lost at the cut.
  for (int i = 0; i < 10; ++i) expected += "\uFFFD";
  EXPECT_EQ(fold(stray), expected + "z");
}

struct WordsCase {
  const char* name;
  std::string text;
  // Words keep the spelling of the text, with no folding: the curly apostrophe and the accents
  // stay.
  std::vector<std::string> words;
};

class Words : public testing::TestWithParam<WordsCase> {};

TEST_P(Words, FollowWordBoundaries) {
  std::vector<std::string> got;
  for (const std::string_view word : words(GetParam().text)) got.emplace_back(word);
  EXPECT_EQ(got, GetParam().words);
}

// An apostrophe or full stop between letters or digits holds a word together, while one at the end
// is left out: "U.S.A." gives "U.S.A". Hyphens and dashes split.
INSTANTIATE_TEST_SUITE_P(
    Cases, Words,
    testing::Values(WordsCase{"Empty", "", {}}, WordsCase{"OnlyPunctuation", "  ... !!! -- ", {}},
                    WordsCase{"Symbols", "$ % & + =", {}},
                    WordsCase{"Sentence", "Hello, world!", {"Hello", "world"}},
                    WordsCase{"Contraction", "don't", {"don't"}},
                    WordsCase{"CurlyContraction", "Don\u2019t stop", {"Don\u2019t", "stop"}},
                    WordsCase{"Decimal", "3.5 litres", {"3.5", "litres"}},
                    WordsCase{"HyphenSplits", "well-known", {"well", "known"}},
                    WordsCase{"EnDashSplits", "A\u2013B", {"A", "B"}},
                    WordsCase{"NumberAfterSymbol", "$5", {"5"}},
                    WordsCase{"Abbreviation", "U.S.A. now", {"U.S.A", "now"}},
                    WordsCase{"Accented", "naïve café", {"naïve", "café"}},
                    WordsCase{"Tabs", "one\ttwo\nthree", {"one", "two", "three"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The part before the first "-" or "_" must be exactly "en" in either case, or the whole locale
// empty. So "en-" passes, while "eng" and "enUS" do not.
TEST(IsEnglish, LanguagePartDecides) {
  for (const char* locale : {"", "en", "EN", "En", "en-US", "EN_GB", "en-", "en_"}) {
    EXPECT_TRUE(is_english(locale)) << locale;
  }
  for (const char* locale : {"eng", "fr-CA", "e", "-en", "de", "fr_en", "enUS"}) {
    EXPECT_FALSE(is_english(locale)) << locale;
  }
}

}  // namespace
}  // namespace quorvel_core::transcript
