// Both hosts recorded from two sine sources of a private PulseAudio daemon (440 and 660 Hz),
// saved on the "save-hosts" thread into the episode's track lines; a stereo file split into the
// two tracks; a refused commit; and the conversation played through the daemon's null sink.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "playback/playback_support.hpp"
#include "quorvel/audio/recovery.hpp"
#include "quorvel/gui/model/podcast.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "recording_fixture.hpp"
#include "support/wav_files.hpp"

namespace quorvel_gui {
namespace {

using namespace std::chrono_literals;
using quorvel_audio::device::testing::pitch_of;
namespace playback_testing = quorvel_audio::playback_testing;

// The strength of `frequency` in `mono` (Goertzel), for telling two tones in one mix apart.
double tone_power(const std::vector<float>& mono, double frequency, uint32_t rate) {
  const double w = 2.0 * std::numbers::pi * frequency / rate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0.0;
  double s2 = 0.0;
  for (const float sample : mono) {
    const double s0 = sample + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return mono.empty() ? 0.0 : power / static_cast<double>(mono.size() * mono.size());
}

struct HostSaveTest : testing::TwoHostTest {
  // Ticks until the save has been committed (or has failed).
  bool saved() {
    return tick_until([&] { return !studio->podcast.save && studio->recorder.host_pairs.empty(); });
  }
  const quorvel_core::Take& track_take(std::size_t host) const {
    return *line(tracks[host]).active();
  }
  std::vector<float> track_samples(std::size_t host) const { return active_samples(tracks[host]); }
  // Real devices may drop a frame or two under load; either way both tracks were saved.
  void expect_saved() {
    EXPECT_TRUE(studio->status == podcast::kBothSaved || studio->status == podcast::kSavedWithDrops)
        << studio->status;
  }
  void expect_tones_on_both_tracks() {
    ASSERT_NE(line(tracks[0]).active(), nullptr);
    ASSERT_NE(line(tracks[1]).active(), nullptr);
    const auto first = track_samples(0);
    const auto second = track_samples(1);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_EQ(track_take(0).duration_ms, track_take(1).duration_ms);
    EXPECT_NEAR(pitch_of(first, 48000), 440.0, 5.0);
    EXPECT_NEAR(pitch_of(second, 48000), 660.0, 5.0);
  }
};

TEST_F(HostSaveTest, HostInputsAreReadyOnlyWithAnInputOfTheirOwn) {
  struct Case {
    std::array<std::string, 2> devices;
    std::array<std::size_t, 2> channels;
    bool ready;
  };
  const std::vector<Case> cases = {
      {{"Sine source at 440 Hz", "Sine source at 660 Hz"}, {1, 1}, true},
      {{"Sine source at 440 Hz", "Sine source at 440 Hz"}, {1, 1}, false},
      {{"", ""}, {1, 1}, false},
      {{"Sine source at 440 Hz", "Sine source at 660 Hz"}, {0, 1}, false},
      {{"Sine source at 440 Hz", "Sine source at 660 Hz"}, {1, 2}, false},
      {{"Sine source at 440 Hz", "No such microphone"}, {1, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.devices[0] + " / " + c.devices[1]);
    studio->prefs.host_inputs = c.devices;
    studio->prefs.host_channels = c.channels;
    auto ready = host_inputs_ready(*studio);
    ASSERT_TRUE(ready) << ready.error().joined();
    EXPECT_EQ(*ready, c.ready);
  }

  // The sheet keeps the remembered inputs when the chosen ones would not record.
  studio->prefs.host_inputs = {"Sine source at 440 Hz", "Sine source at 660 Hz"};
  studio->prefs.host_channels = {1, 1};
  ASSERT_TRUE(episode_sheet(*studio, "Host Inputs"));
  ASSERT_TRUE(studio->sheet_state.host_draft);
  EXPECT_GE(studio->podcast.input_devices.size(), 2u);
  studio->sheet_state.host_draft->devices = {"", ""};
  EXPECT_EQ(studio->handle_command("submit").error().text(), podcast::kInputsNotReady);
  EXPECT_EQ(studio->prefs.host_inputs[1], "Sine source at 660 Hz");
  EXPECT_EQ(studio->sheet, "Host Inputs");
}

TEST_F(HostSaveTest, StopAndSaveGivesBothTracksATakeOfTheirTone) {
  studio->prefs.transcribe = true;
  record_a_second();
  // Record Both and Import Stereo wait while the previous tracks are still being saved.
  studio->run_command("record");
  ASSERT_FALSE(studio->pod_capture);
  ASSERT_TRUE(studio->podcast.save) << studio->status;
  EXPECT_EQ(record_both_hosts(*studio).error().text(), podcast::kWaitForSave);
  EXPECT_EQ(start_stereo_import(*studio, script.root() / "any.wav").error().text(),
            podcast::kWaitForSave);

  ASSERT_TRUE(saved());
  expect_saved();
  expect_tones_on_both_tracks();
  EXPECT_GE(track_take(0).duration_ms, 1000u);
  // The recording's segments went into the takes.
  EXPECT_TRUE(quorvel_audio::device::recovery::find_unfinished(studio->store).empty());
  // Both new takes wait for the transcriber.
  for (std::size_t host = 0; host < 2; ++host) {
    EXPECT_TRUE(
        studio->words.pending.contains(words::PendingKey{tracks[host], track_take(host).id}))
        << host;
  }
  EXPECT_TRUE(studio->store.changed() == false);
}

TEST_F(HostSaveTest, AStereoFileSplitsIntoTheTwoTracks) {
  const auto stereo = script.root() / "conversation.wav";
  std::vector<float> samples;
  for (int i = 0; i < 48000; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    samples.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * t)));
    samples.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 660 * t)));
  }
  quorvel_audio::test_support::write_wav(stereo,
                                         quorvel_audio::test_support::make_clip(samples, 2));
  // The chooser answers with the file; the command itself only asks.
  machine.dialogs.next_choice = stereo;
  studio->run_command("pod-import");
  ASSERT_TRUE(studio->sheet_state.chooser);
  EXPECT_EQ(studio->sheet_state.chooser->title, podcast::kStereoTitle);
  ASSERT_TRUE(tick_until([&] {
    machine.executor.run_all();
    return studio->podcast.save.has_value() || !studio->status.empty();
  })) << studio->status;
  ASSERT_TRUE(saved());
  EXPECT_EQ(studio->status, podcast::kBothSaved);
  expect_tones_on_both_tracks();
  EXPECT_EQ(track_samples(0).size(), 48000u);
}

