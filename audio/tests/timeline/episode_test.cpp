/*
 * Checks how an episode's track lines are mixed into one timeline. Each test builds a store over a
 * temporary folder, gives track lines takes, and asks for the mix, which looks up each track by
 * line id and uses that line's active take. The mix has the project's format and the length of its
 * longest track. Tracks without a usable take are left out, while an unknown line or an unreadable
 * file makes the whole call fail.
 */
#include <gtest/gtest.h>

#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/store.hpp"
#include "support.hpp"

namespace quorvel_audio::timeline {
namespace {

using quorvel_core::Format;
using testing::make_clip;
using testing::TempDir;
using testing::write_wav;

// A store in memory over a temporary folder with an episode of two track lines.
struct EpisodeFixture {
  // The takes' files live in this folder, so it has to outlast the reads; a timeline opens its
  // files again when it is read.
  TempDir dir;
  quorvel_core::Store store;
  quorvel_core::episode::Episode episode;

  // Lines are added in track order, so track n is also project line n, which record relies on when
  // it indexes the lines.
  EpisodeFixture() {
    store.root = dir.path();
    store.project.audio = Format{48000, 1, 24};
    episode.id = "ep_001";
    episode.tracks = {"ep_001_a", "ep_001_b"};
    for (const auto& id : episode.tracks) {
      quorvel_core::Line line;
      line.id = id;
      store.project.lines.push_back(line);
    }
  }

  // Gives a track line an active take over a constant clip.
  void record(size_t track, const Clip& clip) {
    // The take stores its path relative to the store's root, which is the same temporary folder
    // the file is written under.
    const std::string file = "takes/" + episode.tracks[track] + "/t001.wav";
    write_wav(dir.path() / file, clip);
    auto& line = store.project.lines[track];
    line.takes.push_back(
        testing::take_over("t001", file, Format{clip.sample_rate, clip.channels, clip.bits}));
    // A line can only select a take it already holds, so this follows the push. Without it the
    // track has no active take and is skipped.
    line.select("t001");
  }
};

Clip constant(uint32_t rate, uint16_t channels, uint64_t frames, float value) {
  return make_clip(rate, channels, 32, frames, [=](uint64_t) { return value; });
}

TEST(TimelineEpisode, SumsBothTracksInMonoAtTheProjectRate) {
  EpisodeFixture fixture;
  fixture.record(0, constant(48000, 1, 1000, 0.25f));
  fixture.record(1, constant(48000, 2, 600, 0.5f));
  auto mix = Timeline::episode(fixture.store, fixture.episode);
  ASSERT_TRUE(mix) << mix.error().joined();
  EXPECT_EQ(mix->frames, 1000u);
  EXPECT_EQ(mix->format, (Format{48000, 1, 24}));
  auto all = mix->read(0, 1000);
  ASSERT_TRUE(all) << all.error().joined();
  ASSERT_EQ(all->samples.size(), 1000u);
  // Both channels of the second track are 0.5, so its mono mix is 0.5, and 0.25 + 0.5 = 0.75.
  // Tracks are summed, not averaged.
  EXPECT_FLOAT_EQ(all->samples[0], 0.75f);
  EXPECT_FLOAT_EQ(all->samples[599], 0.75f);
  EXPECT_FLOAT_EQ(all->samples[600], 0.25f);  // the shorter track has ended
  // Reading past the shorter track only reads the longer one.
  auto tail = mix->read(800, 1000);
  ASSERT_TRUE(tail);
  EXPECT_FLOAT_EQ(tail->samples[0], 0.25f);
}

TEST(TimelineEpisode, TracksAtAnotherRateAreConverted) {
  EpisodeFixture fixture;
  fixture.record(0, constant(44100, 1, 44100, 0.0f));
  auto mix = Timeline::episode(fixture.store, fixture.episode);
  ASSERT_TRUE(mix) << mix.error().joined();
  // One second stays one second: 44100 * 48000 / 44100 = 48000 frames. The second track has no
  // take and adds nothing.
  EXPECT_EQ(mix->frames, 48000u);
  auto all = mix->read(0, 48000);
  ASSERT_TRUE(all) << all.error().joined();
  EXPECT_EQ(all->samples.size(), 48000u);
}

TEST(TimelineEpisode, TracksWithoutAnActiveTakeAreSkipped) {
  EpisodeFixture fixture;
  fixture.record(0, constant(48000, 1, 500, 0.25f));
  auto only_first = Timeline::episode(fixture.store, fixture.episode);
  ASSERT_TRUE(only_first) << only_first.error().joined();
  EXPECT_EQ(std::get<Source::Mix>(only_first->source->kind).tracks.size(), 1u);
  EXPECT_EQ(only_first->frames, 500u);

  EpisodeFixture empty;
  auto none = Timeline::episode(empty.store, empty.episode);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "Record an episode first");

  empty.store.project.lines[1].takes.push_back(testing::take_over("t001", "takes/x.wav", Format{}));
  empty.store.project.lines[1].select("t001");
  // A trashed take does not count even while it is selected, so the episode is treated as not
  // recorded and the take's file is not what the error is about.
  empty.store.project.lines[1].takes[0].trashed = true;
  EXPECT_EQ(Timeline::episode(empty.store, empty.episode).error().text(),
            "Record an episode first");
}

TEST(TimelineEpisode, UnknownTrackLineAndBrokenTakeFail) {
  EpisodeFixture fixture;
  fixture.episode.tracks[1] = "elsewhere";
  EXPECT_FALSE(Timeline::episode(fixture.store, fixture.episode));

  EpisodeFixture broken;
  broken.store.project.lines[0].takes.push_back(
      testing::take_over("t001", "takes/ep_001_a/missing.wav", Format{}));
  // The take is active but its file was never written, so building the mix fails here, before any
  // read.
  broken.store.project.lines[0].select("t001");
  EXPECT_FALSE(Timeline::episode(broken.store, broken.episode));
}

}  // namespace
}  // namespace quorvel_audio::timeline
