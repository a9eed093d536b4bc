// The podcast studio's commands, conversation and episode sheets, on an episode whose two host
// tracks have heard words.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/gui/model/commands.hpp"
#include "quorvel/gui/model/podcast.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using quorvel_core::episode::Turn;

// Gives every test a saved episode with two hosts and a studio that shows it. Both hosts say
// "world" but only the second says "morning", so a search can match both turns or just one.
// Commands count hosts from 0: Ana is 0 and Ben is 1.
struct PodcastTest : testing::StudioFixture {
  void SetUp() override {
    auto episode = script.project.create_episode("Pilot", {"Ana", "Ben"}, "Topics", "");
    ASSERT_TRUE(episode) << episode.error().joined();
    tracks = episode->tracks;
    for (std::size_t host = 0; host < 2; ++host) {
      auto line = script.project.edit(tracks[host]);
      ASSERT_TRUE(line);
      auto& take = quorvel_core::test_support::record(**line, host == 0 ? "t010" : "t001");
      take.duration_ms = host == 0 ? 4000 : 400;
      take.transcript =
          host == 0 ? testing::heard({"hello", "world"}) : testing::heard({"morning", "world"}, 2);
    }
    script.save();
    studio = open();
    // The turns in studio->podcast belong to the chosen episode, so the mode and episode are set
    // before refresh_lines() builds them.
    studio->prefs.mode = modes::Workspace::Podcast;
    studio->prefs.episode = episode->id;
    studio->refresh_lines(false);
  }

  Status run(std::string_view name, std::string_view argument = {}) {
    return podcast_command(*studio, name, argument);
  }
  // Runs the command for real and gives back its error text, or an empty string on success; the
  // table of cases below uses that to mark arguments that must be accepted.
  std::string error_of(std::string_view name, std::string_view argument = {}) {
    auto done = run(name, argument);
    return done ? std::string() : done.error().text();
  }
  // `count` one-word turns of alternating hosts, all matching.
  void many_turns(std::size_t count) {
    // Only the list of turns is replaced. The tracks keep their heard words, so a command on one
    // of these turns still finds its word.
    studio->podcast.turns.clear();
    for (std::size_t n = 0; n < count; ++n) {
      studio->podcast.turns.push_back(
          Turn{static_cast<uint32_t>(n % 2), n * 1000, n * 1000 + 500, 1, 1, "hello"});
    }
    // podcast.matches holds indices into the turns and does not follow them by itself, so the
    // search has to run again after the list changes.
    search_conversation(*studio);
  }

  std::array<std::string, 2> tracks;
  std::shared_ptr<Studio> studio;
};

TEST_F(PodcastTest, ArgumentsAreParsedStrictlyAndIndicesChecked) {
  struct Case {
    const char* name;
    const char* argument;
    const char* error;
  };
  // The cases run in order on one studio. A leading plus is dropped before the digits are read, so
  // "+" counts as empty, while a minus is just a wrong character. 18446744073709551615 is the
  // largest 64-bit value and passes; one more overflows. Two-part arguments are host:value, and
  // the host is checked before the draft: "2:0" fails on the host although no draft exists, and
  // "0:0" gets as far as the missing draft.
  const std::vector<Case> cases = {
      {"pod-page", "", "cannot parse integer from empty string"},
      {"pod-page", "+", "cannot parse integer from empty string"},
      {"pod-page", "-", "invalid digit found in string"},
      {"pod-page", "-1", "invalid digit found in string"},
      {"pod-page", "1 ", "invalid digit found in string"},
      {"pod-page", "18446744073709551616", "number too large to fit in target type"},
      {"pod-page", "18446744073709551615", ""},
      {"pod-page", "+2", ""},
      {"pod-turn", "2", podcast::kTranscriptChanged},
      {"pod-turn", "99999999999999999999", "number too large to fit in target type"},
      {"pod-solo", "2", kLineGone},
      {"pod-edit", "7", kLineGone},
      {"pod-takes", "x", "invalid digit found in string"},
      {"pod-input", "2:0", podcast::kNoSuchHost},
      {"pod-input", "0", podcast::kMissingHost},
      {"pod-input", "0:0", podcast::kOpenHostInputs},
      {"pod-channel", ":1", "cannot parse integer from empty string"},
      {"pod-channel", "1:1", podcast::kOpenHostInputs},
      {"pod-foo", "", podcast::kUnknownPodcastCommand},
      {"pod-marker", "", podcast::kStartRecordingFirst},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ":" + c.argument);
    EXPECT_EQ(error_of(c.name, c.argument), c.error);
  }
  // Left by "+2", the last accepted pod-page case. Two turns fill one page, so the command itself
  // does not limit the page number; refresh_lines() does.
  EXPECT_EQ(studio->podcast.page, 2u);
}

