/*
 * Checks which spans of heard words a search marks. Queries go through `Search::parse`, where a
 * term may match inside a word, or through `Search::phrase`, where whole words must match. Both
 * tables turn plain words into a transcript and compare the complete list of ranges, while the
 * last test asks for the first range only.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvel/core/search.hpp"

namespace quorvel_core::search {

// Shown by the test messages.
void PrintTo(const HeardRange& range, std::ostream* out) {
  *out << "(" << range.first << ", " << range.last << ")";
}

namespace {

// One row of either table. Ranges hold word indices from zero with both ends included, so {0, 2}
// covers three words.
struct HeardCase {
  std::string query;
  std::vector<std::string> words;
  std::vector<HeardRange> ranges;
};

// A quoted term may start and end inside words: "lo wo" lies across "hello world" and marks {0,
// 1}. Unquoted, the same letters are two terms that mark one word each. Negated terms, filters and
// terms for other fields mark nothing.
TEST(SearchHeard, RangesOfQueries) {
  const std::vector<HeardCase> cases = {
      {"\"lo wo\"", {"Hello", "World"}, {{0, 1}}},
      {"lo wo", {"Hello", "World"}, {{0, 0}, {1, 1}}},
      {"an", {"banana"}, {{0, 0}}},
      {"heard:FOX", {"the", "fox", "jumps"}, {{1, 1}}},
      {"transcript:fox", {"the", "fox", "jumps"}, {{1, 1}}},
      {"fox", {"foxes"}, {{0, 0}}},
      {"text:fox", {"the", "fox"}, {}},
      {"-fox", {"the", "fox"}, {}},
      {"is:fox", {"the", "fox"}, {}},
      {"", {"the", "fox"}, {}},
      {"\"\" \"", {"the", "fox"}, {}},
      {"fox", {}, {}},
      {"cafe", {"Café", "au", "lait"}, {{0, 0}}},
      {"\"rock n roll\"", {"rock-n-roll", "tonight"}, {{0, 0}}},
      {"\"dont stop\"", {"don't", "stop"}, {{0, 1}}},
      // The dash has no compact form, so the compact text joins its neighbours.
      {"\"hello world\"", {"hello", "\u2014", "world"}, {{0, 2}}},
      // Ranges of several terms come sorted and without repeats.
      {"hat \"e h\" the", {"the", "hat", "sat"}, {{0, 0}, {0, 1}, {1, 1}}},
      {"sat fox sat", {"sat", "fox"}, {{0, 0}, {1, 1}}},
      {"\"the hat sat\"", {"the", "hat", "sat", "the", "hat", "sat"}, {{0, 2}, {3, 5}}},
  };
  for (const auto& test : cases) {
    const auto words = testing::heard(test.words);
    EXPECT_EQ(Search::parse(test.query).heard_ranges(words), test.ranges) << test.query;
  }
}

// The phrase has to cover whole words from start to end. "rock" finds nothing in "rock-n-roll",
// though "rock n roll" does, because the hyphenated word counts as one.
TEST(SearchHeard, RangesOfPhrases) {
  const std::vector<HeardCase> cases = {
      {"fox", {"foxes"}, {}},
      {"fox", {"the", "fox"}, {{1, 1}}},
      {"fox", {"fox", "foxes", "Fox."}, {{0, 0}, {2, 2}}},
      {"blue sky", {"Blue", "sky"}, {{0, 1}}},
      {"blue sky", {"Blue", "skyline"}, {}},
      {"  Hello, World!  ", {"hello", "world", "again"}, {{0, 1}}},
      {"  Hello, World!  ", {"othello", "worlds"}, {}},
      {"rock", {"rock-n-roll"}, {}},
      {"n roll", {"rock-n-roll"}, {}},
      {"rock n roll", {"rock-n-roll", "now"}, {{0, 0}}},
      {"hello world", {"hello", "\u2014", "world"}, {{0, 2}}},
      {"is:recorded", {"is", "recorded"}, {{0, 1}}},
      {"!!!", {"!!!"}, {}},
      {"   ", {"fox"}, {}},
  };
  for (const auto& test : cases) {
    const auto words = testing::heard(test.words);
    EXPECT_EQ(Search::phrase(test.query).heard_ranges(words), test.ranges) << test.query;
  }
}

TEST(SearchHeard, FirstRangeOfAWordRun) {
  const auto transcript = testing::heard({"the", "fox", "and", "the", "hen"});
  // The first range goes by place in the transcript and not by term order: "the" at 0 comes before
  // "hen" at 4.
  EXPECT_EQ(Search::parse("hen the").heard_range(transcript), (HeardRange{0, 0}));
  EXPECT_EQ(Search::parse("goose").heard_range(transcript), std::nullopt);
  const std::span<const transcript::Word> tail(transcript.words.begin() + 2,
                                               transcript.words.end());
  // Indices count from the start of the span, so "hen", word 4 of the transcript, is word 2 of the
  // tail.
  EXPECT_EQ(Search::parse("hen").heard_range(tail), (HeardRange{2, 2}));
}

}  // namespace
}  // namespace quorvel_core::search
