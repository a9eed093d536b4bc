#pragma once

// Recording from the window against a real sound server: a private PulseAudio daemon whose sine
// source is the default input, and an episode whose two hosts record from two sine sources.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "capture_fixtures.hpp"
#include "pulse_server.hpp"
#include "quorvel/gui/model/poll.hpp"
#include "quorvel/gui/model/recording.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {

using namespace std::chrono_literals;
using quorvel_audio::device::testing::eventually;
using quorvel_audio::device::testing::read_samples;
namespace fs = std::filesystem;

// Hidden segments and other files directly in `folder`.
inline std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) found.push_back(entry.path());
  return found;
}

struct RecordingTest : StudioFixture {
  void SetUp() override {
    ASSERT_TRUE(server.running());
    script.save();
    studio = open();
  }

  void select(const std::string& line) {
    studio->prefs.line = line;
    studio->refresh_lines(false);
  }
  // Ticks as the poll loop does while busy, until `done` holds or 20 seconds have passed.
  bool tick_until(const std::function<bool()>& done) {
    const bool reached = eventually(
        [&] {
          studio_poll_tick(*studio);
          std::this_thread::sleep_for(10ms);
          return done();
        },
        20s);
    // What arrived while the last pass slept is what the studio shows next.
    if (reached && studio->recording) studio_poll_tick(*studio);
    return reached;
  }
  // Ticks until the running capture holds `frames` frames in its current segment.
  bool record_for(uint64_t frames) {
    return tick_until([&] {
      if (!studio->recording || !studio->recording->capture) return true;
      const auto& capture = *studio->recording->capture;
      return capture.meter->frames.load() - capture.segment_start >= frames;
    });
  }
  const quorvel_core::Line& line(const std::string& id) const {
    return **studio->store.project.line(id);
  }
  std::vector<float> active_samples(const std::string& id) const {
    return read_samples(script.root() / line(id).active()->file);
  }

  quorvel_audio::testing::PulseServer server;
  std::shared_ptr<Studio> studio;
};

// Both hosts of an episode, each on a sine source of its own.
struct TwoHostTest : RecordingTest {
  void SetUp() override {
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.pactl({"load-module", "module-sine-source", "source_name=sine660",
                              "rate=48000", "frequency=660"}));
    auto episode = script.project.create_episode("Pilot", {"Ann", "Ben"}, "", "");
    ASSERT_TRUE(episode) << episode.error().joined();
    script.save();
    studio = open();
    studio->prefs.mode = modes::Workspace::Podcast;
    studio->prefs.episode = episode->id;
    studio->prefs.host_inputs = {"Sine source at 440 Hz", "Sine source at 660 Hz"};
    studio->prefs.host_channels = {1, 1};
    studio->microphone = kMicrophoneGranted;
    tracks = episode->tracks;
  }

  void record_a_second() {
    ASSERT_TRUE(record_both_hosts(*studio)) << studio->status;
    ASSERT_TRUE(studio->pod_capture);
    ASSERT_TRUE(tick_until([&] {
      return studio->pod_capture->hosts.first.meter->frames.load() >= 48000 &&
             studio->pod_capture->hosts.second->meter->frames.load() >= 48000;
    }));
  }

  std::array<std::string, 2> tracks;
};

}  // namespace quorvel_gui::testing
