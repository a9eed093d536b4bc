/*
 * Tests the way from a stereo recording to one mono take per host. HostPair::attach does it in one
 * call. The other route has two steps: HostPair::prepare or a SplitThread writes the host files,
 * then HostFiles::commit adds them to the project. Success removes the recorded segment, while a
 * refused or cancelled run keeps it and removes the host files. The tests of the fixture share its
 * project, whose store is changed in place by each commit.
 */
#include <chrono>
#include <cmath>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "quorvel/audio/split.hpp"
#include "quorvel/core/store.hpp"
#include "split_fixtures.hpp"

namespace quorvel_audio::split {
namespace {

using testing::EpisodeProject;
using testing::make_clip;
using testing::read_samples;
using testing::write_wav;

// The index is the host number and also the channel: channel 0 ends up in ep_001_a, channel 1 in
// ep_001_b.
const std::array<std::string, 2> kTracks{"ep_001_a", "ep_001_b"};

// Host 0 speaks at half scale, host 1 is silent.
float loud_and_silent(uint64_t frame, uint16_t channel) {
  // Odd frames give 0.5 and even ones -0.25, so the peak is 0.5 once there are two frames.
  return channel == 0 ? (frame % 2 ? 0.5f : -0.25f) : 0.0f;
}

// GoogleTest builds a new fixture for each test, so takes add up within a test but not between
// tests.
class Commit : public ::testing::Test {
 protected:
  // A stereo recording segment under host 0's track line, handed over as the pair's source.
  HostPair recorded(uint64_t frames = 4800) {
    // A refused commit leaves the segment behind, so it is cleared before the next one is written.
    // Removing a missing file is no error.
    std::filesystem::remove(project / segment);
    write_wav(project / segment, make_clip(48000, 2, 24, frames, loud_and_silent));
    auto pair = HostPair::open(project / segment);
    // ASSERT_TRUE would not compile here, because it returns void from a function that returns a
    // value.
    EXPECT_TRUE(pair) << pair.error().joined();
    // The path is relative to the project root. The two drop counts, 3 and 5, come back as the
    // xruns of the two takes.
    pair->sources = {segment};
    pair->dropped = {3, 5};
    return std::move(*pair);
  }
  const quorvel_core::Line& line(const std::string& id) { return **project.store.project.line(id); }

