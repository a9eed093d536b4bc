/*
 * Checks how a recorded take's transcript is compared with the script, and when another line is
 * suggested as the one that was read. The helpers build texts from numbered words, so the share of
 * matching words follows from two counts, and they put the line under test first in the project,
 * where the tests look for it. The last two tests cover finding a line by id and the values a new
 * project starts with.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quorvel/core/rules.hpp"

namespace quorvel_core {
namespace {

using testing::line;
using testing::take;

std::vector<std::string> numbered_words(size_t count) {
  std::vector<std::string> out;
  for (size_t i = 1; i <= count; ++i) out.push_back("w" + std::to_string(i));
  return out;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

// The first `count` numbered words with the last `wrong` of them replaced.
std::string text_of(size_t count, size_t wrong = 0) {
  auto words = numbered_words(count);
  // Replaces from the end: text_of(5, 1) is "w1 w2 w3 w4 zz", which shares 4 of 5 words, or 80 %.
  // `wrong` must not exceed `count`, because the unsigned index would wrap below zero.
  for (size_t i = 0; i < wrong; ++i) words[count - 1 - i] = "zz";
  return joined(words);
}

struct Candidate {
  std::string id;
  std::string text;
  bool archived = false;
  bool track = false;
};

// The own line goes in at index 0 with t001 selected; check_read is given just a line id and
// depends on that selection.
Project reading(const std::string& own_text, const std::vector<std::string>& heard, bool partial,
                const std::vector<Candidate>& candidates) {
  Project project;
  project.name = "Reads";
  Line own = line("own", own_text);
  Take recorded = take("t001", "own");
  recorded.transcript = testing::heard(heard);
  recorded.transcript->partial = partial;
  own.takes = {recorded};
  own.select("t001");
  project.lines.push_back(own);
  for (const Candidate& c : candidates) {
    Line other = line(c.id, c.text);
    other.archived = c.archived;
    // The episode key is what turns a candidate into a track line.
    if (c.track) other.extra["podcast_episode"] = "ep_001";
    project.lines.push_back(other);
  }
  return project;
}

TEST(CheckTake, SuggestsAnotherLineOnlyWhenItClearlyFits) {
  const std::string poor = "nothing alike at all";
  struct Case {
    const char* name;
    std::string own;
    std::vector<std::string> heard;
    bool partial;
    std::vector<Candidate> candidates;
    std::optional<std::string> suggested;
  };
  // Heard words w1 to wN against text_of give whole percentages with the fraction dropped: 6 of 7
  // is 85 and passes the limit for a best match, 4 of 5 is 80 and does not. An own text with 5 of
  // 7 right scores 71, so a best of 85 leads by 14 and is refused, while 100 leads by 29. A
  // runner-up with 11 of 12 scores 91, one point too close; 9 of 10 scores 90 and leaves the
  // needed 10.
  const Case cases[] = {
      {"the line read", poor, numbered_words(5), false, {{"b", text_of(5)}}, "b"},
      {"own match of 75 or more",
       text_of(4, 1),
       numbered_words(4),
       false,
       {{"b", text_of(4)}},
       std::nullopt},
      {"partial transcript", poor, numbered_words(5), true, {{"b", text_of(5)}}, std::nullopt},
      {"two words heard", poor, numbered_words(2), false, {{"b", text_of(2)}}, std::nullopt},
      {"three words heard", poor, numbered_words(3), false, {{"b", text_of(3)}}, "b"},
      {"256 words heard", poor, numbered_words(256), false, {{"b", text_of(256)}}, "b"},
      {"257 words heard", poor, numbered_words(257), false, {{"b", text_of(257)}}, std::nullopt},
      {"tie for best",
       poor,
       numbered_words(5),
       false,
       {{"b", text_of(5)}, {"c", text_of(5)}},
       std::nullopt},
      {"archived skipped", poor, numbered_words(5), false, {{"b", text_of(5), true}}, std::nullopt},
      {"track line skipped",
       poor,
       numbered_words(5),
       false,
       {{"b", text_of(5), false, true}},
       std::nullopt},
      {"own id skipped", poor, numbered_words(5), false, {{"own", text_of(5)}}, std::nullopt},
      {"best below 85", poor, numbered_words(5), false, {{"b", text_of(5, 1)}}, std::nullopt},
      {"best of 85", poor, numbered_words(7), false, {{"b", text_of(7, 1)}}, "b"},
      {"not 25 above its own",
       text_of(7, 2),
       numbered_words(7),
       false,
       {{"b", text_of(7, 1)}},
       std::nullopt},
      {"25 above its own", text_of(7, 2), numbered_words(7), false, {{"b", text_of(7)}}, "b"},
      {"runner-up 9 behind",
       poor,
       numbered_words(12),
       false,
       {{"b", text_of(12)}, {"c", text_of(12, 1)}},
       std::nullopt},
      {"runner-up 10 behind",
       poor,
       numbered_words(10),
       false,
       {{"c", text_of(10, 1)}, {"b", text_of(10)}},
       "b"},
      // Word counts, not tokens, decide which lines are compared: 4 words against 5 heard
      // is within 80 %, 3 words is not, though both read as the heard words exactly.
      {"word count within 80 %",
       poor,
       {"i", "am", "here", "right", "now"},
       false,
       {{"b", "I'm here right now"}},
       "b"},
      {"word count outside 80 %",
       poor,
       {"i", "am", "twenty", "one", "now"},
       false,
       {{"b", "I'm 21 now"}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    const Project project = reading(c.own, c.heard, c.partial, c.candidates);
    const Line& own = project.lines[0];
    auto check = project.check_take(own, own.takes[0]);
    // A comparison must come back even where no suggestion is due, such as for a partial
    // transcript.
    ASSERT_TRUE(check) << c.name;
    EXPECT_EQ(check->suggested_line, c.suggested) << c.name;
    // The expected value is a plain comparison with the suggestion filled in, so a change to
    // another field of the result fails here too.
    EXPECT_EQ(*check,
              [&] {
                auto plain = transcript::compare(own.text, *own.takes[0].transcript);
                plain.suggested_line = c.suggested;
                return plain;
              }())
        << c.name << ": only the suggestion is added";
  }
}

TEST(CheckTake, NothingToCompare) {
  Project project = reading("w1 w2 w3", numbered_words(3), false, {});
  Line& own = project.lines[0];
  Take silent = take("t002", "own");
  EXPECT_EQ(project.check_take(own, silent), std::nullopt);
  // The take still has a matching transcript, so the episode key alone makes the result empty.
  own.extra["podcast_episode"] = "ep_001";
  EXPECT_EQ(project.check_take(own, own.takes[0]), std::nullopt);
}

TEST(CheckRead, UsesTheActiveTakeOfTheNamedLine) {
  Project project = reading("nothing alike at all", numbered_words(5), false, {{"b", text_of(5)}});
  auto check = project.check_read("own");
  ASSERT_TRUE(check);
  EXPECT_EQ(check->suggested_line, "b");
  // An unknown id and a line without takes both give an empty result, not an error.
  EXPECT_EQ(project.check_read("missing"), std::nullopt);
  EXPECT_EQ(project.check_read("b"), std::nullopt);
  // The take stays selected, so the trashed flag by itself must stop it from being used.
  project.lines[0].takes[0].trashed = true;
  EXPECT_EQ(project.check_read("own"), std::nullopt);
}

TEST(ProjectLookup, ExactIdOrUnknownLine) {
  Project project = Project::create("Lookup");
  // Set directly to hold a duplicate id, which lookup resolves to the first match. "b" must not
  // find "B", as case counts.
  project.lines = {line("a", "one"), line("a", "two"), line("B", "three")};
  auto found = project.line("a");
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)->text, "one");
  auto unknown = project.line("b");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "Unknown line b");
  auto editable = project.edit("B");
  ASSERT_TRUE(editable);
  (*editable)->text = "changed";
  EXPECT_EQ(project.lines[2].text, "changed");
  EXPECT_EQ(project.edit("").error().text(), "Unknown line ");
}

TEST(ProjectCreate, DefaultsAndCreationTime) {
  const Project project = Project::create("My Show");
  EXPECT_EQ(project.name, "My Show");
  EXPECT_EQ(project.schema_version, 1u);
  EXPECT_EQ(project.locale, "en-US");
  EXPECT_EQ(project.audio, (Format{48000, 1, 24}));
  EXPECT_TRUE(project.lines.empty());
  EXPECT_TRUE(project.episodes.empty());
  ASSERT_EQ(project.extra.size(), 1u);
  // The time differs between runs, so the test pins its type and length instead of its value.
  ASSERT_TRUE(project.extra.at("created_at").is_string());
  EXPECT_EQ(project.extra.at("created_at").get<std::string>().size(), 20u);
  EXPECT_TRUE(project.check());
  EXPECT_EQ(Project::create(" ").check().error().text(), "Empty project title");
}

}  // namespace
}  // namespace quorvel_core