TEST_F(PodcastTest, TurnsFollowTheHostsWordsAndATurnSelectsItsWords) {
  const auto& turns = studio->podcast.turns;
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0].text, "hello world");
  EXPECT_EQ(turns[1].host, 1u);
  EXPECT_EQ(turns[1].text, "morning world");
  EXPECT_EQ(studio->podcast.matches, (std::vector<std::size_t>{0, 1}));

  // With a query, the turn selects the words that were heard to match.
  episode_search(*studio, "morning");
  EXPECT_EQ(studio->podcast.matches, (std::vector<std::size_t>{1}));
  ASSERT_TRUE(run("pod-turn", "1")) << error_of("pod-turn", "1");
  EXPECT_EQ(studio->prefs.line, tracks[1]);
  EXPECT_TRUE(studio->podcast.track_edit);
  // podcast.matches lists turn indices, while podcast.match is a position in that list: turn 1 is
  // the first entry of {1}, hence 0. The anchor is 0 as well because "morning" is the first word
  // of Ben's track.
  EXPECT_EQ(studio->podcast.match, 0u);
  EXPECT_EQ(studio->words.anchor, 0u);

  // A turn outside the matches clears the hit; a host's name matches its turns.
  ASSERT_TRUE(run("pod-turn", "0"));
  EXPECT_FALSE(studio->podcast.match);
  episode_search(*studio, "ana");
  EXPECT_EQ(studio->podcast.matches, (std::vector<std::size_t>{0}));

  // A turn of an older transcript, whose words are no longer there.
  studio->podcast.turns[0].last_word = 9;
  EXPECT_EQ(error_of("pod-turn", "0"), podcast::kTranscriptChanged);
  studio->podcast.turns[0].first_word = 0;
  EXPECT_EQ(error_of("pod-turn", "0"), podcast::kTranscriptChanged);
}

// Steps move podcast.match around the matches in a circle. With the two turns that hold "world",
// the first prev ends on the last position, 1; next wraps to 0; prev wraps back to 1; and
// search-finish moves on like next, to 0.
TEST_F(PodcastTest, SearchStepsWrapAroundTheMatches) {
  episode_search(*studio, "nothing-heard");
  ASSERT_TRUE(run("pod-step", "search-next"));
  EXPECT_FALSE(studio->podcast.match);

  episode_search(*studio, "world");
  ASSERT_TRUE(run("pod-step", "search-prev"));
  EXPECT_EQ(studio->podcast.match, 1u);
  ASSERT_TRUE(run("pod-step", "search-next"));
  EXPECT_EQ(studio->podcast.match, 0u);
  ASSERT_TRUE(run("pod-step", "search-prev"));
  EXPECT_EQ(studio->podcast.match, 1u);
  ASSERT_TRUE(run("pod-step", "search-finish"));
  EXPECT_EQ(studio->podcast.match, 0u);

  episode_search(*studio, "morning");
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(run("pod-step", "search-next"));
    EXPECT_EQ(studio->podcast.match, 0u);
  }

  // Closing the search field shows every turn again.
  ASSERT_TRUE(run("pod-search"));
  EXPECT_TRUE(episode_search_shown(*studio));
  studio->search_text = "morning";
  ASSERT_TRUE(run("pod-search", "close"));
  EXPECT_FALSE(episode_search_shown(*studio));
  EXPECT_EQ(studio->search_text, "");
  EXPECT_EQ(studio->podcast.turn_query, "");
  EXPECT_EQ(studio->podcast.matches.size(), 2u);
}

