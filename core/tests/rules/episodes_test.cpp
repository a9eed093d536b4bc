/*
 * Exercises how a project creates, updates and looks up episodes, and how the words heard in two
 * hosts' takes are merged into turns of a conversation. `add` creates the episode that most tests
 * start from. `conversation` builds on it by giving the track lines takes with transcripts, and
 * `turns_of` reads the merged turns back. Creating an episode also appends one track line per
 * host, so in a project that had no lines, `lines[0]` and `lines[1]` belong to host 0 and host 1.
 * Each test builds its own project, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "fixtures.hpp"
#include "quorvel/core/episodes.hpp"
#include "quorvel/core/rules.hpp"

namespace quorvel_core {
namespace {

using episode::Episode;
using episode::Turn;
using testing::line;

Result<Episode> add(Project& project, std::string title = "Talk") {
  return project.create_episode(std::move(title), {"Ann", "Bo"}, "outline", "notes");
}

TEST(CreateEpisode, FirstEpisodeAndItsTrackLines) {
  Project project = Project::create("Show");
  // A line already present shows that the track lines are appended after it, which is why the loop
  // below reads them at index 1 and 2.
  project.lines = {line("intro", "Hello")};
  auto made = add(project);
  // GoogleTest evaluates the streamed message only when the assertion fails, so `error()` is not
  // called on a successful result.
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_EQ(
      *made,
      (Episode{"ep_001", "Talk", {"Ann", "Bo"}, {"ep_001_a", "ep_001_b"}, "outline", "notes"}));
  ASSERT_EQ(project.episodes.size(), 1u);
  EXPECT_EQ(project.episodes[0], *made);
  ASSERT_EQ(project.lines.size(), 3u);
  for (size_t host = 0; host < 2; ++host) {
    // Whole lines are compared, so a new track line may differ from a default one only in its ID,
    // text, character and episode mark.
    Line expected = line(made->tracks[host], "Talk");
    expected.character = made->hosts[host];
    expected.extra["podcast_episode"] = "ep_001";
    EXPECT_EQ(project.lines[1 + host], expected) << host;
  }
  EXPECT_TRUE(project.check()) << project.check().error().text();
}

TEST(CreateEpisode, SkipsIdsThatClashInAnyLetterCase) {
  struct Case {
    const char* name;
    std::function<void(Project&)> setup;
    const char* id;
  };
  // An episode number is skipped when its episode ID clashes with another episode, or when either
  // track ID clashes with a line's ID or file stem. A line with the bare ID `ep_001` blocks
  // nothing, because line IDs are held against the track IDs and not against the episode ID.
  const Case cases[] = {
      {"line id", [](Project& p) { p.lines.push_back(line("EP_001_A", "x")); }, "ep_002"},
      {"file stem",
       [](Project& p) {
         Line stemmed = line("other", "x");
         stemmed.file_stem = "ep_001_b";
         p.lines.push_back(stemmed);
       },
       "ep_002"},
      {"episode id",
       [](Project& p) {
         p.episodes.push_back({"EP_001", "Old", {"A", "B"}, {"old_a", "old_b"}, "", ""});
       },
       "ep_002"},
      {"line id beside its own file stem",
       [](Project& p) {
         // The line's own ID still blocks `ep_001_b`, even though its files are named after the
         // stem `closing`.
         Line stemmed = line("ep_001_b", "x");
         stemmed.file_stem = "closing";
         p.lines.push_back(stemmed);
       },
       "ep_002"},
      {"upper-case file stem",
       [](Project& p) {
         Line stemmed = line("other", "x");
         stemmed.file_stem = "Ep_001_B";
         p.lines.push_back(stemmed);
       },
       "ep_002"},
      {"unrelated names", [](Project& p) { p.lines.push_back(line("ep_001", "x")); }, "ep_001"},
      {"freed number reused",
       [](Project& p) {
         // With only `ep_002` taken, the lowest free number wins, so the result is `ep_001` and
         // not `ep_003`. Take numbers work differently and continue past the highest.
         p.episodes.push_back({"ep_002", "Kept", {"A", "B"}, {"k_a", "k_b"}, "", ""});
       },
       "ep_001"},
  };
  for (const Case& c : cases) {
    Project project = Project::create("Show");
    c.setup(project);
    auto made = add(project);
    ASSERT_TRUE(made) << c.name;
    EXPECT_EQ(made->id, c.id) << c.name;
  }
}

TEST(CreateEpisode, AfterEp999ComesEp1000) {
  Project project = Project::create("Show");
  for (int i = 1; i <= 999; ++i) {
    // Pads the number to three digits, as the real IDs are: 7 gives `ep_007` and 42 gives
    // `ep_042`. Without the padding the IDs would not occupy the numbers under test.
    const std::string id = i < 10    ? "ep_00" + std::to_string(i)
                           : i < 100 ? "ep_0" + std::to_string(i)
                                     : "ep_" + std::to_string(i);
    // These episodes get no track lines, so the episode IDs alone have to block the numbers.
    project.episodes.push_back({id, "T", {"A", "B"}, {id + "_a", id + "_b"}, "", ""});
  }
  auto last = add(project);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->id, "ep_1000");
  EXPECT_EQ(last->tracks, (std::array<std::string, 2>{"ep_1000_a", "ep_1000_b"}));
}

TEST(CreateEpisode, RefusesABadEpisodeAndAddsNothing) {
  // Fields are the title, host 0 and host 1. Names made only of whitespace, such as a tab, count
  // as missing.
  const std::pair<std::array<std::string, 3>, const char*> cases[] = {
      {{"   ", "Ann", "Bo"}, "Give the episode a title"},
      {{"Talk", "Ann", ""}, "Name both hosts"},
      {{"Talk", "\t", "Bo"}, "Name both hosts"},
  };
  for (const auto& [fields, message] : cases) {
    Project project = Project::create("Show");
    // Comparing with a full copy also catches a partial change, such as a track line added before
    // the refusal.
    const Project before = project;
    auto made = project.create_episode(fields[0], {fields[1], fields[2]}, "", "");
    ASSERT_FALSE(made) << message;
    EXPECT_EQ(made.error().text(), message);
    EXPECT_EQ(project, before);
  }
}

TEST(UpdateEpisode, RenamesTrackLinesAndKeepsTracksFixed) {
  Project project = Project::create("Show");
  Episode made = *add(project);
  Line& host_a = project.lines[0];
  // A recorded take is put on the first track so the update can be seen to rewrite text and
  // character while leaving the take and the status alone.
  host_a.takes = {testing::take("t001", "ep_001_a")};
  host_a.select("t001");

  Episode changed = made;
  changed.title = "New title";
  changed.hosts = {"Cy", "Di"};
  changed.notes = "more";
  ASSERT_TRUE(project.update_episode(changed));
  EXPECT_EQ(project.episodes[0], changed);
  EXPECT_EQ(project.lines[0].text, "New title");
  EXPECT_EQ(project.lines[0].character, "Cy");
  EXPECT_EQ(project.lines[0].status, "recorded");
  EXPECT_EQ(project.lines[0].takes.size(), 1u);
  EXPECT_EQ(project.lines[1].text, "New title");
  EXPECT_EQ(project.lines[1].character, "Di");

  Episode swapped = changed;
  // Both IDs are still the episode's own after the swap, so the refusal shows that tracks are
  // compared by position and not as a set.
  std::swap(swapped.tracks[0], swapped.tracks[1]);
  EXPECT_EQ(project.update_episode(swapped).error().text(), "Episode track IDs are permanent");

  Episode unknown = changed;
  unknown.id = "ep_404";
  EXPECT_EQ(project.update_episode(unknown).error().text(), "Choose an episode");

  Episode untitled = changed;
  untitled.title = "";
  EXPECT_EQ(project.update_episode(untitled).error().text(), "Give the episode a title");

  // `changed` equals the stored episode by now, yet the update still fails: both track lines must
  // exist whether or not there is anything to rewrite.
  project.lines.erase(project.lines.begin() + 1);
  EXPECT_EQ(project.update_episode(changed).error().text(), "Unknown line ep_001_b");
}

// Lookup is case-sensitive, while the clash test for new IDs ignores case.
TEST(EpisodeLookup, ExactIdOrChooseAnEpisode) {
  Project project = Project::create("Show");
  add(project);
  ASSERT_TRUE(project.episode("ep_001"));
  EXPECT_EQ((*project.episode("ep_001"))->title, "Talk");
  EXPECT_EQ(project.episode("EP_001").error().text(), "Choose an episode");
}

// A project with one episode whose hosts' active takes heard the given words, as
// (start, end, text) in samples at `rate`.
struct Heard {
  uint64_t start;
  uint64_t end;
  std::string text;
};

// At the default rate of 1000 one sample lasts one millisecond, so the sample positions in the
// tests can be read directly as the milliseconds expected in the turns.
Project conversation(const std::vector<Heard>& host_a, const std::vector<Heard>& host_b,
                     uint32_t rate = 1000) {
  Project project = Project::create("Show");
  add(project);
  const std::vector<Heard>* words[] = {&host_a, &host_b};
  for (size_t host = 0; host < 2; ++host) {
    // A host without words gets no take at all, rather than a take with an empty transcript.
    if (words[host]->empty()) continue;
    Take recorded = testing::take("t001", project.lines[host].id);
    recorded.format.sample_rate = rate;
    recorded.transcript.emplace();
    for (const Heard& w : *words[host]) {
      recorded.transcript->words.push_back({std::nullopt, w.text, w.start, w.end});
    }
    project.lines[host].takes = {recorded};
    // Only the active take is read for turns, so without this call the words would be ignored.
    project.lines[host].select("t001");
  }
  return project;
}

// On failure this records a test failure and returns an empty list, so the caller's comparison can
// still run without reading a missing value.
std::vector<Turn> turns_of(const Project& project) {
  auto turns = project.episodes[0].transcript(project);
  EXPECT_TRUE(turns) << turns.error().text();
  return turns ? *turns : std::vector<Turn>{};
}

TEST(EpisodeTranscript, JoinsAndSplitsTurns) {
  const std::string long_text(249, 'x');
  struct Case {
    const char* name;
    std::vector<Heard> a;
    std::vector<Heard> b;
    std::vector<Turn> turns;
  };
  // Turn values are host, start and end in milliseconds, first and last word, then text. Words are
  // numbered from 1 per host, so `a2` is word 2 of host 0 although `b1` was spoken before it. The
  // pause runs from the turn's end to the next start: 1300 - 100 = 1200 joins, 1301 - 100 = 1201
  // splits. Length is tested before a word is added, so 249 bytes still grow to 251 with " y",
  // while 250 bytes start a new turn.
  const Case cases[] = {
      {"no transcripts", {}, {}, {}},
      {"pause of 1200 ms joins",
       {{0, 100, "one"}, {1300, 1400, "two"}},
       {},
       {{0, 0, 1400, 1, 2, "one two"}}},
      {"pause of 1201 ms splits",
       {{0, 100, "one"}, {1301, 1400, "two"}},
       {},
       {{0, 0, 100, 1, 1, "one"}, {0, 1301, 1400, 2, 2, "two"}}},
      {"the other host in between",
       {{0, 100, "a1"}, {400, 500, "a2"}},
       {{200, 300, "b1"}},
       {{0, 0, 100, 1, 1, "a1"}, {1, 200, 300, 1, 1, "b1"}, {0, 400, 500, 2, 2, "a2"}}},
      {"equal starts: host 0 first",
       {{50, 60, "a"}},
       {{50, 70, "b"}},
       {{0, 50, 60, 1, 1, "a"}, {1, 50, 70, 1, 1, "b"}}},
      {"249 bytes still take a word",
       {{0, 10, long_text}, {20, 30, "y"}},
       {},
       {{0, 0, 30, 1, 2, long_text + " y"}}},
      {"250 bytes do not",
       {{0, 10, long_text + "x"}, {20, 30, "y"}},
       {},
       {{0, 0, 10, 1, 1, long_text + "x"}, {0, 20, 30, 2, 2, "y"}}},
      {"end follows the last word even when earlier",
       {{0, 900, "long"}, {100, 200, "short"}},
       {},
       {{0, 0, 200, 1, 2, "long short"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(turns_of(conversation(c.a, c.b)), c.turns) << c.name;
  }
}

TEST(EpisodeTranscript, SampleRatesAndHostileValues) {
  // 24000 samples at 48000 Hz are 500 ms. In the next check, samples 1 and 2 at 44100 Hz both come
  // to 0 ms, and the word is still kept.
  EXPECT_EQ(turns_of(conversation({{24000, 48000, "w"}}, {}, 48000)),
            (std::vector<Turn>{{0, 500, 1000, 1, 1, "w"}}));
  EXPECT_EQ(turns_of(conversation({{1, 2, "w"}}, {}, 44100)),
            (std::vector<Turn>{{0, 0, 0, 1, 1, "w"}}));
  // A product past 64 bits saturates; a pause measured from the top joins.
  const uint64_t most = std::numeric_limits<uint64_t>::max();
  // Both words end up at the largest value, so the pause is 0. Adding 1200 to the turn's end
  // instead would wrap round to 1199 and split them.
  EXPECT_EQ(turns_of(conversation({{most - 1, most, "a"}, {most, most, "b"}}, {}, 1)),
            (std::vector<Turn>{{0, most, most, 1, 2, "a b"}}));
  // A rate of 0 cannot place words; that host says nothing rather than dividing by zero.
  EXPECT_EQ(turns_of(conversation({{0, 10, "a"}}, {{0, 10, "b"}}, 0)), std::vector<Turn>{});
}

TEST(EpisodeTranscript, MissingTrackLineOrInactiveTake) {
  Project project = conversation({{0, 10, "a"}}, {{0, 10, "b"}});
  // A trashed take silences its host without an error, whereas the missing track line below makes
  // the whole transcript fail.
  project.lines[1].takes[0].trashed = true;
  EXPECT_EQ(turns_of(project), (std::vector<Turn>{{0, 0, 10, 1, 1, "a"}}));
  project.lines.erase(project.lines.begin() + 1);
  auto turns = project.episodes[0].transcript(project);
  ASSERT_FALSE(turns);
  EXPECT_EQ(turns.error().text(), "Unknown line ep_001_b");
}

TEST(TurnJson, KeysInOrder) {
  // The written string is compared, so the order of the keys counts as well as their values.
  const json::Value list = episode::to_json(std::vector<Turn>{{1, 5, 9, 2, 3, "hi there"}});
  EXPECT_EQ(
      json::write(list),
      R"([{"host":1,"start_ms":5,"end_ms":9,"first_word":2,"last_word":3,"text":"hi there"}])");
}

}  // namespace
}  // namespace quorvel_core
