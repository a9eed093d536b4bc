/*
 * Draws the main window in the podcast workspace and checks the episode header, host rows,
 * conversation pages and file drops. SetUp builds an episode with one recorded take for each host,
 * and view() redraws the whole window from the studio's current state. Most tests change that
 * state directly, draw again and read the frame by element id or text. The drop test goes one step
 * further: it turns a point in the frame into a drop zone and passes that to the listener that
 * imports files.
 */
#include "quorvel/gui/views/podcast.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "headless.hpp"
#include "quorvel/gui/model/listeners.hpp"
#include "quorvel/gui/model/podcast.hpp"
#include "quorvel/gui/views/listeners.hpp"
#include "quorvel/gui/views/main_window.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using quorvel_core::episode::Turn;

// A studio opened on the episode "Pilot", where tracks[0] is the line that holds Ana's takes and
// tracks[1] the one that holds Ben's.
struct PodcastScreenTest : StudioFixture {
  Headless ui{{1200, 900}};
  std::shared_ptr<Studio> studio;
  std::array<std::string, 2> tracks;

  void SetUp() override {
    auto episode = script.project.create_episode("Pilot", {"Ana", "Ben"}, "  Intro\n", "");
    ASSERT_TRUE(episode);
    tracks = episode->tracks;
    const double peaks[] = {0.5, 1.0};
    for (std::size_t host = 0; host < 2; ++host) {
      auto line = script.project.edit(tracks[host]);
      ASSERT_TRUE(line);
      // The take numbers lose their leading zeros on screen: t010 reads "Take 10" and t002 "Take
      // 2".
      auto& take = quorvel_core::test_support::record(**line, host == 0 ? "t010" : "t002");
      take.duration_ms = host == 0 ? 4000 : 400;
      // Turns a linear peak into decibels: 0.5 gives 20 * log10(0.5), about -6.02 and shown as
      // "-6.0 dBFS", while 1.0 gives exactly 0, shown as "0.0 dBFS".
      take.peak_dbfs = 20.0 * std::log10(peaks[host]);
      take.transcript = heard({host == 0 ? "hello" : "again"}, host);
    }
    script.save();
    studio = open();
    // Mode and episode are set on the opened studio, so the lines are refreshed afterwards to
    // match them.
    studio->prefs.mode = modes::Workspace::Podcast;
    studio->prefs.episode = episode->id;
    studio->refresh_lines(false);
  }
  Headless::View view() {
    return [this](view::Frame& frame) { view::render_main_window(*studio, ui.fonts(), frame); };
  }
};

TEST_F(PodcastScreenTest, WithoutAnEpisodeItOffersOne) {
  studio->prefs.episode = "ep_gone";
  studio->store.project.episodes.clear();
  const auto frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Record a conversation"));
  EXPECT_TRUE(frame.shows("Name two hosts, assign their microphones and prepare an outline."));
  EXPECT_EQ(ui.click(view(), "New Episode"), std::vector<std::string>{"New Episode"});
  EXPECT_NE(frame.find("Session"), nullptr);
}

TEST_F(PodcastScreenTest, HeaderHostRowsAndNotes) {
  auto frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Pilot"));
  EXPECT_TRUE(frame.shows("Ana"));
  EXPECT_TRUE(frame.shows("Ch 1  ·  Default input"));
  EXPECT_EQ(frame.texts_in("pod-takes:0"), std::vector<std::string>{"Take 10"});
  EXPECT_EQ(frame.texts_in("pod-takes:1"), std::vector<std::string>{"Take 2"});
  EXPECT_TRUE(frame.shows("-6.0 dBFS"));
  EXPECT_TRUE(frame.shows("0.0 dBFS"));
  EXPECT_EQ(frame.texts_in("record"), std::vector<std::string>{"Record Both"});
  EXPECT_EQ(frame.texts_in("play"), std::vector<std::string>{"Play Both"});
  EXPECT_TRUE(frame.shows("Intro"));
  EXPECT_NE(frame.find("host-track:1"), nullptr);
  for (const char* id : {"Episodes", "Edit Episode", "Host Inputs", "pod-import", "pod-solo:0",
                         "pod-edit:1", "pod-tab:notes", "Episode Notes", "pod-search"}) {
    // The commands are only collected, not run, so every click meets the same screen.
    EXPECT_EQ(ui.click(view(), id), std::vector<std::string>{id});
  }

  studio->podcast.notes_tab = true;
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Use Add Marker to note a moment in the recording."));

  // While a save runs the header shows how far it is.
  studio->podcast.save.emplace();
  // The progress lives in an object of its own behind a shared pointer, which has to exist before
  // anything can report to it.
  studio->podcast.save->shared = std::make_shared<podcast::SaveShared>();
  studio->podcast.save->shared->progress.report(42);
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Saving both tracks…   42%"));
  EXPECT_FALSE(frame.shows("Record Both"));
  studio->podcast.save.reset();
}

