#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/tracks.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

struct TrackPeaksTest : StudioFixture {
  std::shared_ptr<Studio> studio;
  void SetUp() override {
    script.save();
    studio = open();
  }
  std::size_t index_of(const std::string& id) {
    const auto& lines = studio->store.project.lines;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].id == id) return i;
    return lines.size();
  }
};

TEST_F(TrackPeaksTest, TakesThatShareAnIdKeepTheirOwnPeaksAndAskOnce) {
  // L1 and L3 both hold a take t001, in different files.
  EXPECT_EQ(studio->track_peaks(index_of("L1")), nullptr);
  EXPECT_EQ(studio->track_peaks(index_of("L1")), nullptr);  // pending: no second job
  EXPECT_EQ(studio->track_peaks(index_of("L3")), nullptr);
  EXPECT_EQ(machine.executor.background_count(), 2u);
  EXPECT_EQ(studio->tracks.peaks.size(), 2u);
  machine.executor.run_all();
  const auto first = studio->track_peaks(index_of("L1"));
  const auto third = studio->track_peaks(index_of("L3"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_NE(first, third);
  EXPECT_EQ(first->size(), tracks::kPeakBuckets);
  EXPECT_EQ(studio->track_peaks(index_of("L2")), nullptr);  // no take: no job
  EXPECT_EQ(machine.executor.background_count(), 0u);

  // An edited take is drawn afresh.
  auto take = *studio->store.project.lines[index_of("L1")].active();
  const std::string plain = tracks::peaks_key(take);
  take.edits = {quorvel_core::Piece{false, take.file, 0, 48000}};
  EXPECT_NE(tracks::peaks_key(take), plain);
}

TEST_F(TrackPeaksTest, AResultForAReplacedStateIsDropped) {
  const std::size_t l1 = index_of("L1");
  studio->track_peaks(l1);
  const std::string key = studio->tracks.peaks.begin()->first;
  // Another project opens: the state is replaced; even a pending entry for the same take in the
  // new state must not take the old job's result.
  studio->tracks.cancel_jobs();
  studio->tracks = tracks::TrackState{};
  studio->tracks.peaks.emplace(key, nullptr);
  machine.executor.run_all();
  EXPECT_EQ(studio->tracks.peaks.at(key), nullptr);

  // A reset of the caches also drops what was asked before it.
  studio->tracks.peaks.clear();
  studio->track_peaks(l1);
  studio->tracks.sync(studio->store, studio->visible, false);
  studio->tracks.peaks.emplace(key, nullptr);
  machine.executor.run_all();
  EXPECT_EQ(studio->tracks.peaks.at(key), nullptr);

  // Opening a project raises the flag the running jobs hold.
  const auto flag = studio->tracks.peaks_cancel;
  studio->open_project();
  EXPECT_TRUE(flag->load());
}

TEST_F(TrackPeaksTest, RowCommandsFollowTheNewLineEditor) {
  // Visible: L1 L2 L3 L4. A new line is being written at row 1.
  struct Case {
    tracks::RowEditor editor;
    std::string command;
    std::string line;
  };
  const Case cases[] = {
      {{}, "track:2:select-row", "L3"},
      {{true, 1, true}, "track:2:select-row", "L2"},
      {{true, 1, true}, "track:4:select-row", "L4"},
      {{true, 1, true}, "track:0:select-row", "L1"},
      {{true, 1, false}, "track:2:select-row", "L3"},  // editing an existing line shifts nothing
  };
  for (const auto& c : cases) {
    studio->select_visible_line(0);
    studio->tracks.editor = c.editor;
    studio->run_command(c.command);
    EXPECT_EQ(studio->prefs.line, c.line) << c.command;
    EXPECT_EQ(studio->status, "") << c.command;
  }
  // The editor's own row selects nothing.
  studio->select_visible_line(3);
  studio->tracks.editor = {true, 1, true};
  studio->run_command("track:1:select-row");
  EXPECT_EQ(studio->prefs.line, "L4");
}

// Peaks computed on worker threads while the main thread goes on and another project opens.
TEST_F(TrackPeaksTest, PeaksComeBackFromWorkersOnlyForTheCurrentState) {
  PoolExecutor pool(2);
  Services services = machine.services();
  Services threaded{pool,          services.clock,   services.watcher,  services.microphone,
                    services.keys, services.dialogs, services.launcher, services.clipboard};
  auto store = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(store);
  auto live = create_studio(threaded, std::move(*store), support_folder.path());
  const auto& lines = live->store.project.lines;
  const std::size_t l1 = 0;
  ASSERT_EQ(lines[l1].id, "L1");
  live->track_peaks(l1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!live->track_peaks(l1) && std::chrono::steady_clock::now() < deadline) {
    pool.drain_main();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(live->track_peaks(l1), nullptr);

  live->tracks.peaks.clear();
  live->track_peaks(l1);
  live->open_project();  // while the job may be running
  pool.finish();
  pool.drain_main();
  EXPECT_TRUE(live->tracks.peaks.empty());
}

TEST(TrackHelpers, RowMappingLabelsAndLengths) {
  const tracks::RowEditor shifted{true, 3, true};
  EXPECT_EQ(tracks::row_line(shifted, 2), 2u);
  EXPECT_EQ(tracks::row_line(shifted, 3), std::nullopt);
  EXPECT_EQ(tracks::row_line(shifted, 5), 4u);
  EXPECT_EQ(tracks::line_row(shifted, 4), 5u);
  EXPECT_EQ(tracks::row_count(shifted, 6), 7u);

  EXPECT_EQ(tracks::take_label("t003"), "Take 3");
  EXPECT_EQ(tracks::take_label("t000"), "Take ");
  EXPECT_EQ(tracks::take_label("t120"), "Take 120");

  tracks::LiveLevels live;
  EXPECT_EQ(tracks::recording_ms(live), 0u);  // no rate
  live.sample_rate = 48000;
  live.captured = 96000;
  live.segment_start = 24000;
  EXPECT_EQ(tracks::recording_ms(live), 1500u);
  live.segment_start = 100000;  // a segment that began after the counter
  EXPECT_EQ(tracks::recording_ms(live), 0u);

  EXPECT_EQ(tracks::ring_in_order({1, 2, 3, 4}, 2), (std::vector<float>{3, 4, 1, 2}));
  EXPECT_EQ(tracks::ring_in_order({1, 2}, 9), (std::vector<float>{1, 2}));

  const std::vector<quorvel_core::Piece> pieces = {
      {false, "a", 100, 300}, {true, "a", 300, 350}, {false, "b", 50, 10}};
  EXPECT_EQ(waveform::piece_boundaries(pieces), (std::vector<uint64_t>{200, 250, 250}));

  const auto range = waveform::visible_range(1000, 4, 900);
  EXPECT_EQ(range.first, 900u);
  EXPECT_EQ(range.end, 1000u);
  EXPECT_EQ(waveform::visible_range(1000, 0, 0).end, 1000u);
}

TEST(TrackHelpers, ClipPeaksTakeTheLargestOfEachChunk) {
  quorvel_audio::Clip clip;
  clip.channels = 2;
  clip.samples.assign(1025 * 2, 0.0f);  // 1025 frames: chunks of 3 frames
  clip.samples[1] = -0.5f;
  clip.samples[2 * 1024] = 0.25f;
  const auto peaks = tracks::clip_peaks(clip);
  ASSERT_EQ(peaks.size(), 342u);
  EXPECT_EQ(peaks.front(), 0.5f);
  EXPECT_EQ(peaks.back(), 0.25f);
  EXPECT_TRUE(tracks::clip_peaks(quorvel_audio::Clip{}).empty());
}

TEST_F(TrackPeaksTest, ReadChecksAreCachedUntilTheCachesReset) {
  const auto& line = studio->store.project.lines[index_of("L1")];
  std::map<std::string, bool> cache;
  const bool fails = tracks::cached_read_check(cache, line);
  ASSERT_EQ(cache.count("L1"), 1u);
  cache["L1"] = !fails;
  EXPECT_EQ(tracks::cached_read_check(cache, line), !fails);
  studio->tracks.read_checks = cache;
  studio->tracks.sync(studio->store, studio->visible, false);
  EXPECT_TRUE(studio->tracks.read_checks.empty());
}

}  // namespace
}  // namespace quorvel_gui::testing