// Pages are numbered from 0, and an empty conversation still counts as one page. Of 80 turns, page
// 0 holds 0 to 35, page 1 holds 36 to 71 and page 2 the rest, so choosing turn 75 brings up page
// 75 / 36 = 2.
TEST_F(PodcastTest, PagesHold36TurnsAndARefreshKeepsThePageInRange) {
  EXPECT_EQ(podcast::page_count(36), 1u);
  EXPECT_EQ(podcast::page_count(37), 2u);
  EXPECT_EQ(podcast::page_count(0), 1u);
  many_turns(80);
  ASSERT_TRUE(run("pod-turn", "75"));
  EXPECT_EQ(studio->podcast.page, 2u);
  // Back to the episode's own two turns: the page comes down to the last one there is.
  studio->refresh_lines(false);
  EXPECT_EQ(studio->podcast.turns.size(), 2u);
  EXPECT_EQ(studio->podcast.page, 0u);
}

TEST_F(PodcastTest, TabsTracksAndEpisodes) {
  ASSERT_TRUE(run("pod-tab", "notes"));
  EXPECT_TRUE(studio->podcast.notes_tab);
  ASSERT_TRUE(run("pod-tab", "Notes"));
  EXPECT_FALSE(studio->podcast.notes_tab);

  // "pod-edit" on another track turns editing on; on the same one it turns it off.
  ASSERT_TRUE(run("pod-edit", "1"));
  EXPECT_EQ(studio->prefs.line, tracks[1]);
  EXPECT_TRUE(studio->podcast.track_edit);
  ASSERT_TRUE(run("pod-edit", "1"));
  EXPECT_FALSE(studio->podcast.track_edit);

  ASSERT_TRUE(run("pod-takes", "0"));
  EXPECT_EQ(studio->sheet, "Takes");
  EXPECT_EQ(studio->prefs.line, tracks[0]);

  EXPECT_EQ(error_of("pod-episode", "ep_missing"), "Choose an episode");
  // Set by hand, with the Takes sheet still open from the step above, so that choosing the episode
  // has both to undo.
  studio->podcast.track_edit = true;
  ASSERT_TRUE(run("pod-episode", studio->prefs.episode));
  EXPECT_EQ(studio->sheet, "");
  EXPECT_FALSE(studio->podcast.track_edit);
  EXPECT_EQ(studio->prefs.line, tracks[0]);

  // The label drops the "t" and the leading zeros, so t010 becomes 10 and t000 leaves no digits at
  // all.
  EXPECT_EQ(podcast::take_label("t010"), "Take 10");
  EXPECT_EQ(podcast::take_label("t000"), "Take ");
  EXPECT_EQ(podcast::active_take_ms(*studio, 1), 400u);
  EXPECT_FALSE(podcast::active_take_ms(*studio, 2));
}

TEST_F(PodcastTest, ChoosingAnInputGivesASharedInterfaceItsSecondChannel) {
  using quorvel_core::json::Value;
  studio->sheet_state.host_draft = HostDraft{{"Mic", ""}, {1, 1}};
  studio->podcast.input_devices = {
      Value{{"name", "Interface"}, {"direction", "input"}, {"channels", 2}},
      Value{{"name", "Mic"}, {"direction", "input"}, {"channels", 1}},
      Value{{"direction", "input"}, {"channels", 1}},
  };
  ASSERT_TRUE(run("pod-input", "0:0"));
  // Ana already uses channel 1 of the two-channel Interface, so Ben is given channel 2. When both
  // then move to the one-channel Mic there is no second channel, and he goes back to 1.
  ASSERT_TRUE(run("pod-input", "1:0"));
  EXPECT_EQ(studio->sheet_state.host_draft->devices[1], "Interface");
  EXPECT_EQ(studio->sheet_state.host_draft->channels[1], 2u);
  ASSERT_TRUE(run("pod-input", "0:1"));
  ASSERT_TRUE(run("pod-input", "1:1"));
  EXPECT_EQ(studio->sheet_state.host_draft->channels[1], 1u);
  // Device 3 is past the end of the three-entry list; device 2 is in it but has no name, which is
  // a different error.
  EXPECT_EQ(error_of("pod-input", "1:3"), podcast::kChooseDevice);
  EXPECT_EQ(error_of("pod-input", "1:2"), podcast::kUnknownDevice);
  ASSERT_TRUE(run("pod-channel", "1:+4"));
  EXPECT_EQ(studio->sheet_state.host_draft->channels[1], 4u);
}

