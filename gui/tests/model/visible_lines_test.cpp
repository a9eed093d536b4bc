#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using Ids = std::vector<std::string>;
using testing::StudioFixture;

struct VisibleLinesTest : StudioFixture {};

TEST_F(VisibleLinesTest, FiltersSearchAndArchive) {
  script.save();
  auto studio = open();
  struct Case {
    const char* name;
    std::map<std::string, std::string> filters;
    std::string query;
    bool show_archived;
    Ids expected;
  };
  const std::vector<Case> cases{
      {"everything but the archived line", {}, "", false, {"L1", "L2", "L3", "L4"}},
      {"archived lines listed", {}, "", true, {"L1", "L2", "L3", "L4", "A1"}},
      {"a search that asks for archived lines", {}, "is:archived", false, {"A1"}},
      {"one filter", {{"character", "Ava"}}, "", false, {"L1", "L3"}},
      {"two filters", {{"character", "Ava"}, {"chapter", "Two"}}, "", false, {"L3"}},
      {"filter and search", {{"chapter", "One"}}, "morning", false, {"L2"}},
      {"a negated term", {}, "-hello", false, {"L2", "L4"}},
      {"nothing matches", {}, "zebra", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    studio->filters = c.filters;
    studio->query = c.query;
    studio->prefs.show_archived = c.show_archived;
    studio->refresh_lines(false);
    EXPECT_EQ(shown(*studio), c.expected);
    // The selection is a visible line, or nothing when none is.
    if (c.expected.empty()) {
      EXPECT_EQ(studio->prefs.line, "");
    } else {
      EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), studio->prefs.line),
                c.expected.end());
    }
  }
}

TEST_F(VisibleLinesTest, ASearchThatHidesTheSelectionSelectsTheFirstRemainingLine) {
  script.save();
  auto studio = open();
  studio->select_visible_line(1);
  ASSERT_EQ(studio->prefs.line, "L2");
  studio->search_text = "hello";
  studio->search_changed();
  EXPECT_EQ(shown(*studio), (Ids{"L1", "L3"}));
  EXPECT_EQ(studio->prefs.line, "L1");
  EXPECT_EQ(studio->scroll_to, 0u);
}

TEST_F(VisibleLinesTest, APinnedLineStaysUntilAnotherIsSelected) {
  script.save();
  auto studio = open();
  studio->select_visible_line(1);  // L2, as a line just added would be
  studio->pinned = "L2";
  studio->filters["character"] = "Ava";
  studio->refresh_lines(false);
  EXPECT_EQ(shown(*studio), (Ids{"L1", "L2", "L3"}));
  EXPECT_EQ(studio->pinned, "L2");
  EXPECT_EQ(studio->prefs.line, "L2");

  studio->select_visible_line(2);  // L3
  EXPECT_EQ(studio->prefs.line, "L3");
  EXPECT_EQ(shown(*studio), (Ids{"L1", "L3"}));
  EXPECT_FALSE(studio->pinned);
  EXPECT_EQ(studio->scroll_to, 1u);  // the row moved up when the pinned line left

  // A pin is dropped by a search, by a line that is visible anyway and by a pin that is not the
  // selection.
  struct Case {
    const char* name;
    std::string pin;
    bool search;
    bool kept;
  };
  for (const Case& c :
       {Case{"search", "L2", true, false}, Case{"visible anyway", "L1", false, false},
        Case{"not the selection", "L4", false, false},
        Case{"the hidden selection", "L2", false, true}}) {
    SCOPED_TRACE(c.name);
    studio->prefs.line = c.pin == "L4" ? "L1" : c.pin;
    studio->pinned = c.pin;
    studio->refresh_lines(c.search);
    EXPECT_EQ(studio->pinned.has_value(), c.kept);
  }
}

TEST_F(VisibleLinesTest, TheLineBeingRecordedStaysVisibleAndSelected) {
  script.save();
  auto studio = open();
  studio->filters["character"] = "Ava";
  studio->recording = Recording{"L4", std::nullopt, {}};
  studio->refresh_lines(false);
  EXPECT_EQ(shown(*studio), (Ids{"L1", "L3", "L4"}));
  EXPECT_EQ(studio->prefs.line, "L4");

  // Not for a sound check, nor while both podcast hosts record.
  studio->test_recording = true;
  studio->refresh_lines(false);
  EXPECT_EQ(shown(*studio), (Ids{"L1", "L3"}));

  // Typing in the search box while recording changes nothing.
  studio->test_recording = false;
  studio->search_text = "morning";
  studio->search_changed();
  EXPECT_EQ(studio->query, "");
}

