/*
 * Runs split_hosts on a stereo recording and checks its steps, the two tracks it saves and what is
 * left when it ends early. write_pair puts the recording into a fresh EpisodeProject, and a
 * Recorder collects the steps or refuses a chosen one. Results are read from the project as saved,
 * beside the store's own bytes.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "job_support.hpp"
#include "quorvel/cli/jobs.hpp"
#include "split_fixtures.hpp"

namespace quorvel_cli::jobs {
namespace {

using quorvel_audio::split::testing::EpisodeProject;
using quorvel_audio::split::testing::make_clip;
using quorvel_audio::split::testing::write_wav;
using testing::Recorder;

// 300000 frames: three blocks of the split, the last one short.
constexpr uint64_t kFrames = 300000;

// The second channel is the first one negated, so the hosts differ in each frame where the signal
// is not zero.
void write_pair(const EpisodeProject& project) {
  write_wav(project / "imports/pair.wav",
            make_clip(48000, 2, 24, kFrames, [](uint64_t f, uint16_t c) {
              return (f % 100) / 200.0f * (c == 0 ? 1.0f : -1.0f);
            }));
}

TEST(SplitHostsJob, ReportsFramesOfBothHostsThenTheLastStepOnce) {
  EpisodeProject project;
  write_pair(project);
  Recorder recorder;
  auto tracks = split_hosts(recorder.request(), project.store, "ep_001", "imports/pair.wav");
  ASSERT_TRUE(tracks) << tracks.error().joined();

  // Two blocks reported as they are written; the third reaches the total, reported last.
  ASSERT_EQ(recorder.steps.size(), 3u);
  // Progress counts the frames of both hosts, so the total is 600000. Blocks of 131072 frames give
  // 262144, then 524288, and the short third block of 37856 frames brings it to 600000.
  uint64_t before = 0;
  for (size_t i = 0; i < recorder.steps.size(); ++i) {
    const auto& step = recorder.steps[i];
    EXPECT_EQ(step.message, "Separating host tracks");
    EXPECT_EQ(step.total, 2 * kFrames);
    EXPECT_GE(step.done, before);
    before = step.done;
    // Only the last report reaches the total.
    EXPECT_EQ(step.done == step.total, i + 1 == recorder.steps.size()) << i;
  }
  EXPECT_EQ(recorder.steps.front().done, 2 * 131072u);

  // Opened again from disk, so the tracks are checked as saved and not as the job left them in
  // memory.
  auto reopened = quorvel_core::Store::open(project.root());
  ASSERT_TRUE(reopened);
  for (const char* track : {"ep_001_a", "ep_001_b"}) {
    const auto& line = **reopened->project.line(track);
    ASSERT_NE(line.active(), nullptr) << track;
    EXPECT_EQ(line.active()->format.channels, 1);
  }
  EXPECT_TRUE(project.host_files().empty());
}

TEST(SplitHostsJob, CancelledOrRefusedSplitSavesNothingAndLeavesNoFiles) {
  // A full run reports three steps, so these values refuse each of them in turn.
  for (const int fail_at : {0, 1, 2}) {
    SCOPED_TRACE(fail_at);
    EpisodeProject project;
    write_pair(project);
    const std::string before = project.store.bytes;
    Recorder recorder;
    recorder.fail_at = fail_at;  // 2 is the last step, after both files are written
    auto tracks = split_hosts(recorder.request(), project.store, "ep_001", "imports/pair.wav");
    ASSERT_FALSE(tracks);
    EXPECT_EQ(tracks.error().text(), "Request cancelled");
    EXPECT_TRUE(project.host_files().empty());
    EXPECT_FALSE(project.store.changed());
    EXPECT_EQ(project.store.bytes, before);
  }

  EpisodeProject project;
  Recorder recorder;
  for (const char* outside : {"../pair.wav", "/tmp/pair.wav"}) {
    auto refused = split_hosts(recorder.request(), project.store, "ep_001", outside);
    ASSERT_FALSE(refused) << outside;
    EXPECT_EQ(refused.error().text(), std::string("Unsafe relative path ") + outside);
  }
  // Both paths are refused before the job reports a step.
  EXPECT_TRUE(recorder.steps.empty());
}

}  // namespace
}  // namespace quorvel_cli::jobs