  const std::string segment = "takes/ep_001_a/.20250101T000000000Z.wav.tmp";
  EpisodeProject project;
};

TEST_F(Commit, AttachAddsBothHostTakesInOneSave) {
  auto tracks = HostPair::attach(recorded(), project.store, "ep_001");
  ASSERT_TRUE(tracks) << tracks.error().joined();
  EXPECT_EQ(*tracks, kTracks);

  std::smatch match;
  std::string stamps[2];
  for (size_t host = 0; host < 2; ++host) {
    const auto& track = line(kTracks[host]);
    ASSERT_EQ(track.takes.size(), 1u);
    const auto& take = track.takes[0];
    EXPECT_EQ(take.id, "t001");
    EXPECT_EQ(track.active_take_id, "t001");
    EXPECT_EQ(track.status, "recorded");
    ASSERT_TRUE(
        std::regex_match(take.file, match,
                         std::regex("takes/" + kTracks[host] + "/t001_([0-9]{8}T[0-9]{9}Z)\\.wav")))
        << take.file;
    // The match refers to text inside take.file, so the stamp is copied out before the next pass
    // reuses it. Both takes must carry the same stamp, which also links them through
    // "podcast_pair".
    stamps[host] = match[1];
    EXPECT_EQ(take.extra.at("podcast_pair"), stamps[host]);
    EXPECT_EQ(take.extra.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(take.recorded_at, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z")));
    // 4800 frames at 48000 per second are 100 ms.
    EXPECT_EQ(take.duration_ms, 100u);
    EXPECT_EQ(take.format, (quorvel_core::Format{48000, 1, 24}));
    EXPECT_EQ(take.xruns, host == 0 ? 3u : 5u);
    EXPECT_TRUE(take.text_sha256.empty());
    EXPECT_TRUE(take.notes.empty());
    EXPECT_TRUE(take.edits.empty());
    EXPECT_FALSE(take.transcript);
    EXPECT_FALSE(take.original_transcript);
    EXPECT_FALSE(take.trashed);
    EXPECT_EQ(read_samples(project / take.file).size(), 4800u);
  }
  EXPECT_EQ(stamps[0], stamps[1]);
  const auto& first = line(kTracks[0]).takes[0];
  const auto& second = line(kTracks[1]).takes[0];
  // Half scale is 20 * log10(0.5), about -6.02 dBFS. Digital silence has no finite level, so it is
  // reported as -120.
  EXPECT_DOUBLE_EQ(first.peak_dbfs, 20 * std::log10(0.5));
  EXPECT_FALSE(first.clipped);
  EXPECT_EQ(second.peak_dbfs, -120.0);
  EXPECT_FALSE(second.clipped);

  EXPECT_TRUE(project.host_files().empty());
  EXPECT_FALSE(std::filesystem::exists(project / segment));
  // Reading the project again from disk shows that the takes were saved and not just added in
  // memory.
  auto reopened = quorvel_core::Store::open(project.root());
  ASSERT_TRUE(reopened) << reopened.error().joined();
  EXPECT_EQ(reopened->project.lines, project.store.project.lines);
}

TEST_F(Commit, NextTakeFollowsEarlierTakes) {
  // Each call needs a new recording, since a successful attach removes its segment.
  ASSERT_TRUE(HostPair::attach(recorded(), project.store, "ep_001"));
  ASSERT_TRUE(HostPair::attach(recorded(), project.store, "ep_001"));
  for (const auto& id : kTracks) {
    ASSERT_EQ(line(id).takes.size(), 2u);
    EXPECT_EQ(line(id).active_take_id, "t002");
  }
}

TEST_F(Commit, ClippedHostIsMarked) {
  // Full scale on channel 0 marks that take as clipped. The flag belongs to one host, so the take
  // at 0.25 stays unmarked.
  write_wav(project / "loud.wav", make_clip(48000, 2, 24, 100, [](uint64_t, uint16_t c) {
              return c == 0 ? 1.0f : 0.25f;
            }));
  auto pair = HostPair::open(project / "loud.wav");
  ASSERT_TRUE(pair);
  ASSERT_TRUE(HostPair::attach(std::move(*pair), project.store, "ep_001"));
  EXPECT_TRUE(line(kTracks[0]).takes[0].clipped);
  EXPECT_FALSE(line(kTracks[1]).takes[0].clipped);
}

// Every refusal leaves the record in memory, project.json, the segment and no host file behind.
TEST_F(Commit, RefusalsRestoreTheProjectAndRemoveHostFiles) {
  // Each change happens between prepare and commit, so the project was valid when the host files
  // were written and commit itself has to notice.
  struct Case {
    const char* name;
    std::function<void(quorvel_core::Store&)> change;
    std::string message;
  } cases[] = {
      {"tracks replaced",
       [](quorvel_core::Store& store) { store.project.episodes[0].tracks[1] = "other"; },
       kHostsChangedMessage},
      {"episode gone", [](quorvel_core::Store& store) { store.project.episodes.clear(); },
       kNoEpisodeMessage},
      {"track line gone", [](quorvel_core::Store& store) { store.project.lines.pop_back(); },
       "Unknown line ep_001_b"},
      {"saved elsewhere",
       [this](quorvel_core::Store&) {
         // The extra newline does not alter the JSON content, yet a change to the file on disk is
         // enough for a refusal.
         std::ofstream(project / "project.json", std::ios::app) << "\n";
       },
       "Project changed on disk. Reload before saving"},
  };
  for (auto& c : cases) {
    auto files = HostPair::prepare(recorded(), project.store, "ep_001");
    ASSERT_TRUE(files) << c.name << ": " << files.error().joined();
    c.change(project.store);
    // Copied after the change, so the comparison below shows only what commit itself left behind.
    const quorvel_core::Project before = project.store.project;
    auto committed = HostFiles::commit(std::move(*files), project.store);
    ASSERT_FALSE(committed) << c.name;
    EXPECT_EQ(committed.error().text(), c.message) << c.name;
    EXPECT_EQ(project.store.project, before) << c.name;
    EXPECT_TRUE(project.host_files().empty()) << c.name;
    EXPECT_TRUE(std::filesystem::exists(project / segment)) << c.name;
    // The folder of ep_001_a holds the segment and remains, but the one for ep_001_b must not be
    // left over.
    EXPECT_FALSE(std::filesystem::exists(project / "takes/ep_001_b")) << c.name;
    // A fresh store for the next case, as callers do after a failed save.
    auto reopened = quorvel_core::Store::open(project.root());
    // The first three cases alter only the store in memory, so reopening from disk undoes them.
    ASSERT_TRUE(reopened) << reopened.error().joined();
    project.store = std::move(*reopened);
  }
}

TEST(HostFilesOutside, PathOutsideTheProjectIsRefused) {
  EpisodeProject project;
  EpisodeProject other;
  // A destination is created, given samples and then finished, which yields the file to hand over.
  // Both files are made under the other project's root.
  auto to = Destination::create(other.root(), Format{48000, 1, 24});
  ASSERT_TRUE(to);
  ASSERT_TRUE(to->sample(0.1f));
  auto done = Destination::finish(std::move(*to));
  ASSERT_TRUE(done);
  auto again = Destination::create(other.root(), Format{48000, 1, 24});
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->sample(0.1f));
  auto second = Destination::finish(std::move(*again));
  ASSERT_TRUE(second);

  HostFiles files;
  // Filled in by hand, so that the episode and tracks fit the project and only the file locations
  // are wrong.
  files.episode = "ep_001";
  files.tracks = kTracks;
  files.files = {std::move(*done), std::move(*second)};
  files.format = Format{48000, 1, 24};
  auto committed = HostFiles::commit(std::move(files), project.store);
  ASSERT_FALSE(committed);
  EXPECT_TRUE(committed.error().text().starts_with("Host file lies outside the project"));
  // The refused files are deleted even though they lie in another project.
  EXPECT_TRUE(other.host_files().empty());
}

TEST_F(Commit, SplitThreadReportsProgressAndHandsOverTheFiles) {
  auto split = SplitThread::start(recorded(300000), project.store, "ep_001");
  ASSERT_TRUE(split) << split.error().joined();
  // Join waits for the worker, so the progress read afterwards is final. It hands the files over
  // once, and a second join returns an error.
  auto files = split->join();
  ASSERT_TRUE(files) << files.error().joined();
  EXPECT_EQ(split->percent(), 100u);
  EXPECT_FALSE(split->join());
  auto tracks = HostFiles::commit(std::move(*files), project.store);
  ASSERT_TRUE(tracks) << tracks.error().joined();
  EXPECT_EQ(*tracks, kTracks);
}

TEST_F(Commit, SplitThreadErrorsComeBackFromJoin) {
  // Starting succeeds even for an unknown episode. The worker's error is delivered by join.
  auto split = SplitThread::start(recorded(), project.store, "ep_404");
  ASSERT_TRUE(split);
  auto files = split->join();
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().text(), kNoEpisodeMessage);
}

TEST_F(Commit, DroppedOrCancelledSplitLeavesNoHostFiles) {
  {
    // At 48000 frames per second this is about 42 seconds of audio, which gives the cancel time to
    // arrive while the split is running.
    auto split = SplitThread::start(recorded(2000000), project.store, "ep_001");
    ASSERT_TRUE(split);
    // Cancelled once it is under way; a split that never gets going fails the test in time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (split->percent() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    // The loop also ends at the deadline, so this tells real progress from a timeout.
    ASSERT_GT(split->percent(), 0u);
    split->cancel();
    auto files = split->join();
    ASSERT_FALSE(files);
    EXPECT_EQ(files.error().text(), kCancelledMessage);
  }
  EXPECT_TRUE(project.host_files().empty());
  {
    // This split is neither cancelled nor joined. Its destructor runs at the closing brace, and
    // the host files must already be gone when it returns.
    auto split = SplitThread::start(recorded(2000000), project.store, "ep_001");
    ASSERT_TRUE(split);
  }
  EXPECT_TRUE(project.host_files().empty());
  // Abandoning a split must not cost the user the recording, so the segment is still there after
  // both runs.
  EXPECT_TRUE(std::filesystem::exists(project / segment));
}

}  // namespace
}  // namespace quorvel_audio::split