TEST_F(VisibleLinesTest, PodcastLinesBelongToTheCurrentEpisode) {
  auto first = script.project.create_episode("One", {"Ava", "Ben"}, "", "");
  auto second = script.project.create_episode("Two", {"Cleo", "Dan"}, "", "");
  ASSERT_TRUE(first && second);
  // The first host's track is listed after the second host's in the project.
  std::swap(script.project.lines[script.project.lines.size() - 2],
            script.project.lines[script.project.lines.size() - 1]);
  script.save();
  auto studio = open();
  EXPECT_EQ(shown(*studio), (Ids{"L1", "L2", "L3", "L4"}));  // no track line outside podcasts

  studio->prefs.mode = modes::Workspace::Podcast;
  studio->prefs.episode = first->id;
  studio->refresh_lines(false);
  EXPECT_EQ(shown(*studio), (Ids{first->tracks[0], first->tracks[1]}));

  // An episode that is gone gives way to the last one, first host first.
  studio->prefs.episode = "ep_999";
  studio->refresh_lines(false);
  EXPECT_EQ(studio->prefs.episode, second->id);
  EXPECT_EQ(shown(*studio), (Ids{second->tracks[0], second->tracks[1]}));
}

TEST_F(VisibleLinesTest, HeardMatchesStepAcrossLinesAndWrap) {
  script.save();
  auto studio = open();
  studio->take_view.zoom = 1.0;
  studio->search_text = "hello";
  studio->search_changed();
  ASSERT_EQ(shown(*studio), (Ids{"L1", "L3"}));
  ASSERT_EQ(studio->prefs.line, "L1");
  ASSERT_EQ(studio->take_view.total_samples, 4u * 48000);
  EXPECT_EQ(studio->take_view.matches.size(), 2u);
  EXPECT_EQ(studio->take_view.match, 0u);
  EXPECT_EQ(studio->take_view.playhead, 0u);

  struct Step {
    bool forward;
    std::string line;
    std::size_t match;
    uint64_t playhead;
  };
  const std::vector<Step> steps{
      {true, "L1", 1, 2 * 48000},   // the second "hello" of L1
      {true, "L3", 0, 1 * 48000},   // past the last match: the next line
      {true, "L1", 0, 0},           // after the last line: the first
      {false, "L3", 0, 1 * 48000},  // before the first: the previous line's last match
      {false, "L1", 1, 2 * 48000},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.line + " " + std::to_string(step.match));
    studio->step_match(step.forward);
    EXPECT_EQ(studio->prefs.line, step.line);
    EXPECT_EQ(studio->take_view.match, step.match);
    EXPECT_EQ(studio->take_view.playhead, step.playhead);
  }

  // Zoomed in, a match outside the shown part brings the view to it with an eighth ahead.
  studio->take_view.zoom = 4.0;  // 48000 frames shown
  studio->take_view.first_sample = 0;
  studio->step_match(false);  // back to L1's first "hello" at 0: in view
  EXPECT_EQ(studio->take_view.first_sample, 0u);
  studio->take_view.zoom = 4.0;
  studio->step_match(true);  // 96000, outside [0, 48000)
  EXPECT_EQ(studio->take_view.playhead, 96000u);
  EXPECT_EQ(studio->take_view.first_sample, 96000u - 6000u);
}

TEST_F(VisibleLinesTest, SelectionLoadsTheTakeOrSaysWhyNot) {
  script.save();
  auto studio = open();
  studio->select_visible_line(0);
  EXPECT_TRUE(studio->take_view.timeline);
  ASSERT_EQ(studio->take_view.pieces.size(), 1u);
  EXPECT_EQ(studio->take_view.pieces[0].end_sample, 4u * 48000);

  studio->select_visible_line(1);  // no take: nothing loaded, nothing said
  EXPECT_FALSE(studio->take_view.timeline);
  EXPECT_EQ(studio->status, "");

  studio->select_visible_line(9);  // past the end: nothing happens
  EXPECT_EQ(studio->prefs.line, "L2");

  std::filesystem::remove(script.root() / studio->store.project.lines[2].takes[0].file);
  studio->select_visible_line(2);
  EXPECT_FALSE(studio->take_view.timeline);
  EXPECT_TRUE(studio->status.starts_with("Audio unavailable · ")) << studio->status;
  EXPECT_FALSE(studio->status_hint);
}

TEST_F(VisibleLinesTest, TheTimeScaleFollowsTheLongestVisibleTake) {
  script.project.lines[0].takes[0].duration_ms = 4200;
  script.project.lines[2].takes[0].duration_ms = 7010;
  script.save();
  auto studio = open();
  EXPECT_EQ(studio->tracks.scale_ms, 8000u);
  EXPECT_EQ(studio->tracks.with_takes, 2u);

  auto cancel = studio->tracks.peaks_cancel;
  studio->filters["character"] = "Ben";
  studio->refresh_lines(false);
  EXPECT_EQ(studio->tracks.scale_ms, 5000u);
  EXPECT_EQ(studio->tracks.with_takes, 0u);
  EXPECT_TRUE(cancel->load());  // running peak jobs were told to stop

  // A search keeps the peaks drawn so far.
  cancel = studio->tracks.peaks_cancel;
  studio->search_text = "good";
  studio->search_changed();
  EXPECT_FALSE(cancel->load());
}

}  // namespace
}  // namespace quorvel_gui
