/*
 * Checks how recognised runs become words, and how a word is reduced to a key for comparing
 * spellings. Each collection test builds a FinalResult by hand, passes it through collect() and
 * inspects the words that come back. The parameterised suite holds one main word fixed and varies
 * only the competing alternatives, so a failing case points at a single matching rule.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "quorvel/speech/words.hpp"

namespace QuorvelSpeech {
namespace {

// Leaving out the confidence gives an empty optional, which is distinct from a confidence of zero.
TimedRun timed(std::string text, double start, double end, std::optional<double> confidence = {}) {
  return TimedRun{std::move(text), start, end, confidence};
}

std::vector<Word> collect(const FinalResult& result) {
  std::vector<Word> words;
  collect_words(result, words);
  return words;
}

TEST(CollectWords, KeepsTimedWordsTrimmedWithTheirConfidence) {
  FinalResult result;
  // Two of the four runs must vanish: one has an end but no start, and the other is blank once
  // trimmed.
  result.text = {timed("  hello\n", 0.5, 0.9, 0.75), TimedRun{"untimed", std::nullopt, 1.0, {}},
                 timed(" \t", 1.0, 1.2), timed("world", 1.0, 1.4)};
  const auto words = collect(result);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].text, "hello");
  EXPECT_DOUBLE_EQ(words[0].start, 0.5);
  EXPECT_DOUBLE_EQ(words[0].end, 0.9);
  // Comparing the optional with a plain number also fails if it is empty, and 0.75 has an exact
  // binary form.
  EXPECT_EQ(words[0].confidence, 0.75);
  EXPECT_EQ(words[1].text, "world");
  EXPECT_FALSE(words[1].confidence.has_value());
  EXPECT_TRUE(words[1].alternatives.empty());
}

TEST(CollectWords, DropsBadSpansAndNonFiniteConfidence) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  FinalResult result;
  // Only the last run overlaps the time from zero on with a finite, positive length. Its span -0.2
  // to 0.3 is cut to start at 0, while -0.5 to -0.1 ends too early to keep. A NaN confidence costs
  // the word its confidence, not its place.
  result.text = {timed("inverted", 1.0, 0.5), timed("empty", 1.0, 1.0),
                 timed("endless", 1.0, inf),  timed("nan", nan, 2.0),
                 timed("before", -0.5, -0.1), timed("early", -0.2, 0.3, nan)};
  const auto words = collect(result);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].text, "early");
  EXPECT_EQ(words[0].start, 0.0);  // held at the start of the file
  EXPECT_FALSE(words[0].confidence.has_value());
}

struct AlternativeCase {
  const char* name;
  // The outer list has one entry per alternative, and the inner list holds that alternative's
  // runs.
  std::vector<std::vector<TimedRun>> alternatives;
  std::vector<std::string> expected;
};

class Alternatives : public testing::TestWithParam<AlternativeCase> {};

TEST_P(Alternatives, AreMatchedByTimeAndSpelling) {
  FinalResult result;
  result.text = {timed("Read", 1.0, 1.5)};
  result.alternatives = GetParam().alternatives;
  const auto words = collect(result);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].alternatives, GetParam().expected);
}

const std::string k65(65, 'a');
const std::string k64(64, 'b');

// All cases compete with "Read" at 1.0 to 1.5. An edge 0.02 away still matches, while 0.03 at
// either end does not. Duplicates keep the first spelling, so "red" wins over "Red". Text of 64
// characters passes and 65 fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, Alternatives,
    testing::Values(
        AlternativeCase{
            "same_word_other_case", {{timed("read!", 1.0, 1.5)}, {timed("READ", 1.0, 1.5)}}, {}},
        AlternativeCase{
            "listed_once",
            {{timed("red", 1.01, 1.49)}, {timed(" red ", 1.0, 1.5)}, {timed("Red", 1.0, 1.5)}},
            {"red"}},
        AlternativeCase{
            "too_long_or_spaced",
            {{timed(k65, 1.0, 1.5)}, {timed("re ad", 1.0, 1.5)}, {timed(k64, 1.0, 1.5)}},
            {k64}},
        AlternativeCase{
            "exactly_tolerance_apart",
            {{timed("reed", 1.03, 1.5)}, {timed("rid", 1.0, 1.53)}, {timed("rod", 1.0, 1.52)}},
            {"rod"}},
        AlternativeCase{"punctuation_only", {{timed("--", 1.0, 1.5)}}, {}},
        AlternativeCase{"untimed", {{TimedRun{"reed", std::nullopt, std::nullopt, {}}}}, {}},
        AlternativeCase{"first_five_only",
                        {{timed("a1", 1.0, 1.5)},
                         {timed("a2", 1.0, 1.5)},
                         {timed("a3", 1.0, 1.5)},
                         {timed("a4", 1.0, 1.5)},
                         {timed("a5", 1.0, 1.5)},
                         {timed("a6", 1.0, 1.5)}},
                        {"a1", "a2", "a3", "a4", "a5"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The length and space limits on alternatives must not reach the main text.
TEST(CollectWords, MainTextMayBeLongAndHoldSpaces) {
  FinalResult result;
  result.text = {timed(k65, 0.0, 1.0), timed("New York", 1.0, 2.0)};
  const auto words = collect(result);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].text, k65);
  EXPECT_EQ(words[1].text, "New York");
}

TEST(ComparisonKey, LowersAndKeepsLettersAndNumbers) {
  EXPECT_EQ(comparison_key("Don't-Stop 2!"), "dontstop2");
  // Lowering has to work beyond ASCII, and text without letters or digits yields an empty key.
  EXPECT_EQ(comparison_key("ÉCOLE"), "école");
  EXPECT_EQ(comparison_key("?!"), "");
}

}  // namespace
}  // namespace QuorvelSpeech
