// Recording from the window against a real sound server: a private PulseAudio daemon whose sine
// source is the default input.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "capture_fixtures.hpp"
#include "quorvel/audio/device.hpp"
#include "quorvel/audio/recovery.hpp"
#include "quorvel/gui/model/poll.hpp"
#include "quorvel/gui/model/recording.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "recording_fixture.hpp"
#include "support/programs.hpp"

namespace quorvel_gui {
namespace {

using namespace std::chrono_literals;
using quorvel_audio::device::testing::eventually;
using quorvel_audio::device::testing::pitch_of;
using quorvel_audio::device::testing::read_samples;
namespace fs = std::filesystem;
namespace device = quorvel_audio::device;
using testing::files_in;
using testing::RecordingTest;
using testing::TwoHostTest;

TEST_F(RecordingTest, RecordTwiceSavesTheToneAsTheLinesActiveTake) {
  select("L2");
  // The same command starts a recording and, when sent again, stops and saves it.
  studio->run_command("record");
  ASSERT_TRUE(studio->recording) << studio->status;
  EXPECT_EQ(studio->microphone, kMicrophoneGranted);
  // Two seconds at 48000 Hz. The ticks made while waiting are also what fills the input history
  // and the held peak checked next.
  ASSERT_TRUE(record_for(2 * 48000));
  EXPECT_FALSE(studio->recorder.history.empty());
  EXPECT_LE(studio->recorder.history.size(), kInputHistory);
  EXPECT_GT(studio->recorder.peak_hold, 0.0f);

  // Pause halts the input; "reset" forgets the held peak.
  studio->run_command("pause");
  EXPECT_TRUE(studio->recording->capture->meter->halted.load());
  studio->run_command("pause");
  EXPECT_FALSE(studio->recording->capture->meter->halted.load());
  studio->run_command("reset");
  // Nothing ticks between the command and this check, so no new input can raise the peak again.
  EXPECT_EQ(studio->recorder.peak_hold, 0.0f);

  studio->run_command("record");
  ASSERT_FALSE(studio->recording);
  const auto& recorded = line("L2");
  ASSERT_EQ(recorded.takes.size(), 1u);
  EXPECT_EQ(recorded.active(), &recorded.takes[0]);
  // The take remembers the hash of the text it was read from, so a later edit of the line can be
  // told apart.
  EXPECT_EQ(recorded.takes[0].text_sha256, quorvel_core::hash(recorded.text));
  const auto samples = active_samples("L2");
  // At least, not exactly: the input goes on delivering frames until the second command stops it.
  EXPECT_GE(samples.size(), 2u * 48000);
  EXPECT_NEAR(pitch_of(samples, 48000), 440.0, 1.0);
  // No unfinished segment is left over that would be offered for recovery.
  EXPECT_TRUE(studio->recoveries.empty());
}

TEST_F(RecordingTest, NextCutsOneTakePerLineAndLosesNoFrameAtTheSeams) {
  select("L2");
  studio->run_command("record");
  ASSERT_TRUE(studio->recording) << studio->status;
  // A shared pointer of our own, because the recording is gone by the time the total is compared.
  // The same meter counts on through all three lines.
  const auto meter = studio->recording->capture->meter;
  // Half a second, counted from the start of the current segment, so each line gets its own half
  // second.
  ASSERT_TRUE(record_for(24000));
  studio->run_command("next");
  EXPECT_EQ(studio->prefs.line, "L3");
  EXPECT_EQ(studio->recording->line, "L3");
  ASSERT_TRUE(record_for(24000));
  studio->run_command("next");
  EXPECT_EQ(studio->prefs.line, "L4");
  ASSERT_TRUE(record_for(24000));
  // The last visible line: "next" stops and saves.
  studio->run_command("next");
  ASSERT_FALSE(studio->recording) << studio->status;

  uint64_t total = 0;
  std::vector<float> joined;
  for (const char* id : {"L2", "L3", "L4"}) {
    SCOPED_TRACE(id);
    ASSERT_NE(line(id).active(), nullptr);
    EXPECT_EQ(line(id).active()->text_sha256, quorvel_core::hash(line(id).text));
    // The samples are gathered in recording order, so joined holds the signal as it came from the
    // source.
    const auto samples = active_samples(id);
    total += samples.size();
    joined.insert(joined.end(), samples.begin(), samples.end());
  }
  EXPECT_EQ(line("L3").takes.size(), 2u);  // the earlier take stays
  // One capture ran throughout, so the three takes together must hold just what the meter counted.
  // A frame dropped at a cut would make the sum smaller, a frame saved twice would make it larger.
  EXPECT_EQ(total, meter->frames.load());
  EXPECT_NEAR(pitch_of(joined, 48000), 440.0, 1.0);
}

TEST_F(RecordingTest, AbortKeepsTheSegmentInTheLinesTrash) {
  select("L2");
  studio->run_command("record");
  ASSERT_TRUE(studio->recording) << studio->status;
  // A fifth of a second, enough for the pitch to be measured later.
  ASSERT_TRUE(record_for(9600));
  studio->run_command("abort");
  EXPECT_FALSE(studio->recording);
  EXPECT_EQ(studio->status, kRecordingDiscarded);
  // Neither the project nor the folder of takes keeps a trace; the audio survives in the trash
  // alone.
  EXPECT_TRUE(line("L2").takes.empty());
  EXPECT_TRUE(files_in(script.root() / "takes" / "L2").empty());
  const auto trashed = files_in(script.root() / "trash" / "L2");
  ASSERT_EQ(trashed.size(), 1u);
  // The segment keeps its unfinished name, as it never became a take, but its samples can still be
  // read.
  EXPECT_TRUE(trashed[0].filename().string().ends_with(".wav.tmp"));
  EXPECT_NEAR(pitch_of(read_samples(trashed[0]), 48000), 440.0, 1.0);
}

TEST_F(RecordingTest, RetryTrashesTheOldTakeOnlyOnceTheNewCaptureRuns) {
  select("L1");
  // Copied as a string, because the active take changes in the course of the test.
  const std::string old_take = line("L1").active()->id;

  // An input that cannot be opened: the old take stays and Audio Setup opens.
  studio->prefs.input = "Headset";
  studio->run_command("retry");
  EXPECT_FALSE(studio->recording);
  EXPECT_EQ(studio->status, device::kDeviceUnavailableMessage);
  EXPECT_EQ(studio->sheet, kAudioSetupSheet);
  ASSERT_NE(line("L1").active(), nullptr);
  EXPECT_EQ(line("L1").active()->id, old_take);
  // Had the old take been trashed before the input was opened, this failure would have cost the
  // user a take for nothing.
  EXPECT_FALSE(line("L1").active()->trashed);

  studio->sheet.clear();
  studio->prefs.input.clear();
  studio->run_command("retry");
  ASSERT_TRUE(studio->recording) << studio->status;
  EXPECT_EQ(studio->prefs.line, "L1");
  // The old take is marked as soon as the new capture runs, before anything new is saved. It stays
  // in the list, so index 0 still finds it.
  EXPECT_TRUE(line("L1").takes[0].trashed);
  ASSERT_TRUE(record_for(9600));
  // Saves the new take, which then becomes the active one.
  studio->run_command("record");
  ASSERT_NE(line("L1").active(), nullptr);
  EXPECT_NE(line("L1").active()->id, old_take);
}

TEST_F(RecordingTest, ASoundCheckStopsByItselfAfterThreeSecondsAndLeavesNoTake) {
  // Counted for every line, since a sound check must not add a take to any of them.
  std::vector<std::size_t> takes;
  for (const auto& each : studio->store.project.lines) takes.push_back(each.takes.size());
  studio->run_command("test");
  ASSERT_TRUE(studio->recording) << studio->status;
  EXPECT_TRUE(studio->test_recording);
  // No second command is sent: the ticks alone have to end the sound check.
  ASSERT_TRUE(tick_until([&] { return !studio->recording; }));

  ASSERT_TRUE(studio->recorder.sound_check_result);
  EXPECT_TRUE(studio->recorder.sound_check_result->done);
  EXPECT_GT(studio->recorder.sound_check_result->peak, 0.0f);
  ASSERT_TRUE(studio->recorder.sound_check_clip);
  // Three seconds is the least the clip may hold. The upper bound allows for ticks that come late,
  // but not for a check that fails to stop.
  EXPECT_GE(studio->recorder.sound_check_clip->frames(), 3u * 48000);
  EXPECT_LT(studio->recorder.sound_check_clip->frames(), 6u * 48000);
  std::vector<std::size_t> after;
  for (const auto& each : studio->store.project.lines) after.push_back(each.takes.size());
  EXPECT_EQ(after, takes);
  EXPECT_FALSE(fs::exists(script.root() / "takes" / kSoundCheckLine));
  // files_in gives an empty list for a missing folder too, so this holds whether the folder was
  // removed or just emptied.
  EXPECT_TRUE(files_in(script.root() / kSoundCheckFolder / "takes" / kSoundCheckLine).empty());
}

TEST_F(RecordingTest, AnUnloadedSourceSavesWhatWasRecordedAndSaysSo) {
  select("L2");
  studio->run_command("record");
  ASSERT_TRUE(studio->recording) << studio->status;
  ASSERT_TRUE(record_for(9600));
  // Takes the microphone away in the middle of the recording, as pulling out a cable would.
  ASSERT_TRUE(server.pactl({"unload-module", "module-sine-source"}));
  ASSERT_TRUE(tick_until([&] { return !studio->recording; }));
  // The status names the lost device, although the take itself was saved as usual.
  EXPECT_EQ(studio->status, kDeviceDisconnected);
  ASSERT_NE(line("L2").active(), nullptr);
  EXPECT_NEAR(pitch_of(active_samples("L2"), 48000), 440.0, 1.0);
}

TEST_F(RecordingTest, TheWavSizeLimitStopsAndSavesTheTake) {
  select("L2");
  studio->run_command("record");
  ASSERT_TRUE(studio->recording) << studio->status;
  ASSERT_TRUE(record_for(9600));
  // The writer raises this flag when the segment holds what one WAV file can.
  studio->recording->capture->meter->finalizing.store(true);
  // A single tick has to see the flag, stop the capture and save the take.
  const TickResult tick = studio_poll_tick(*studio);
  EXPECT_TRUE(tick.redraw);
  EXPECT_FALSE(studio->recording);
  EXPECT_EQ(studio->status, kSizeLimitReached);
  ASSERT_NE(line("L2").active(), nullptr);
}

TEST_F(RecordingTest, ARecordOverEndsInReviewPickupWithItsClip) {
  select("L1");
  const std::size_t takes = line("L1").takes.size();
  studio->run_command("record");
  ASSERT_TRUE(studio->recording) << studio->status;
  // Set on the running recording to turn it into a record-over of the active take; from here on
  // "next" and "record" behave differently.
  studio->recording->pickup = PickupTarget{"L1", line("L1").active()->id, {48000, 96000}};
  ASSERT_TRUE(record_for(9600));
  studio->run_command("next");  // a record-over stays on its line
  EXPECT_EQ(studio->recording->line, "L1");
  studio->run_command("record");
  EXPECT_FALSE(studio->recording);
  EXPECT_EQ(studio->sheet, kReviewPickupSheet);
  ASSERT_TRUE(studio->recorder.pickup_clip);
  EXPECT_NEAR(pitch_of(studio->recorder.pickup_clip->samples, 48000), 440.0, 1.0);
  // The new audio waits as a clip for the user's decision, so the line has gained no take.
  EXPECT_EQ(line("L1").takes.size(), takes);
}

// Where the samples of a WAV file begin: just past its "data" chunk header.
std::size_t data_offset(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(256, '\0');
  in.read(head.data(), 256);
  // The search covers just the bytes really read. A file whose header is not written yet therefore
  // gives 0, which stands for not found.
  const auto at = head.substr(0, static_cast<std::size_t>(in.gcount())).find("data");
  // Four bytes of chunk name and four of chunk size come before the samples: with the name at 36
  // they begin at 44.
  return at == std::string::npos ? 0 : at + 8;
}

// Whole 24-bit mono frames on disk.
uint64_t frames_on_disk(const fs::path& path) {
  const std::size_t offset = data_offset(path);
  std::error_code error;
  const auto size = fs::file_size(path, error);
  // A missing file or an unfinished header counts as no frames, so a caller that polls simply
  // tries again.
  if (error || offset == 0 || size < offset) return 0;
  // Worked out from the file's size, not from the length in its header, which need not be up to
  // date while recording. The division drops a frame written in part: 100 bytes make 33 frames.
  return (size - offset) / 3;
}

TEST_F(RecordingTest, AKilledRecordingIsOfferedForRecoveryWithEveryFlushedFrame) {
  // Closes the studio of this test first, so that the child is the one recording in the script.
  studio.reset();
  quorvel_core::test_support::ProgramStreams streams;
  // The child's error output goes to a file, where it can be read if the child fails.
  streams.errors = support_folder.path() / "child.log";
  const pid_t child = quorvel_core::test_support::start_program(
      {QUORVEL_RECORD_CHILD, script.root().string(), "L2", support_folder.path().string()},
      streams);
  ASSERT_GT(child, 0);
  // Keeps the child from outliving the test if an assertion returns early.
  quorvel_core::test_support::KillOnExit reap{child};

  const fs::path folder = script.root() / "takes" / "L2";
  ASSERT_TRUE(eventually(
      [&] {
        const auto found = files_in(folder);
        // Waits for at least two seconds of audio on disk, in one segment, so that the kill comes
        // in the middle of a real recording.
        return found.size() == 1 && frames_on_disk(found[0]) >= 2u * 48000;
      },
      20s));
  const fs::path segment = files_in(folder).at(0);
  // SIGKILL cannot be caught, so the child has no chance to finish the file or tidy up.
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  // The child must be gone before the file is measured; until then it could still write to it.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // The child has been waited for, and the system may give its number to another process, so the
  // guard must not use it any more.
  reap.pid = -1;
  const uint64_t flushed = frames_on_disk(segment);

  studio = open();
  // Recoveries name the segment relative to the script's folder.
  const std::string name = "takes/L2/" + segment.filename().string();
  ASSERT_EQ(studio->recoveries, (std::vector<Recovery>{{"L2", name}}));
  EXPECT_EQ(studio->sheet, kRecoverSheet);
  auto recovered = device::recovery::recover_take(studio->store, "L2", name);
  ASSERT_TRUE(recovered) << recovered.error().joined();
  const auto samples = active_samples("L2");
  // Recovery must keep each whole frame that reached the disk, neither cutting the end nor padding
  // it.
  EXPECT_EQ(samples.size(), flushed);
  EXPECT_NEAR(pitch_of(samples, 48000), 440.0, 1.0);
}

// The permission as the system answers it; no recording starts without a grant.
TEST_F(RecordingTest, TheMicrophoneGateFollowsTheSystemsAnswer) {
  auto& microphone = machine.microphone;

  // An archived line is refused before anything is asked.
  microphone.state = 0;
  select("A1");
  // Set once more after select, whose refresh of the lines might have moved off the archived one.
  studio->prefs.line = "A1";
  studio->run_command("record");
  EXPECT_EQ(studio->status, kUnarchiveFirst);
  EXPECT_EQ(microphone.requests, 0);

  // Not asked yet: one request; while it waits nothing is asked again and nothing records; the
  // grant runs the command again.
  select("L2");
  // Holds back the system's answer, so that the time between request and answer can be examined.
  microphone.hold = true;
  studio->run_command("record");
  EXPECT_EQ(studio->microphone, kMicrophonePending);
  studio->run_command("record");
  EXPECT_EQ(microphone.requests, 1);
  EXPECT_FALSE(studio->recording);
  bool redraw = false;
  EXPECT_TRUE(poll_studio(*studio, redraw));
  ASSERT_TRUE(microphone.held);
  // Gives the held answer. It takes effect when the main-thread work is run on the next line, and
  // that also starts the recording without another command.
  microphone.held(true);
  machine.executor.run_main();
  EXPECT_EQ(studio->microphone, kMicrophoneGranted);
  ASSERT_TRUE(studio->recording) << studio->status;
  // Ends the recording so that the later checks that nothing records mean something.
  studio->run_command("abort");

  // Granted already: "enable" only shows the Microphone screen.
  studio->run_command("enable");
  EXPECT_EQ(studio->sheet, kMicrophoneSheet);
  EXPECT_FALSE(studio->recording);
  studio->sheet.clear();

  // Refused: "record" shows the Microphone screen, "test" only stops.
  for (const int status : {1, 2}) {
    SCOPED_TRACE(status);
    microphone.state = status;
    studio->run_command("record");
    EXPECT_EQ(studio->microphone, kMicrophoneRefused);
    EXPECT_EQ(studio->sheet, kMicrophoneSheet);
    // Cleared so that the empty sheet after "test" shows that the sound check did not open the
    // screen.
    studio->sheet.clear();
    studio->run_command("test");
    EXPECT_EQ(studio->sheet, "");
    EXPECT_FALSE(studio->recording);
  }

  // Allowed in the system's settings while the Microphone screen is open: the next tick grants.
  studio->sheet = kMicrophoneSheet;
  microphone.state = 3;
  // Reset, so that a true value afterwards comes from this tick.
  redraw = false;
  ASSERT_TRUE(poll_studio(*studio, redraw));
  EXPECT_EQ(studio->microphone, kMicrophoneGranted);
  EXPECT_TRUE(redraw);
}

TEST_F(RecordingTest, ARefusedFirstRequestOpensTheMicrophoneScreenExceptForASoundCheck) {
  for (const char* command : {"record", "test"}) {
    SCOPED_TRACE(command);
    // A new studio for each command, because the refusal of the first round is remembered in the
    // studio.
    studio = open();
    select("L2");
    // Not asked yet, so the command has to send a request first; the refusal arrives when the
    // main-thread work is run.
    machine.microphone.state = 0;
    studio->run_command(command);
    machine.executor.run_main();
    EXPECT_EQ(studio->microphone, kMicrophoneRefused);
    EXPECT_EQ(studio->sheet, std::string(command) == "test" ? "" : kMicrophoneSheet);
    EXPECT_FALSE(studio->recording);
  }
}

TEST_F(TwoHostTest, AbortKeepsBothHostsSegmentsInTheTrash) {
  // Waits until both hosts' meters have passed 48000 frames, so each host has a segment that can
  // be moved.
  record_a_second();
  studio->run_command("abort");
  EXPECT_FALSE(studio->recording);
  EXPECT_FALSE(studio->pod_capture);
  EXPECT_EQ(studio->status, kRecordingDiscarded);
  // No pair is left to be treated as a finished recording of the two hosts.
  EXPECT_TRUE(studio->recorder.host_pairs.empty());
  for (const auto& track : tracks) {
    SCOPED_TRACE(track);
    EXPECT_TRUE(files_in(script.root() / "takes" / track).empty());
    // One file for each track: neither host's audio is lost and none lands in the other's folder.
    EXPECT_EQ(files_in(script.root() / "trash" / track).size(), 1u);
  }
}

}  // namespace
}  // namespace quorvel_gui
