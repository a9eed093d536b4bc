// Audio Setup: the rows, chips, sound check status and meter read from a device list, and the
// sheet against a real sound server (a private PulseAudio daemon with two sine sources, at 440
// and 880 Hz, and a null sink).

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "playback/playback_support.hpp"
#include "quorvel/gui/model/audio_setup.hpp"
#include "recording_fixture.hpp"

namespace quorvel_gui {
namespace {

using namespace std::chrono_literals;
using quorvel_audio::device::testing::pitch_of;
using quorvel_core::json::Value;
namespace playback_testing = quorvel_audio::playback_testing;
namespace setup = audio_setup;

Value entry(const char* name, const char* direction, int channels, bool is_default = false) {
  Value device = {{"name", name}, {"direction", direction}, {"channels", channels}};
  // The default flag is set only for the entry's own direction, so an input can never be marked as
  // the default output.
  device["default_input"] = is_default && std::string_view(direction) == "input";
  device["default_output"] = is_default && std::string_view(direction) == "output";
  return device;
}

// The sheet's model on a device list set by hand.
struct AudioSetupModelTest : testing::StudioFixture {
  void SetUp() override {
    script.save();
    studio = open();
    studio->sheet = kAudioSetupSheet;
    // Wide has more channels than the sheet offers chips for, and the stray string is not a device
    // at all; the readers must pass over it.
    draft().devices = Value::array({entry("Stereo Mic", "input", 2, true),
                                    entry("Mono Mic", "input", 1), entry("Wide", "input", 300),
                                    entry("Speakers", "output", 2, true), Value("stray")});
  }
  // A reference into the studio's own state, so a change made here is seen by the next call that
  // reads the sheet.
  AudioSetupDraft& draft() { return studio->sheet_state.audio_setup; }
  std::shared_ptr<Studio> studio;
};

TEST_F(AudioSetupModelTest, TheChannelChipsAndTheMonoWarningFollowTheInputAndTheFormat) {
  struct Case {
    const char* input;
    uint16_t channels;  // of the recording
    std::vector<std::size_t> chips;
    bool warning;
  };
  // Wide has 300 channels but gets chips only for 1 to 256, followed by the 0 chip.
  std::vector<std::size_t> wide;
  for (std::size_t c = 1; c <= 256; ++c) wide.push_back(c);
  wide.push_back(0);
  // Chips appear only for a mono recording from an input with more than one channel. The warning
  // is the opposite case, a stereo recording from an input with one channel. An empty name stands
  // for the default input, here Stereo Mic, and an input that is gone gives neither.
  const std::vector<Case> cases{
      {"Stereo Mic", 1, {1, 2, 0}, false},
      {"Stereo Mic", 2, {}, false},
      {"Mono Mic", 2, {}, true},
      {"Mono Mic", 1, {}, false},
      {"Wide", 1, wide, false},
      {"", 1, {1, 2, 0}, false},  // the default input
      {"Gone", 1, {}, false},
  };
  for (const auto& c : cases) {
    draft().input = c.input;
    draft().format.channels = c.channels;
    EXPECT_EQ(setup::channel_chips(*studio), c.chips) << c.input << " " << c.channels;
    EXPECT_EQ(setup::mono_warning(*studio), c.warning) << c.input << " " << c.channels;
  }
  // Without an entry marked as the default input, the system default reports no channels.
  draft().devices[0]["default_input"] = false;
  draft().input.clear();
  draft().format.channels = 1;
  EXPECT_TRUE(setup::channel_chips(*studio).empty());
  EXPECT_EQ(setup::input_device_channels(draft().devices, "Mono Mic"), 1u);
  EXPECT_EQ(setup::devices_by_direction(draft().devices, "output").size(), 1u);
}

TEST_F(AudioSetupModelTest, TheDeviceMenusNameTheDefaultAndMarkWhatIsGone) {
  auto input = setup::device_menu(*studio, "input");
  EXPECT_EQ(input.label, "System Default · Stereo Mic");
  EXPECT_FALSE(input.unavailable);
  // The first, empty name is the system default; choosing it clears the stored name.
  EXPECT_EQ(input.names, (std::vector<std::string>{"", "Stereo Mic", "Mono Mic", "Wide"}));
  draft().output = "Headset";
  auto output = setup::device_menu(*studio, "output");
  EXPECT_EQ(output.label, "Headset");
  // A chosen device that is not in the list keeps its name as the label but does not become one of
  // the names on offer.
  EXPECT_TRUE(output.unavailable);
  EXPECT_EQ(output.names, (std::vector<std::string>{"", "Speakers"}));
  // No entry of a kind: the system default is unavailable too.
  draft().devices = Value::array({entry("Mono Mic", "input", 1)});
  draft().output.clear();
  output = setup::device_menu(*studio, "output");
  EXPECT_EQ(output.label, "System Default");
  EXPECT_TRUE(output.unavailable);
  // Mono Mic exists but is not marked as the default, so the label has no device name to add.
  EXPECT_EQ(setup::device_menu(*studio, "input").label, "System Default");
}

TEST_F(AudioSetupModelTest, TheSoundCheckReadsItsResultByThreshold) {
  struct Case {
    float peak;
    const char* status;
    setup::Tone tone;
    const char* label;
  };
  // The status is chosen by the raw peak, not by the rounded label: 0.032 is -29.897 dBFS and
  // 0.0319 is -29.924, both shown as -29.9, yet only the second counts as quiet. A peak of zero
  // has no logarithm and gets its own label.
  const std::vector<Case> cases{
      {0.9999f, "Clipped. Lower the input gain.", setup::Tone::Red, "-0.0 dBFS"},
      {0.032f, "Sound check complete", setup::Tone::Green, "-29.9 dBFS"},
      {0.0319f, "Quiet signal. Try moving closer.", setup::Tone::Orange, "-29.9 dBFS"},
      {0.00099f, "No signal. Check your input and channel.", setup::Tone::Orange, "-60.1 dBFS"},
      {0.0f, "No signal. Check your input and channel.", setup::Tone::Orange, "−∞ dBFS"},
  };
  EXPECT_EQ(setup::check_status(*studio).text, "Record three seconds and hear them back.");
  EXPECT_EQ(setup::test_button(*studio)->label, "Test Input");
  EXPECT_EQ(setup::meter(*studio).label, "– dBFS");
  for (const auto& c : cases) {
    studio->recorder.sound_check_result = SoundCheckResult{c.peak, true};
    const auto status = setup::check_status(*studio);
    EXPECT_EQ(status.text, c.status) << c.peak;
    EXPECT_EQ(status.tone, c.tone) << c.peak;
    EXPECT_EQ(setup::meter(*studio).label, c.label) << c.peak;
    EXPECT_EQ(setup::test_button(*studio)->label, "Test Again");
  }
  // The last result is still set, so this also shows that the state of the microphone comes before
  // any result.
  studio->microphone = kMicrophoneRefused;
  EXPECT_EQ(setup::check_status(*studio).text, "Microphone access is off.");
  EXPECT_FALSE(setup::test_button(*studio));
  studio->microphone = kMicrophonePending;
  EXPECT_EQ(setup::check_status(*studio).text, "Waiting for microphone access…");
}

TEST_F(AudioSetupModelTest, ThePeakMarkerStopsOneDecibelShortOfFullScale) {
  // Sets a result with this peak and returns the numbers of the segments that are not off, along
  // with all the segments.
  const auto lit = [&](float peak) {
    studio->recorder.sound_check_result = SoundCheckResult{peak, true};
    const auto shown = setup::meter(*studio);
    std::vector<int> on;
    for (int i = 0; i < setup::kMeterSegments; ++i) {
      if (shown.segments[i] != setup::Segment::Off) on.push_back(i);
    }
    return std::make_pair(on, shown.segments);
  };
  // Full scale is 0 dBFS, above the last segment's level of -1.25. The marker still lights that
  // segment instead of running off the end.
  auto [full, segments] = lit(1.0f);
  EXPECT_EQ(full, std::vector<int>{47});
  EXPECT_EQ(setup::segment_level(47), -1.25f);
  EXPECT_EQ(segments[47], setup::Segment::Red);
  EXPECT_EQ(lit(0.1f).first, std::vector<int>{32});  // -20 dBFS
  EXPECT_EQ(lit(0.1f).second[32], setup::Segment::Green);
  EXPECT_EQ(lit(0.3f).second[40], setup::Segment::Amber);  // -10.5 dBFS
  // 0.0005 is about -66 dBFS.
  EXPECT_TRUE(lit(0.0005f).first.empty());                 // below the meter
}

TEST_F(AudioSetupModelTest, TheFormatLineNamesRateDepthAndChannels) {
  // The braces hold rate, channels and bits, while the text puts the depth before the channels. A
  // whole number of kilohertz is written without a decimal.
  EXPECT_EQ(setup::format_summary({44100, 1, 16}), "44.1 kHz · 16-bit · Mono");
  EXPECT_EQ(setup::format_summary({48000, 2, 24}), "48 kHz · 24-bit · Stereo");
  EXPECT_EQ(setup::format_summary({96000, 1, 32}), "96 kHz · 32-bit · Mono");
}

// The project folder's writes of project.json while it lives.
class ProjectWrites {
 public:
  // Watches the folder, because a file renamed over project.json would not be seen by a watch on
  // the old file. A move into place and a close after writing both count. Non-blocking, so that
  // count() can read until the queue is empty and then return.
  explicit ProjectWrites(const std::filesystem::path& root)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, root.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~ProjectWrites() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Takes the events queued since the last call and returns the total since construction, so calls
  // can be repeated without losing any.
  int count() {
    // Events are read in place through a cast, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      // With nothing left to read, the non-blocking descriptor gives -1, which ends the loop.
      if (got <= 0) return count_;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // An event without a name has a length of 0 and no text to compare. Writes to other files
        // in the folder, such as a temporary one, are skipped.
        if (event->len > 0 && std::string_view(event->name) == "project.json") ++count_;
        // Each event is a fixed header and a padded name. For project.json that is 16 bytes and 13
        // with the closing null, padded to 16, so the next event starts 32 bytes on.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  // -1 if inotify could not start; tests check ok() first, because count() would then stay at 0.
  int fd_;
  int count_ = 0;
};

// The recording fixture's server, with a second sine source at 880 Hz.
struct AudioSetupTest : testing::RecordingTest {
  void SetUp() override {
    // The base starts the server, which has to run before another source can be loaded into it.
    RecordingTest::SetUp();
    ASSERT_TRUE(server.pactl({"load-module", "module-sine-source", "source_name=sine880",
                              "rate=48000", "frequency=880"}));
  }
  // The name of the input whose name holds `part`.
  std::string input_named(std::string_view part) {
    // Reads the sheet's device list, so Audio Setup has to be open already. The empty name of the
    // system default never matches.
    for (const auto& name : setup::device_menu(*studio, "input").names) {
      if (name.find(part) != std::string::npos) return name;
    }
    ADD_FAILURE() << "no input named like " << part;
    return {};
  }
};

TEST_F(AudioSetupTest, TheMenusListBothSourcesAndTheSink) {
  studio->run_command("Audio Setup");
  ASSERT_EQ(studio->sheet, kAudioSetupSheet) << studio->status;
  studio->run_command("device-menu:input");
  const auto inputs = setup::device_menu(*studio, "input");
  EXPECT_TRUE(inputs.open);
  // Counts by frequency because only that part of the source names matters here; the list may hold
  // other inputs as well.
  const auto sines = std::count_if(inputs.names.begin(), inputs.names.end(), [](const auto& name) {
    return name.find("440") != std::string::npos || name.find("880") != std::string::npos;
  });
  EXPECT_EQ(sines, 2) << ::testing::PrintToString(inputs.names);
  EXPECT_EQ(inputs.names.front(), "");
  EXPECT_NE(inputs.label.find("System Default · "), std::string::npos);
  const auto outputs = setup::device_menu(*studio, "output");
  EXPECT_FALSE(outputs.open);
  EXPECT_NE(std::find(outputs.names.begin(), outputs.names.end(), "QuorvelTestSink"),
            outputs.names.end())
      << ::testing::PrintToString(outputs.names);
  EXPECT_FALSE(outputs.unavailable);

  // A device that went away stays chosen and is shown as unavailable.
  studio->run_command("output:Unplugged");
  EXPECT_TRUE(setup::device_menu(*studio, "output").unavailable);
  // Reading the devices again must not replace the choice with one that is present.
  studio->run_command("refresh-devices");
  EXPECT_EQ(studio->sheet_state.audio_setup.output, "Unplugged");
  EXPECT_TRUE(setup::device_menu(*studio, "output").unavailable);
}

TEST_F(AudioSetupTest, TheSecondSourceChosenHereIsTheOneRecorded) {
  studio->run_command("Audio Setup");
  ASSERT_EQ(studio->sheet, kAudioSetupSheet) << studio->status;
  const std::string second = input_named("880");
  studio->run_command("device-menu:input");
  studio->run_command("input:" + second);
  // Choosing a device also closes its menu.
  EXPECT_EQ(studio->sheet_state.audio_setup.device_menu, "");
  // Until the submit the choice lives only in the sheet's draft; this copies it to the
  // preferences, which the recording below uses.
  studio->run_command("submit");
  ASSERT_EQ(studio->sheet, "") << studio->status;
  EXPECT_EQ(studio->prefs.input, second);

  select("L2");
  studio->run_command("record");
  ASSERT_TRUE(studio->recording) << studio->status;
  ASSERT_TRUE(record_for(48000));
  studio->run_command("record");
  ASSERT_FALSE(studio->recording);
  ASSERT_NE(line("L2").active(), nullptr) << studio->status;
  // The other source sounds at 440 Hz, so the pitch proves which input was recorded, not just that
  // something was.
  EXPECT_NEAR(pitch_of(active_samples("L2"), 48000), 880.0, 2.0);
}

TEST_F(AudioSetupTest, TheSoundCheckRecordsThreeSecondsAndPlaysThemThroughTheSink) {
  const auto [rate, channels] = playback_testing::default_output();
  ASSERT_GT(rate, 0u);
  studio->run_command("Audio Setup");
  ASSERT_EQ(studio->sheet, kAudioSetupSheet) << studio->status;
  studio->run_command("input:" + input_named("440"));
  playback_testing::MonitorRecorder recorder(rate, channels);
  ASSERT_TRUE(recorder.ok()) << recorder.error();
  // The recorder must be running before the test plays, or the start of the tone would be cut off.
  std::this_thread::sleep_for(300ms);

  studio->run_command("test");
  ASSERT_TRUE(setup::test_capture_running(*studio)) << studio->status;
  EXPECT_EQ(setup::test_button(*studio)->label, "Stop & Listen");
  EXPECT_EQ(setup::check_status(*studio).text.rfind("Recording  ·  ", 0), 0u);
  EXPECT_EQ(setup::check_status(*studio).tone, setup::Tone::Red);
  // Nobody presses stop: the capture ends by itself after three seconds, and playback starts
  // within the same ticks.
  ASSERT_TRUE(tick_until([&] { return !studio->recording; }));
  ASSERT_TRUE(setup::test_playback_running(*studio)) << studio->status;
  EXPECT_EQ(setup::check_status(*studio).text, "Playing your test…");
  EXPECT_EQ(setup::test_button(*studio)->command, "test-stop");
  EXPECT_EQ(setup::test_button(*studio)->label, "Stop Playback");
  ASSERT_TRUE(studio->recorder.sound_check_clip);
  const auto recorded = studio->recorder.sound_check_clip->frames();
  // 144000 frames, three seconds at 48000 per second.
  EXPECT_EQ(recorded, 3u * 48000);

  ASSERT_TRUE(tick_until([&] { return !studio->playback; }));
  EXPECT_EQ(setup::check_status(*studio).text, "Sound check complete");
  EXPECT_EQ(setup::test_button(*studio)->label, "Test Again");
  EXPECT_EQ(studio->sheet, kAudioSetupSheet);
  // Lets the end of the sound reach the recorder after the studio has finished playing.
  std::this_thread::sleep_for(500ms);
  const auto heard = playback_testing::channel_of(recorder.stop(), channels, 0);

  float loudest = 0;
  for (const float sample : heard) loudest = std::max(loudest, std::fabs(sample));
  ASSERT_GT(loudest, 0.0f);
  // Both limits follow the recording: a quarter of its loudest sample, and a hundredth of a second
  // in frames, which is 480 at a rate of 48000. A single run means the clip was played once and
  // without a break.
  const auto runs = playback_testing::loud_runs(heard, loudest / 4, rate / 100);
  ASSERT_EQ(runs.size(), 1u);
  // Divided by the sink's rate, which may differ from the 48000 of the clip, so only the durations
  // can be compared, not the frame counts.
  const double seconds = static_cast<double>(runs[0].second - runs[0].first) / rate;
  EXPECT_NEAR(seconds, static_cast<double>(recorded) / 48000, 0.1);
  EXPECT_NEAR(playback_testing::tone_frequency(heard, runs[0].first, runs[0].second, rate), 440.0,
              5.0);
}

TEST_F(AudioSetupTest, AChangedFormatCommitsOnceAndAnUnchangedOneNothing) {
  // Must exist before the first command, since it sees only what happens after the watch is added.
  ProjectWrites writes(script.root());
  ASSERT_TRUE(writes.ok());
  const std::string before = script.bytes();

  studio->run_command("Audio Setup");
  ASSERT_EQ(studio->sheet, kAudioSetupSheet) << studio->status;
  // The spaces around the name are there to be trimmed, as the check on the preferences shows.
  studio->sheet_state.inputs.at("Editor app")->text = "  audacity ";
  studio->run_command("channel:0");
  studio->run_command("submit");
  ASSERT_EQ(studio->sheet, "") << studio->status;
  // Only the format is stored in the project. The channel and the editor go to the preferences, so
  // this submit has no reason to touch the file.
  EXPECT_EQ(writes.count(), 0);
  EXPECT_EQ(script.bytes(), before);
  // The devices, the channel and the editor are kept all the same.
  EXPECT_EQ(studio->prefs.channel, 0u);
  EXPECT_EQ(studio->prefs.editor, "audacity");

  studio->run_command("Audio Setup");
  studio->run_command("setup-tab:details");
  studio->run_command("rate:44100");
  studio->run_command("channels:2");
  studio->run_command("submit");
  ASSERT_EQ(studio->sheet, "") << studio->status;
  EXPECT_EQ(writes.count(), 1);
  auto saved = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(saved);
  // The depth was not changed in the sheet, so the 24 bits from before stay.
  EXPECT_EQ(saved->project.audio, (quorvel_core::Format{44100, 2, 24}));

  // A format that cannot be recorded is refused before anything is kept.
  studio->run_command("Audio Setup");
  studio->run_command("output:Elsewhere");
  studio->run_command("bits:12");
  studio->run_command("submit");
  EXPECT_EQ(studio->status, "Unsupported audio settings");
  // The output chosen together with the refused depth is not kept either, so the format has to be
  // checked before the preferences are written.
  EXPECT_EQ(studio->prefs.output, "");
  EXPECT_EQ(writes.count(), 1);
}

}  // namespace
}  // namespace quorvel_gui