TEST_F(PodcastTest, EpisodeSheetsProposeTheirValues) {
  ASSERT_TRUE(episode_sheet(*studio, "New Episode"));
  EXPECT_EQ(studio->sheet, "New Episode");
  // One episode exists, so the next is proposed as number 2, with the current hosts' names but an
  // empty outline instead of "Topics".
  EXPECT_EQ(studio->input_value("Episode"), "Episode 2");
  EXPECT_EQ(studio->input_value("Host 1"), "Ana");
  EXPECT_EQ(studio->input_value("Host 2"), "Ben");
  EXPECT_EQ(studio->sheet_state.outline->text, "");
  EXPECT_TRUE(studio->sheet_input("Episode")->focus);

  ASSERT_TRUE(episode_sheet(*studio, "Episode Notes"));
  EXPECT_EQ(studio->input_value("Episode"), "Pilot");
  EXPECT_EQ(studio->sheet_state.outline->text, "Topics");
  EXPECT_TRUE(studio->sheet_state.notes->focus);
  EXPECT_FALSE(studio->sheet_input("Episode")->focus);

  ASSERT_TRUE(episode_sheet(*studio, "Episodes"));
  EXPECT_EQ(studio->sheet, "Episodes");

  studio->sheet.clear();
  studio->prefs.episode = "ep_gone";
  EXPECT_EQ(episode_sheet(*studio, "Edit Episode").error().text(), "Choose an episode");
  EXPECT_EQ(studio->sheet, "");
  ASSERT_TRUE(episode_sheet(*studio, "New Episode"));
  EXPECT_EQ(studio->input_value("Host 1"), "Host 1");
  EXPECT_EQ(studio->input_value("Host 2"), "Host 2");
}

TEST_F(PodcastTest, MarkersGoIntoTheNotesAtTheRecordingsClock) {
  // A made-up recording: the marker's time comes from the first host's frame counter, so setting
  // the counter sets the clock. At 48000 frames a second one millisecond is 48 frames; 12345 * 48
  // frames give 12.345 s, and 61000 ms show as 01:01.000.
  studio->pod_capture = PodCapture{};
  auto& first = studio->pod_capture->hosts.first;
  first.meter = std::make_shared<quorvel_audio::device::Meter>();
  first.format.sample_rate = 48000;
  first.meter->frames.store(12345 * 48);
  ASSERT_TRUE(studio->handle_command("pod-marker")) << studio->status;
  auto notes = [&] { return (*studio->store.project.episode(studio->prefs.episode))->notes; };
  EXPECT_EQ(notes(), "00:12.345\t   Marker");
  EXPECT_TRUE(studio->podcast.notes_tab);
  first.meter->frames.store(61000 * 48);
  ASSERT_TRUE(studio->handle_command("pod-marker"));
  EXPECT_EQ(notes(), "00:12.345\t   Marker\n01:01.000\t   Marker");
  // Saved, not only shown.
  auto reopened = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(reopened);
  EXPECT_EQ((*reopened->project.episode(studio->prefs.episode))->notes, notes());
  studio->pod_capture.reset();
}

}  // namespace
}  // namespace quorvel_gui
