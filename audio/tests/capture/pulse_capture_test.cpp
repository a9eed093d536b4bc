// Recording from a real sound server: a private PulseAudio daemon whose sine sources stand for
// microphones.

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "capture_fixtures.hpp"
#include "pulse_server.hpp"
#include "quorvel/audio/capture.hpp"
#include "quorvel/audio/device.hpp"
#include "quorvel/audio/recovery.hpp"
#include "quorvel/core/hash.hpp"

extern char** environ;

namespace quorvel_audio::device {
namespace {

using namespace testing;

const std::string kSine440 = "Sine source at 440 Hz";
const std::string kTwoChannels = "Monitor of QuorvelTestSink";
const quorvel_core::Format kMono16{48000, 1, 16};

class PulseCapture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.running()); }

  quorvel_audio::testing::PulseServer server_;
  CaptureProject project_{kMono16};
};

uint32_t header_data_size(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(44, '\0');
  in.read(head.data(), 44);
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{static_cast<uint8_t>(head[40 + i])} << (8 * i);
  return value;
}

TEST_F(PulseCapture, TwoSecondsOfTheToneBecomeATakeOfItsPitchAndLength) {
  auto capture = Capture::routed(project_.root(), "L1", kMono16, kSine440, {1, 0});
  ASSERT_TRUE(capture) << capture.error().joined();
  const Meter& meter = *capture->meter;
  // Two seconds as the device counts them; the buffer that crosses the mark is the last one kept.
  // Watched without pause, so that input stops within the buffer that crossed the mark.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (meter.frames.load() < 96000 && std::chrono::steady_clock::now() < deadline) {
  }
  capture->meter->halted.store(true);
  ASSERT_GE(meter.frames.load(), 96000u);
  auto closed = capture->close(false);
  ASSERT_TRUE(closed) << closed.error().joined();
  ASSERT_TRUE(*closed);
  const uint64_t frames = (*closed)->file.frames;
  EXPECT_GE(frames, 96000u);
  EXPECT_LT(frames, 96000u + 960u) << "more than one 20 ms buffer past two seconds";

  auto saved = std::move(**closed).save(project_.store, quorvel_core::hash("Words of L1"));
  ASSERT_TRUE(saved) << saved.error().joined();
  const auto& take = (*project_.store.project.line("L1"))->takes.at(0);
  EXPECT_EQ(take.duration_ms, frames * 1000 / 48000);
  const auto samples = read_samples(project_ / take.file);
  EXPECT_EQ(samples.size(), frames);
  EXPECT_NEAR(pitch_of(samples, 48000), 440.0, 0.5);
  EXPECT_TRUE(project_.segments("L1").empty());
}

TEST_F(PulseCapture, AdvanceOnALiveStreamContinuesTheToneAcrossTheCut) {
  auto capture = Capture::routed(project_.root(), "L1", {48000, 1, 32}, kSine440, {1, 0});
  ASSERT_TRUE(capture) << capture.error().joined();
  ASSERT_TRUE(eventually([&] { return capture->meter->frames.load() > 24000; }));
  auto first = capture->advance(project_.root(), "L2");
  ASSERT_TRUE(first) << first.error().joined();
  EXPECT_EQ(first->line, "L1");
  EXPECT_EQ(capture->line, "L2");
  const uint64_t cut = capture->segment_start;
  EXPECT_EQ(first->file.frames, cut);
  ASSERT_TRUE(eventually([&] { return capture->meter->frames.load() > cut + 24000; }));
  auto second = capture->close(false);
  ASSERT_TRUE(second && *second) << (second ? "" : second.error().joined());
  EXPECT_EQ(cut + (*second)->file.frames, capture->meter->frames.load());

  // A full ring loses the end of a buffer, which is where a cut lands; the seam is only judged
  // when the writer kept up (the sine source hands over up to two seconds at once).
  const bool kept_up = first->xruns == 0 && (*second)->xruns == 0;
  auto a = std::move(*first).into_clip();
  auto b = std::move(**second).into_clip();
  ASSERT_TRUE(a && b);
  std::vector<float> joined = a->samples;
  joined.insert(joined.end(), b->samples.begin(), b->samples.end());
  EXPECT_NEAR(pitch_of(joined, 48000), 440.0, 0.5);
  // The step across the cut is one the tone makes anyway: no frame lost or doubled there.
  float largest_step = 0.0f;
  for (size_t i = 1; i < joined.size(); ++i)
    if (i != a->samples.size())
      largest_step = std::max(largest_step, std::fabs(joined[i] - joined[i - 1]));
  const float seam = std::fabs(joined[a->samples.size()] - joined[a->samples.size() - 1]);
  if (kept_up) {
    EXPECT_LE(seam, largest_step * 1.01f);  // a lost frame would double the step
    EXPECT_GT(seam, 0.0f);                  // a doubled frame would repeat the sample
  }
}