TEST_F(HostSaveTest, ARefusedCommitKeepsTheRecordingForRecovery) {
  record_a_second();
  ASSERT_TRUE(stop_recording(*studio, false));
  ASSERT_TRUE(studio->podcast.save);
  ASSERT_TRUE(testing::eventually([&] { return studio->podcast.save->finished(); }, 20s));
  // Another program swaps the episode's tracks while they were being written.
  {
    auto other = quorvel_core::Store::open(script.root());
    ASSERT_TRUE(other);
    auto& swapped = other->project.episodes[0].tracks;
    std::swap(swapped[0], swapped[1]);
    auto committed = other->commit({});
    ASSERT_TRUE(committed) << committed.error().joined();
  }
  studio_poll_tick(*studio);
  EXPECT_FALSE(studio->podcast.save);
  EXPECT_EQ(studio->status, quorvel_audio::split::kHostsChangedMessage);
  for (const auto& track : tracks) {
    SCOPED_TRACE(track);
    EXPECT_EQ(line(track).takes.size(), 0u);
  }
  // Both hosts' segments are still there, and offered at once.
  const auto unfinished = quorvel_audio::device::recovery::find_unfinished(studio->store);
  EXPECT_EQ(unfinished.size(), 2u);
  EXPECT_EQ(studio->recoveries.size(), 2u);
  EXPECT_EQ(studio->sheet, kRecoverSheet);
}

TEST_F(HostSaveTest, PlayBothPlaysTheTwoTracksThroughTheSink) {
  record_a_second();
  ASSERT_TRUE(stop_recording(*studio, false));
  ASSERT_TRUE(saved());
  expect_saved();

  const auto [rate, channels] = playback_testing::default_output();
  playback_testing::MonitorRecorder monitor(rate, channels);
  ASSERT_TRUE(monitor.ok()) << monitor.error();
  ASSERT_TRUE(studio->handle_command("play")) << studio->status;
  ASSERT_TRUE(studio->playback);
  ASSERT_TRUE(tick_until([&] { return !studio->playback; }));
  const auto heard = playback_testing::channel_of(monitor.stop(), channels, 0);
  ASSERT_GT(heard.size(), rate / 2);
  const double both = tone_power(heard, 440, rate) + tone_power(heard, 660, rate);
  EXPECT_GT(tone_power(heard, 440, rate), both / 10);
  EXPECT_GT(tone_power(heard, 660, rate), both / 10);
  EXPECT_LT(tone_power(heard, 1000, rate), both / 100);

  // "play" while playing stops instead.
  ASSERT_TRUE(studio->handle_command("play"));
  ASSERT_TRUE(studio->playback);
  ASSERT_TRUE(studio->handle_command("play"));
  EXPECT_FALSE(studio->playback);
}

TEST_F(HostSaveTest, ClosingTheWindowSavesARunningRecordingFirst) {
  record_a_second();
  EXPECT_TRUE(studio->finish_recording_on_close()) << studio->status;
  EXPECT_FALSE(studio->podcast.save);
  auto reopened = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(reopened);
  for (const auto& track : tracks) {
    EXPECT_EQ((*reopened->project.line(track))->takes.size(), 1u) << track;
  }
}

}  // namespace
}  // namespace quorvel_gui
