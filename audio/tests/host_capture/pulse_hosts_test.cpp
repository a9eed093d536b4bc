// Two hosts recorded from a real sound server: two sine sources stand for two microphones, and a
// two-channel device with one tone on each channel for one microphone pair on a shared interface.

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "capture_fixtures.hpp"
#include "pulse_server.hpp"
#include "quorvel/audio/device.hpp"
#include "quorvel/audio/host_capture.hpp"

namespace quorvel_audio::device {
namespace {

using namespace testing;

// Records two hosts through `HostInputs::start` and follows the audio to the saved takes. The
// fixture holds a sound server, a project and its first episode; a test starts a recording, waits
// on the meters that the audio callbacks advance, then ends it with `HostRecording::stop`. A kept
// pair goes on to `split::HostPair::attach`, while a refused or discarded one must leave no
// segments behind. Each host has its own tone, so swapped or mixed tracks show up as a wrong
// pitch.
const std::string kSine440 = "Sine source at 440 Hz";
const std::string kSine660 = "Sine source at 660 Hz";
const std::string kPair = "Monitor of HostPair";

class PulseHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running());
    // Only the 660 Hz source is loaded here; the 440 Hz one has to be there already once the
    // server runs.
    ASSERT_TRUE(server_.pactl({"load-module", "module-sine-source", "source_name=sine660",
                               "rate=48000", "frequency=660"}));
    episode_ = project_.store.project.episodes.at(0);
  }

  // A two-channel device: 440 Hz on its first channel, 660 Hz on its second.
  void add_pair_device() {
    // The description matters: PulseAudio names the sink's monitor after it, which gives the
    // "Monitor of HostPair" that `kPair` selects.
    ASSERT_TRUE(server_.pactl({"load-module", "module-null-sink", "sink_name=pair", "channels=2",
                               "sink_properties=device.description=HostPair"}));
    for (const auto& [side, position, tone] :
         {std::tuple{"left", "front-left", "440"}, std::tuple{"right", "front-right", "660"}}) {
      // Each mono sink feeds one channel of the pair. Without remix=no the server could spread a
      // tone over both channels, and the pitch check for each track would mean nothing.
      ASSERT_TRUE(server_.pactl({"load-module", "module-remap-sink",
                                 std::string("sink_name=pair_") + side, "master=pair",
                                 "channels=1", "channel_map=mono",
                                 std::string("master_channel_map=") + position, "remix=no"}));
      ASSERT_TRUE(server_.pactl({"load-module", "module-sine", std::string("sink=pair_") + side,
                                 std::string("frequency=") + tone}));
    }
  }

  // Records until both hosts have a second of audio, then stops and saves through the split.
  void record_and_save(const HostInputs& inputs) {
    auto recording = inputs.start(project_.store, episode_);
    ASSERT_TRUE(recording) << recording.error().joined();
    // With a shared device there is no second recording, so the first meter stands for both hosts.
    const Meter& host1 = recording->second ? *recording->second->meter : *recording->first.meter;
    ASSERT_TRUE(eventually(
        [&] {
          return recording->first.meter->frames.load() > 48000 && host1.frames.load() > 48000;
        },
        std::chrono::seconds(20)));
    const auto peaks = recording->peaks();
    EXPECT_GT(peaks[0], 0.1f);
    EXPECT_GT(peaks[1], 0.1f);

    // False keeps the audio, so the result must hold a pair; with true it comes back empty, as the
    // discard test shows.
    auto pair = HostRecording::stop(std::move(*recording), false);
    ASSERT_TRUE(pair) << pair.error().joined();
    ASSERT_TRUE(*pair);
    auto tracks = split::HostPair::attach(std::move(**pair), project_.store, episode_.id);
    ASSERT_TRUE(tracks) << tracks.error().joined();
    EXPECT_EQ(*tracks, episode_.tracks);

    // Both takes were committed in one save, and the segments are gone.
    auto reopened = quorvel_core::Store::open(project_.root());
    // The takes are read from a store opened afresh from disk, so this proves what was saved and
    // not just what `project_.store` holds in memory.
    ASSERT_TRUE(reopened);
    std::vector<std::vector<float>> audio;
    for (const auto& track : episode_.tracks) {
      const auto& line = **reopened->project.line(track);
      ASSERT_EQ(line.takes.size(), 1u) << track;
      EXPECT_EQ(line.active_take_id, line.takes[0].id);
      audio.push_back(read_samples(project_ / line.takes[0].file));
      EXPECT_TRUE(project_.segments(track).empty()) << track;
    }
    // Both tracks must have the same length, whether they came from two devices or from one.
    ASSERT_EQ(audio[0].size(), audio[1].size());
    EXPECT_GT(audio[0].size(), 48000u);
    // The order counts: the first input must end up on the first track, at 440 Hz, and the second
    // at 660 Hz.
    EXPECT_NEAR(pitch_of(audio[0], 48000), 440.0, 1.0);
    EXPECT_NEAR(pitch_of(audio[1], 48000), 660.0, 1.0);
  }

  quorvel_audio::testing::PulseServer server_;
  CaptureProject project_;
  quorvel_core::episode::Episode episode_;
};