struct Refusal {
  const char* name;
  quorvel_core::Format format;
  std::string device;
  std::array<uint32_t, 2> route;
  std::string message;
};

TEST_F(PulseCapture, RefusesRoutesTheDeviceCannotServe) {
  const Refusal cases[] = {
      {"stereo on one channel twice", {48000, 2, 24}, kTwoChannels, {1, 1}, kTwoChannelsMessage},
      {"stereo without a left channel", {48000, 2, 24}, kTwoChannels, {0, 2}, kTwoChannelsMessage},
      {"channels the device lacks", {48000, 2, 24}, kTwoChannels, {3, 4}, kInputFormatMessage},
      {"mono from a missing channel", kMono16, kSine440, {2, 0}, kInputFormatMessage},
      {"channel number out of range", kMono16, kSine440, {70000, 0}, kChannelNumberMessage},
      {"rate no take may have", {22050, 1, 16}, kSine440, {1, 0}, "Unsupported audio settings"},
      {"unknown device", kMono16, "Headset", {1, 0}, std::string(kDeviceUnavailableMessage)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto capture = Capture::routed(project_.root(), "L1", c.format, c.device, c.route);
    ASSERT_FALSE(capture);
    EXPECT_EQ(capture.error().text(), c.message);
    EXPECT_TRUE(project_.segments("L1").empty());
  }
}

TEST_F(PulseCapture, StereoRoutePicksTheTwoChannels) {
  // Left of the two-channel device on the right of the take and the other way round.
  auto capture = Capture::routed(project_.root(), "L1", {48000, 2, 24}, kTwoChannels, {2, 1});
  ASSERT_TRUE(capture) << capture.error().joined();
  ASSERT_TRUE(eventually([&] { return capture->meter->frames.load() > 4800; }));
  auto clip = capture->stop(false);
  ASSERT_TRUE(clip && *clip) << (clip ? "" : clip.error().joined());
  EXPECT_EQ((*clip)->channels, 2);
  EXPECT_GT((*clip)->frames(), 4800u);
}

TEST_F(PulseCapture, StopWithDiscardLeavesNothing) {
  auto capture = Capture::routed(project_.root(), "L1", kMono16, "", {1, 0});
  ASSERT_TRUE(capture) << capture.error().joined();
  ASSERT_TRUE(eventually([&] { return capture->meter->frames.load() > 0; }));
  auto clip = capture->stop(true);
  ASSERT_TRUE(clip) << clip.error().joined();
  EXPECT_FALSE(*clip);
  EXPECT_TRUE(project_.segments("L1").empty());
}

TEST_F(PulseCapture, LostSourceEndsTheStreamAndKeepsWhatWasRecorded) {
  auto capture = Capture::routed(project_.root(), "L1", kMono16, kSine440, {1, 0});
  ASSERT_TRUE(capture) << capture.error().joined();
  ASSERT_TRUE(eventually([&] { return capture->meter->frames.load() > 4800; }));
  ASSERT_TRUE(server_.pactl({"unload-module", "module-sine-source"}));
  ASSERT_TRUE(eventually([&] { return capture->meter->failed.load(); }));
  auto closed = capture->close(false);
  ASSERT_TRUE(closed && *closed) << (closed ? "" : closed.error().joined());
  // Every frame that reached the ring is in the segment.
  EXPECT_EQ((*closed)->file.frames, capture->meter->frames.load());
  auto saved = std::move(**closed).save(project_.store, "hash");
  ASSERT_TRUE(saved) << saved.error().joined();
  const auto& take = (*project_.store.project.line("L1"))->takes.at(0);
  EXPECT_NEAR(pitch_of(read_samples(project_ / take.file), 48000), 440.0, 0.5);
}

// A recording program killed in the middle leaves a segment that recovery turns into a take of
// every frame flushed before the kill.
TEST_F(PulseCapture, KilledRecordingIsRecoveredWithEveryFlushedFrame) {
  const std::string program = QUORVEL_CAPTURE_CHILD;
  std::vector<std::string> args{program, project_.root().string(), "L1"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  quorvel_core::test_support::KillOnExit reap{child};

  // At least two flushes: a second of audio in the header.
  ASSERT_TRUE(eventually(
      [&] {
        const auto found = project_.segments("L1");
        return found.size() == 1 && header_data_size(found[0]) >= 48000u * 2;
      },
      std::chrono::seconds(20)));
  const auto path = project_.segments("L1").at(0);
  const std::string name = "takes/L1/" + path.filename().string();
  auto running = recovery::recover_take(project_.store, "L1", name);
  ASSERT_FALSE(running);
  EXPECT_EQ(running.error().text(), recovery::kInProgressMessage);

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  reap.pid = -1;
  const uint32_t flushed = header_data_size(path) / 2;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The header is at most about half a second (and one write buffer) behind the data.
  EXPECT_LE(static_cast<uint64_t>(info.st_size) - 44 - flushed * 2, 24000u * 2 + 8192u);

  auto recovered = recovery::recover_take(project_.store, "L1", name);
  ASSERT_TRUE(recovered) << recovered.error().joined();
  const auto& take = (*project_.store.project.line("L1"))->takes.at(0);
  const auto samples = read_samples(project_ / take.file);
  EXPECT_GE(samples.size(), flushed);
  EXPECT_NEAR(pitch_of(samples, 48000), 440.0, 0.5);
}

// A server without any sink lists its sources, but the sound library cannot open streams on it:
// recording from one is refused, not attempted.
TEST(ServerWithoutSink, RecordingIsRefused) {
  quorvel_audio::testing::PulseServer server({.sink = false, .sine_sources = 1});
  ASSERT_TRUE(server.running());
  CaptureProject project(kMono16);
  auto capture = Capture::routed(project.root(), "L1", kMono16, kSine440, {1, 0});
  ASSERT_FALSE(capture);
  EXPECT_EQ(capture.error().text(), kDeviceUnavailableMessage);
  EXPECT_TRUE(project.segments("L1").empty());
}

// An input that nothing else keeps at a short latency runs at its longest unless the recording
// asks for less; the take must still follow the clock and end where the recording stopped.
TEST(UnheldMicrophone, ATakeFollowsTheClockAndEndsAtTheStop) {
  quorvel_audio::testing::PulseServer server(
      {.sink = true, .sine_sources = 0, .microphone = true, .hold_microphone = false});
  ASSERT_TRUE(server.running());
  CaptureProject project(kMono16);
  // The tone's sink starts out two seconds ahead of the clock; a first recording, kept open, asks
  // it for the pace the second one is judged at.
  auto first = Capture::routed(project.root(), "L2", kMono16, "", {1, 0});
  ASSERT_TRUE(first) << first.error().joined();
  ASSERT_TRUE(eventually([&] { return first->meter->frames.load() > 0; }, std::chrono::seconds(5)));

  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  auto capture = Capture::routed(project.root(), "L1", kMono16, "", {1, 0});
  ASSERT_TRUE(capture) << capture.error().joined();
  // The meter is live: after a second, about a second has arrived.
  std::this_thread::sleep_until(started + std::chrono::seconds(1));
  EXPECT_NEAR(static_cast<double>(capture->meter->frames.load()) / 48.0, 1000.0, 100.0);
  std::this_thread::sleep_until(started + std::chrono::seconds(2));
  const double stopped_ms =
      std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  auto closed = capture->close(false);
  ASSERT_TRUE(closed && *closed) << (closed ? "" : closed.error().joined());
  EXPECT_NEAR(static_cast<double>((*closed)->file.frames) / 48.0, stopped_ms, 60.0);
  auto clip = std::move(**closed).into_clip();
  ASSERT_TRUE(clip) << clip.error().joined();
  EXPECT_NEAR(pitch_of(clip->samples, 48000), 440.0, 0.5);
  ASSERT_TRUE(first->stop(true));
}

}  // namespace
}  // namespace quorvel_audio::device