TEST_F(PodcastScreenTest, TheConversationIsPagedBy36) {
  auto frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("hello"));
  EXPECT_TRUE(frame.shows("again"));
  EXPECT_TRUE(frame.shows("1 of 1"));
  EXPECT_EQ(ui.click(view(), "pod-turn:1"), std::vector<std::string>{"pod-turn:1"});

  studio->podcast.turns.clear();
  // One turn more than a page holds: turns 0 to 35 fill the first page and turn 36 is alone on the
  // second.
  for (uint64_t n = 0; n < 37; ++n) {
    studio->podcast.turns.push_back(Turn{0, n * 1000, n * 1000 + 500, 1, 1, "turn"});
  }
  // The turns were replaced behind the search's back, so it must run again before the pages and
  // their count follow. The same holds after each change of the query or the turns below.
  search_conversation(*studio);
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("1 of 2"));
  EXPECT_NE(frame.find("pod-page:1"), nullptr);
  // Pages count from 0 but are shown from 1, so page 1 reads "2 of 2". Turn ids run on across
  // pages.
  studio->podcast.page = 1;
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("2 of 2"));
  EXPECT_NE(frame.find("pod-turn:36"), nullptr);
  EXPECT_EQ(frame.find("pod-turn:35"), nullptr);
  EXPECT_NE(frame.find("pod-page:0"), nullptr);
  EXPECT_EQ(frame.find("pod-page:2"), nullptr);

  // The largest page a command can name shows nothing and no page after it.
  studio->podcast.page = UINT64_MAX;
  frame = ui.frame(view());
  // Adding 1 to this page would wrap to 0, so the label stays at the largest value instead of
  // reading "0 of 2". A wrapped next page would likewise appear as "pod-page:0", which is why that
  // id must be absent.
  EXPECT_TRUE(frame.shows("18446744073709551615 of 2"));
  EXPECT_EQ(frame.find("pod-turn:0"), nullptr);
  EXPECT_EQ(frame.find("pod-page:0"), nullptr);
  EXPECT_NE(frame.find("pod-page:18446744073709551614"), nullptr);

  studio->podcast.turn_query = "nothing";
  search_conversation(*studio);
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("No matching words or hosts"));
  // The query is still set here, yet an empty conversation gets its own message rather than the
  // one for a search without matches.
  studio->podcast.turns.clear();
  search_conversation(*studio);
  frame = ui.frame(view());
  EXPECT_TRUE(frame.shows("Both hosts’ words will appear here in time order."));
}

TEST_F(PodcastScreenTest, AFileDroppedOnAHostTrackBecomesItsTake) {
  ui.frame(view());
  const auto frame = ui.frame(view());
  const view::Element* track = frame.find("host-track:1");
  ASSERT_NE(track, nullptr);
  const ImVec2 at{(track->min.x + track->max.x) / 2, (track->min.y + track->max.y) / 2};
  const auto zone = view::drop_zone_at(*studio, frame, at);
  EXPECT_EQ(zone.zone, listeners::Zone::HostTrack);
  EXPECT_EQ(zone.line, tracks[1]);

  // Looks the line up anew on each call, so no reference into the project is held across an import
  // that may change it.
  const auto takes = [&] { return (*studio->store.project.line(tracks[1]))->takes.size(); };
  const std::size_t before = takes();
  const fs::path wav = support_folder.path() / "ben.wav";
  write_file(wav, silent_wav(48000));
  listeners::drop_files(*studio, zone, {wav}, false, at.x);
  EXPECT_EQ(takes(), before + 1) << studio->status;
  // A host track takes audio only: a script dropped there is not imported as one.
  const fs::path csv = support_folder.path() / "script.csv";
  write_file(csv, "id,text\nN1,One.\n");
  listeners::drop_files(*studio, zone, {csv}, false, at.x);
  EXPECT_NE(studio->sheet, "Import Script");
  EXPECT_EQ(takes(), before + 1);
}

}  // namespace
}  // namespace quorvel_gui::testing