TEST_F(PulseHosts, TwoMicrophonesGiveTwoAlignedTracks) {
  record_and_save(HostInputs{{kSine440, kSine660}, {1, 1}});
}

TEST_F(PulseHosts, SharedDeviceRoutedToTwoChannelsGivesTheSame) {
  add_pair_device();
  // Channel numbers start at 1, so this takes the left channel for host one and the right channel
  // for host two.
  record_and_save(HostInputs{{kPair, kPair}, {1, 2}});
}

TEST_F(PulseHosts, MissingSecondDeviceRollsTheFirstBack) {
  // The first device exists and the second does not, so neither track may keep a segment from the
  // failed start.
  auto recording = HostInputs{{kSine440, "Headset"}, {1, 1}}.start(project_.store, episode_);
  ASSERT_FALSE(recording);
  EXPECT_EQ(recording.error().text(), kDeviceUnavailableMessage);
  EXPECT_TRUE(project_.segments(episode_.tracks[0]).empty());
  EXPECT_TRUE(project_.segments(episode_.tracks[1]).empty());
}

struct Refusal {
  const char* name;
  HostInputs inputs;
  std::string message;
};

TEST_F(PulseHosts, RefusesInputsThatCannotMakeTwoTracks) {
  // The third row leaves the second name empty; it falls back to the default input, which is the
  // 440 Hz source, so both hosts would get channel 1 of one device. The last row asks for channel
  // 2 of a source that has one channel.
  const Refusal cases[] = {
      {"no channel for host one", {{kSine440, kSine660}, {0, 1}}, kHostChannelMessage},
      {"no channel for host two", {{kSine440, kSine660}, {1, 0}}, kHostChannelMessage},
      {"one device, one channel twice", {{kSine440, ""}, {1, 1}}, kSameHostChannelMessage},
      {"one channel too many", {{kSine440, kSine440}, {1, 2}}, kInputFormatMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto recording = c.inputs.start(project_.store, episode_);
    ASSERT_FALSE(recording);
    EXPECT_EQ(recording.error().text(), c.message);
    EXPECT_TRUE(project_.segments(episode_.tracks[0]).empty());
  }
}

TEST_F(PulseHosts, DiscardDeletesBothSegmentsAndPeaksResetBetweenCalls) {
  auto recording = HostInputs{{kSine440, kSine660}, {1, 1}}.start(project_.store, episode_);
  ASSERT_TRUE(recording) << recording.error().joined();
  ASSERT_TRUE(eventually([&] {
    return recording->first.meter->frames.load() > 0 && recording->second->meter->frames.load() > 0;
  }));
  // Halting both meters stops new peaks from arriving. The first `peaks` call then takes what had
  // built up, and the second must read zero on both sides.
  recording->first.meter->halted.store(true);
  recording->second->meter->halted.store(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a callback under way ends
  recording->peaks();
  EXPECT_EQ(recording->peaks(), (std::array<float, 2>{0.0f, 0.0f}));

  auto discarded = HostRecording::stop(std::move(*recording), true);
  ASSERT_TRUE(discarded) << discarded.error().joined();
  EXPECT_FALSE(*discarded);
  EXPECT_TRUE(project_.segments(episode_.tracks[0]).empty());
  EXPECT_TRUE(project_.segments(episode_.tracks[1]).empty());
}

}  // namespace
}  // namespace quorvel_audio::device
