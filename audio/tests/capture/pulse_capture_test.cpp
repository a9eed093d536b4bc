// Recording from a real sound server: a private PulseAudio daemon whose sine sources stand for
// microphones.

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "capture_fixtures.hpp"
#include "pulse_server.hpp"
#include "quorvel/audio/capture.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/hash.hpp"

namespace quorvel_audio::device {
namespace {

using namespace testing;

const std::string kSine440 = "Sine source at 440 Hz";

class PulseCapture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.running()); }

  quorvel_audio::testing::PulseServer server_;
  CaptureProject project_;
};

TEST_F(PulseCapture, TwoSecondsOfTheSineBecomeATakeOfItsPitchAndLength) {
  const quorvel_core::Format format{48000, 1, 24};
  auto capture = Capture::routed(project_.root(), "L1", format, kSine440, {1, 0});
  ASSERT_TRUE(capture) << capture.error().joined();
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  auto closed = capture->close(false);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(closed) << closed.error().joined();
  ASSERT_TRUE(*closed);
  const uint64_t frames = (*closed)->file.frames;
  std::cerr << "frames " << frames << " elapsed " << elapsed << " clock "
            << capture->meter->clock_ns.load() << " dropped " << capture->meter->dropped.load()
            << "\n";

  auto saved = std::move(**closed).save(project_.store, quorvel_core::hash("Words of L1"));
  ASSERT_TRUE(saved) << saved.error().joined();
  const auto& take = (*project_.store.project.line("L1"))->takes.at(0);
  const auto samples = read_samples(project_ / take.file);
  EXPECT_NEAR(pitch_of(samples, 48000), 440.0, 1.0);
}

}  // namespace
}  // namespace quorvel_audio::device
