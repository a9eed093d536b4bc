/*
 * Checks two functions through tables of cases: tokenize, which appends normalised tokens to a
 * vector, and number_words, which appends the words of an integer. Rows of the two tables run as
 * separate parameterised tests, so one failing row does not hide the others. For tokenize,
 * described turns the result into strings, so one vector comparison covers text, source slice and
 * whole flag, while the word tag and the slice bounds are tested token by token. As both functions
 * append, there are also checks that start from a vector that already holds something.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/fold.hpp"

namespace quorvel_core::transcript {
namespace {

// text, source and whole of each token, written "text<source>" with a trailing "*" when whole.
std::vector<std::string> described(const std::vector<Token>& tokens) {
  std::vector<std::string> out;
  for (const Token& token : tokens) {
    out.push_back(token.text + "<" + std::string(token.source) + ">" + (token.whole ? "*" : ""));
  }
  return out;
}

struct TokenizeCase {
  const char* name;
  // Owned by the case, so the slices that tokenize returns stay valid while the test compares
  // them.
  std::string text;
  // Comes back unchanged on each token. It also changes the whole flag: "well-known" gives two
  // whole tokens without a word, but none with word 2, because a heard word must yield exactly one
  // token to be whole.
  std::optional<uint64_t> word;
  // Switches on number spelling, contraction splitting and "OK" to "okay". Folding of case,
  // accents, ligatures and curly apostrophes does not depend on it.
  bool english;
  std::vector<std::string> tokens;
};

class Tokenize : public testing::TestWithParam<TokenizeCase> {};

TEST_P(Tokenize, AppendsNormalisedTokens) {
  const TokenizeCase& c = GetParam();
  std::vector<Token> tokens;
  tokenize(c.text, c.word, c.english, tokens);
  EXPECT_EQ(described(tokens), c.tokens);
  for (const Token& token : tokens) {
    EXPECT_EQ(token.word, c.word);
    // The source is a slice of the given text, not a copy.
    EXPECT_GE(token.source.data(), c.text.data());
    // Equality is allowed, as a token at the end of the text has a slice that ends one past its
    // last byte.
    EXPECT_LE(token.source.data() + token.source.size(), c.text.data() + c.text.size());
  }
}

// Left empty on purpose: the text then belongs to no heard word, and whole is decided for each
// written piece.
const std::optional<uint64_t> kScript;

// The number rows mark the limits of spelling: 999999 becomes nine tokens, while 1000000, "007"
// and "3.5" keep their digits as one whole token. The lambda at the end takes test names from the
// rows, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tokenize,
    testing::Values(
        TokenizeCase{"Empty", "", kScript, true, {}},
        TokenizeCase{"Punctuation", "-- !! ?", kScript, true, {}},
        TokenizeCase{
            "Plain", "The cat, sat.", kScript, true, {"the<The>*", "cat<cat>*", "sat<sat>*"}},
        TokenizeCase{"Accents", "Café naïve", kScript, false, {"cafe<Café>*", "naive<naïve>*"}},
        TokenizeCase{"Ligature", "\uFB01ne", kScript, false, {"fine<\uFB01ne>*"}},
        TokenizeCase{
            "ContractionsEnglish", "I'm OK", kScript, true, {"i<I'm>", "am<I'm>", "okay<OK>*"}},
        TokenizeCase{"ContractionsElsewhere", "I'm OK", kScript, false, {"i'm<I'm>*", "ok<OK>*"}},
        TokenizeCase{
            "CurlyContraction", "DON\u2019T", kScript, true, {"do<DON\u2019T>", "not<DON\u2019T>"}},
        TokenizeCase{"Cannot", "cannot", kScript, true, {"can<cannot>", "not<cannot>"}},
        TokenizeCase{
            "EveryContraction",
            "i've we're you're they're won't can't doesn't didn't isn't aren't wasn't",
            kScript,
            true,
            {"i<i've>",     "have<i've>",    "we<we're>",     "are<we're>",   "you<you're>",
             "are<you're>", "they<they're>", "are<they're>",  "will<won't>",  "not<won't>",
             "can<can't>",  "not<can't>",    "does<doesn't>", "not<doesn't>", "did<didn't>",
             "not<didn't>", "is<isn't>",     "not<isn't>",    "are<aren't>",  "not<aren't>",
             "was<wasn't>", "not<wasn't>"}},
        TokenizeCase{"OtherContractionKept", "we'll", kScript, true, {"we'll<we'll>*"}},
        TokenizeCase{"NumberOneWord", "7 apples", kScript, true, {"seven<7>*", "apples<apples>*"}},
        TokenizeCase{"NumberSeveralWords", "21", kScript, true, {"twenty<21>", "one<21>"}},
        TokenizeCase{"Zero", "0", kScript, true, {"zero<0>*"}},
        TokenizeCase{"LargestSpelled",
                     "999999",
                     kScript,
                     true,
                     {"nine<999999>", "hundred<999999>", "ninety<999999>", "nine<999999>",
                      "thousand<999999>", "nine<999999>", "hundred<999999>", "ninety<999999>",
                      "nine<999999>"}},
        TokenizeCase{"Million", "1000000", kScript, true, {"1000000<1000000>*"}},
        TokenizeCase{"BeyondSixtyFourBits",
                     "99999999999999999999999",
                     kScript,
                     true,
                     {"99999999999999999999999<99999999999999999999999>*"}},
        TokenizeCase{"LeadingZero", "007", kScript, true, {"007<007>*"}},
        TokenizeCase{"DecimalKept", "3.5", kScript, true, {"3.5<3.5>*"}},
        TokenizeCase{"NumberElsewhere", "7", kScript, false, {"7<7>*"}},
        TokenizeCase{"FullWidthDigit", "\uFF17", kScript, true, {"seven<\uFF17>*"}},
        TokenizeCase{"Hyphenated", "well-known", kScript, true, {"well<well>*", "known<known>*"}},
        TokenizeCase{"CurlyQuotesAround", "\u201CHi\u201D", kScript, true, {"hi<Hi>*"}},
        TokenizeCase{"HeardWordOneToken", "Seven", 4, true, {"seven<Seven>*"}},
        TokenizeCase{"HeardNumberOneToken", "7", 4, true, {"seven<7>*"}},
        TokenizeCase{"HeardContractionNeverWhole", "don't", 4, true, {"do<don't>", "not<don't>"}},
        TokenizeCase{
            "HeardHyphenatedNeverWhole", "well-known", 2, true, {"well<well>", "known<known>"}},
        TokenizeCase{"HeardNumberNeverWhole", "21", 0, true, {"twenty<21>", "one<21>"}},
        TokenizeCase{"HeardPunctuation", "!!", 1, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tokenize, AppendsAfterExistingTokens) {
  std::vector<Token> tokens;
  tokenize("one", 0, true, tokens);
  // Whole depends on the tokens added by this call. Judging by the vector's size, 2 after this
  // line, would wrongly clear the flag.
  tokenize("two", 1, true, tokens);  // one token from this call: stays whole
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_TRUE(tokens[0].whole);
  EXPECT_TRUE(tokens[1].whole);
  EXPECT_EQ(tokens[1].word, 1u);
}

struct NumberCase {
  uint64_t n;
  std::string words;
};

class NumberWords : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberWords, SpellsOutWithoutAndOrHyphens) {
  // The first entry stands for earlier content; it must survive the call, and the joining loop
  // skips it by starting at 1.
  std::vector<std::string> words{"before"};
  number_words(GetParam().n, words);
  std::string joined;
  // The space goes in from the second number word on: "before", "twenty", "one" joins to "twenty
  // one".
  for (std::size_t i = 1; i < words.size(); ++i) joined += (i > 1 ? " " : "") + words[i];
  EXPECT_EQ(words.front(), "before");
  EXPECT_EQ(joined, GetParam().words);
}

// Zero groups are left out: 20000 ends after "thousand", and 100001 goes straight from "thousand"
// to "one". Only 0 itself gives "zero".
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberWords,
    testing::Values(
        NumberCase{0, "zero"}, NumberCase{5, "five"}, NumberCase{13, "thirteen"},
        NumberCase{19, "nineteen"}, NumberCase{20, "twenty"}, NumberCase{21, "twenty one"},
        NumberCase{40, "forty"}, NumberCase{99, "ninety nine"}, NumberCase{100, "one hundred"},
        NumberCase{101, "one hundred one"}, NumberCase{110, "one hundred ten"},
        NumberCase{999, "nine hundred ninety nine"}, NumberCase{1000, "one thousand"},
        NumberCase{1999, "one thousand nine hundred ninety nine"},
        NumberCase{20000, "twenty thousand"}, NumberCase{100001, "one hundred thousand one"},
        NumberCase{250000, "two hundred fifty thousand"},
        NumberCase{999999, "nine hundred ninety nine thousand nine hundred ninety nine"}));

}  // namespace
}  // namespace quorvel_core::transcript
