/*
 * Exercises recover_take, which turns the hidden .wav.tmp file of an interrupted recording into a
 * saved take. The tests build a valid WAV with the shared writer, damage its bytes, write it under
 * the hidden name and run the recovery. They then compare the file on disk, the line in memory
 * and, where saving matters, a store opened afresh. Successful runs must consume the hidden file.
 * Refusals must leave the line without a take, and a recording that is still locked by its writer
 * must not be touched.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "quorvel/audio/recovery.hpp"
#include "quorvel/core/hash.hpp"
#include "recovery_fixtures.hpp"

namespace quorvel_audio::device::recovery {
namespace {

using namespace testing;

const std::string kSegment = "takes/L1/.20250101T000000000Z.wav.tmp";

class Recover : public ::testing::Test {
 protected:
  // Writes `bytes` as L1's unfinished recording.
  void segment(const std::string& bytes, const std::string& name = kSegment) {
    write_bytes(project / name, bytes);
  }
  std::string wav(uint32_t rate, uint16_t channels, uint16_t bits, uint64_t frames) {
    return wav_bytes(project / "scratch.wav", rate, channels, bits, frames);
  }
  // Looks the line up anew on each call, so a test sees the state after a recovery or after
  // project.store has been replaced. The result refers into the store; fetch it after the
  // recovery, not before.
  const quorvel_core::Line& line(const std::string& id) { return **project.store.project.line(id); }

  RecoveryProject project;
};

// One damaged recording. `header` is the offset of the first sample, 44 or 68 bytes in these
// cases, and the 32-bit data size sits in the four bytes just before it, which is why the test
// reads and writes at header - 4.
struct Repair {
  const char* name;
  uint16_t channels;
  uint16_t bits;
  size_t header;
  uint64_t frames_written;
  size_t extra_bytes;  // bytes of a partial frame after the whole frames
  bool zero;           // sizes as before the first flush
};

// Whatever the header says, the take holds exactly the whole frames on disk and the header of
// its file agrees with the file's length.
TEST_F(Recover, RepairsToTheWholeFramesOnDisk) {
  // The sizes follow from header + frames * block: mono 16-bit gives 44 + 478 * 2 = 1000 bytes,
  // and stereo 24-bit gives 68 + 1000 * 6 = 6068 bytes with two more from the torn frame.
  const Repair cases[] = {
      {"mono 16 sizes zero, 1000 bytes", 1, 16, 44, 478, 0, true},
      {"mono 16, 1001 bytes cut to 1000", 1, 16, 44, 478, 1, true},
      {"stereo 24 ending two bytes into a frame", 2, 24, 68, 1000, 2, false},
      {"stereo 16 stale sizes from an earlier flush", 2, 16, 44, 4800, 3, false},
      {"mono 32-bit float sizes zero", 1, 32, 68, 2400, 3, true},
      {"one frame after a 44-byte header", 1, 16, 44, 1, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecoveryProject fresh;
    // One frame more than the case needs is written, so that the cut below can take the bytes of
    // the partial frame from real audio. extra_bytes must therefore stay below one frame.
    const std::string full =
        wav_bytes(fresh / "scratch.wav", 48000, c.channels, c.bits, c.frames_written + 1);
    ASSERT_FALSE(full.empty());
    const size_t block = c.channels * c.bits / 8u;
    std::string bytes = full.substr(0, c.header + c.frames_written * block + c.extra_bytes);
    if (c.zero) {
      bytes = zero_sizes(bytes, c.header);
    } else {
      // Sizes of a flush half a second earlier.
      put32(bytes, c.header - 4, static_cast<uint32_t>((c.frames_written / 2) * block));
    }
    write_bytes(fresh / kSegment, bytes);

    auto lines = recover_take(fresh.store, "L1", kSegment);
    ASSERT_TRUE(lines) << lines.error().joined();
    EXPECT_EQ(*lines, std::vector<std::string>{"L1"});
    const auto& take = (*fresh.store.project.line("L1"))->takes.at(0);
    const std::string file = read_bytes(fresh / take.file);
    EXPECT_EQ(file.size(), c.header + c.frames_written * block);
    EXPECT_EQ(get32(file, 4), file.size() - 8);
    EXPECT_EQ(get32(file, c.header - 4), file.size() - c.header);
    // The expected file is the undamaged one cut to the same length, with its two size fields
    // taken from the result because they were checked just above. Every other header byte and all
    // samples must match exactly.
    EXPECT_EQ(file, full.substr(0, file.size())
                        .replace(4, 4, file.substr(4, 4))
                        .replace(c.header - 4, 4, file.substr(c.header - 4, 4)));
    EXPECT_EQ(read_samples(fresh / take.file).size(), c.frames_written * c.channels);
    EXPECT_EQ(take.format, (quorvel_core::Format{48000, c.channels, c.bits}));
    // Whole milliseconds, rounded down: 478 frames at 48000 Hz are 9 ms, and the single frame of
    // the last case is 0 ms.
    EXPECT_EQ(take.duration_ms, c.frames_written * 1000 / 48000);
    EXPECT_FALSE(fs::exists(fresh / kSegment));
  }
}

TEST_F(Recover, TakeIsFilledAndSaved) {
  // 24-bit mono has the 68-byte header; frame 2 is one sample below full scale.
  std::string bytes = zero_sizes(wav(48000, 1, 24, 4800), 68);
  // Frame 2 starts at 68 + 2 * 3 = 74. The bytes ff ff 7f, lowest first, are 8388607, the largest
  // 24-bit sample.
  bytes[74] = static_cast<char>(0xff);
  bytes[75] = static_cast<char>(0xff);
  bytes[76] = 0x7f;
  segment(bytes);

  auto lines = recover_take(project.store, "L1", kSegment);
  ASSERT_TRUE(lines) << lines.error().joined();
  const auto& recovered = line("L1");
  ASSERT_EQ(recovered.takes.size(), 1u);
  const auto& take = recovered.takes[0];
  EXPECT_EQ(take.id, "t001");
  EXPECT_EQ(recovered.active_take_id, "t001");
  EXPECT_EQ(recovered.status, "recorded");
  EXPECT_TRUE(std::regex_match(take.file, std::regex("takes/L1/t001_[0-9]{8}T[0-9]{9}Z\\.wav")))
      << take.file;
  EXPECT_TRUE(std::regex_match(take.recorded_at, std::regex("[0-9-]{10}T[0-9:]{8}Z")));
  EXPECT_EQ(take.duration_ms, 100u);
  EXPECT_EQ(take.format, (quorvel_core::Format{48000, 1, 24}));
  EXPECT_EQ(take.text_sha256, quorvel_core::hash("Words of L1"));
  EXPECT_EQ(take.xruns, 0u);
  EXPECT_FALSE(take.trashed);
  EXPECT_TRUE(take.notes.empty());
  EXPECT_TRUE(take.edits.empty());
  EXPECT_FALSE(take.transcript);
  EXPECT_TRUE(take.extra.empty());

  // One sample at the positive limit is enough to mark the take as clipped, although 8388607 /
  // 8388608 lies just under 0 dBFS, at about -0.000001.
  const float loud = 8388607.0f / 8388608.0f;
  EXPECT_NEAR(take.peak_dbfs, 20 * std::log10(loud), 1e-6);
  EXPECT_TRUE(take.clipped);

  auto reopened = quorvel_core::Store::open(project.root());
  ASSERT_TRUE(reopened) << reopened.error().joined();
  // Comparing all lines of a store read back from disk with those in memory shows that the
  // recovery saved what it reports, not just updated its own copy.
  EXPECT_EQ(reopened->project.lines, project.store.project.lines);
  EXPECT_TRUE(line("L2").takes.empty());
}

TEST_F(Recover, SilentRecordingHasTheFloorLevel) {
  std::string bytes = wav(44100, 1, 16, 441);
  // The writer fills the file with a ramp, so the samples after the 44-byte header are cleared
  // here. The logarithm of a zero peak would be minus infinity; the take has to carry the finite
  // floor of -120 instead.
  std::fill(bytes.begin() + 44, bytes.end(), '\0');
  segment(bytes);
  ASSERT_TRUE(recover_take(project.store, "L1", kSegment));
  EXPECT_EQ(line("L1").takes[0].peak_dbfs, -120.0);
  EXPECT_FALSE(line("L1").takes[0].clipped);
  EXPECT_EQ(line("L1").takes[0].duration_ms, 10u);
}

TEST_F(Recover, NextTakeFollowsEarlierTakes) {
  // Both rounds use the same hidden name. The first recovery has taken its file away by then, and
  // the take number keeps the two finished files apart.
  for (int i = 0; i < 2; ++i) {
    segment(wav(48000, 1, 16, 100));
    ASSERT_TRUE(recover_take(project.store, "L1", kSegment));
  }
  ASSERT_EQ(line("L1").takes.size(), 2u);
  EXPECT_EQ(line("L1").takes[1].id, "t002");
  EXPECT_EQ(line("L1").active_take_id, "t002");
}

TEST_F(Recover, StereoOnAnOrdinaryLineIsOneStereoTake) {
  // The header sizes are left valid here: a recording with a correct header is recovered just like
  // one with zeroed sizes.
  segment(wav(48000, 2, 24, 960));
  auto lines = recover_take(project.store, "L1", kSegment);
  ASSERT_TRUE(lines) << lines.error().joined();
  EXPECT_EQ(*lines, std::vector<std::string>{"L1"});
  EXPECT_EQ(line("L1").takes.at(0).format.channels, 2u);
}

TEST_F(Recover, StereoOnAPodcastTrackIsSplitIntoBothHosts) {
  const std::string name = "takes/ep_001_a/.20250101T000000000Z.wav.tmp";
  // Each 6-byte stereo frame gives one 3-byte sample to each host, so both mono takes have as many
  // frames as the recording, 4800.
  segment(zero_sizes(wav(48000, 2, 24, 4800), 68), name);
  auto lines = recover_take(project.store, "ep_001_a", name);
  ASSERT_TRUE(lines) << lines.error().joined();
  EXPECT_EQ(*lines, (std::vector<std::string>{"ep_001_a", "ep_001_b"}));
  for (const char* track : {"ep_001_a", "ep_001_b"}) {
    ASSERT_EQ(line(track).takes.size(), 1u) << track;
    const auto& take = line(track).takes[0];
    EXPECT_EQ(take.format, (quorvel_core::Format{48000, 1, 24}));
    EXPECT_EQ(read_samples(project / take.file).size(), 4800u);
  }
  // The recording is spent once both hosts are saved; left, it would be offered again.
  EXPECT_FALSE(fs::exists(project / name));
}

TEST_F(Recover, MonoOnAPodcastTrackIsAPlainTake) {
  const std::string name = "takes/ep_001_b/.20250101T000000000Z.wav.tmp";
  segment(wav(48000, 1, 24, 480), name);
  // The channel count decides, not the kind of line alone: one channel on a podcast track goes to
  // the named host, and the other host gets nothing.
  auto lines = recover_take(project.store, "ep_001_b", name);
  ASSERT_TRUE(lines) << lines.error().joined();
  EXPECT_EQ(*lines, std::vector<std::string>{"ep_001_b"});
  EXPECT_TRUE(line("ep_001_a").takes.empty());
}

struct Refusal {
  const char* name;
  std::string bytes;
  const char* message;
};

// Every damaged file is refused with its message, and neither it nor the project changes.
TEST_F(Recover, DamagedRecordingsAreRefusedUntouched) {
  const std::string mono16 = wav(48000, 1, 16, 100);
  const std::string stereo24 = wav(48000, 2, 24, 100);
  // Works on a copy, so the base recordings stay intact for the other cases. In the 44-byte header
  // the format chunk's size is at 16, channels at 22, rate at 24, byte rate at 28, block align at
  // 32, bits at 34 and the data chunk's name at 36.
  auto with = [](std::string bytes, size_t at, uint16_t value) {
    put16(bytes, at, value);
    return bytes;
  };
  auto with32 = [](std::string bytes, size_t at, uint32_t value) {
    put32(bytes, at, value);
    return bytes;
  };
  std::string garbage(500, 'x');
  std::string not_wave = mono16;
  not_wave.replace(8, 4, "AVI ");
  std::string no_data = mono16;
  no_data.replace(36, 4, "LIST");
  std::string int32 = wav(48000, 1, 16, 100);
  put16(int32, 34, 32);  // 32-bit integer samples, which recordings never hold
  // Block align and byte rate are raised to match 4-byte mono frames. The header then agrees with
  // itself, which leaves the sample format as the reason for the refusal.
  put16(int32, 32, 4);
  put32(int32, 28, 48000 * 4);
  // Neighbouring cases pin the limits: 44 bytes are a header without audio and count as
  // incomplete, while a 45th byte is audio but less than one 2-byte frame. In the three-channel
  // case block align is set to 3 * 2 = 6, so that the channel count is refused and not the frame
  // size.
  const Refusal cases[] = {
      {"header only", mono16.substr(0, 44), kIncompleteMessage},
      {"empty", "", kIncompleteMessage},
      {"less than one frame", mono16.substr(0, 45), kNoFramesMessage},
      {"extensible header without a frame", stereo24.substr(0, 70), kNoFramesMessage},
      {"extensible header cut short", stereo24.substr(0, 60), kBadHeaderMessage},
      {"garbage", garbage, kBadHeaderMessage},
      {"no RIFF", std::string("RIFX") + mono16.substr(4), kBadHeaderMessage},
      {"not WAVE", not_wave, kBadHeaderMessage},
      {"format chunk of 18 bytes", with32(mono16, 16, 18), kBadHeaderMessage},
      {"format chunk of a huge size", with32(mono16, 16, 0xffffffffu), kBadHeaderMessage},
      {"another chunk before the data", no_data, kBadHeaderMessage},
      {"block align 0", with(mono16, 32, 0), kFrameSizeMessage},
      {"rate not allowed for takes", with32(mono16, 24, 22050), "Unsupported audio settings"},
      {"three channels", with(with(mono16, 22, 3), 32, 6), "Unsupported audio settings"},
      {"32-bit integer samples", int32, kUnexpectedFormatMessage},
      {"block align of two channels on a mono file", with(mono16, 32, 4), "Invalid WAV frame size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    segment(c.bytes);
    auto lines = recover_take(project.store, "L1", kSegment);
    ASSERT_FALSE(lines);
    if (c.message) {
      EXPECT_EQ(lines.error().text(), c.message) << lines.error().joined();
    }
    EXPECT_EQ(read_bytes(project / kSegment), c.bytes);
    EXPECT_TRUE(line("L1").takes.empty());
    EXPECT_FALSE(project.store.changed());
    // Giving up must also let go of the lock, or the file would look like a running recording to
    // the next attempt.
    EXPECT_TRUE(unlocked(project / kSegment));
  }
}

TEST_F(Recover, FourGigabytesIsIncomplete) {
  segment(wav(48000, 1, 16, 10));
  // Growing the file with truncate reaches 4294967296 bytes, one more than a uint32_t can hold,
  // without writing that much audio. The size check at the end shows that the refused file is not
  // cut back to the frames it really has.
  ASSERT_EQ(::truncate((project / kSegment).c_str(), 4294967296LL), 0);
  auto lines = recover_take(project.store, "L1", kSegment);
  ASSERT_FALSE(lines);
  EXPECT_EQ(lines.error().text(), kIncompleteMessage);
  EXPECT_EQ(fs::file_size(project / kSegment), 4294967296u);
}

TEST_F(Recover, RecordingStillBeingWrittenIsRefusedUntouched) {
  const std::string bytes = zero_sizes(wav(48000, 1, 16, 480), 44);
  segment(bytes);
  {
    // flock locks belong to the open file description, so this second open conflicts with the
    // recovery's own even inside one process.
    HeldLock recording(project / kSegment);
    auto lines = recover_take(project.store, "L1", kSegment);
    ASSERT_FALSE(lines);
    EXPECT_EQ(lines.error().text(), kInProgressMessage);
    EXPECT_GT(lines.error().joined().size(), std::string(kInProgressMessage).size());
  }
  EXPECT_EQ(read_bytes(project / kSegment), bytes);
  EXPECT_TRUE(line("L1").takes.empty());

  // A lock held on another thread excludes just the same.
  std::atomic<bool> held{false}, done{false};
  std::thread holder([&] {
    HeldLock recording(project / kSegment);
    held = true;
    while (!done) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  auto lines = recover_take(project.store, "L1", kSegment);
  // The holder is released and joined before the result is asserted. A failing ASSERT returns from
  // the test at once, and destroying a std::thread that is still joinable ends the whole process.
  done = true;
  holder.join();
  ASSERT_FALSE(lines);
  EXPECT_EQ(lines.error().text(), kInProgressMessage);

  // Once the recording lets go, the file recovers.
  EXPECT_TRUE(recover_take(project.store, "L1", kSegment));
}

TEST_F(Recover, PathsAndLinesAreChecked) {
  const std::string bytes = wav(48000, 1, 16, 100);
  segment(bytes);
  struct Case {
    const char* name;
    const char* line;
    std::string path;
    std::string message;
  };
  // The line is looked up first, so L9 is reported as unknown although the path is not its own
  // either. The L10 case guards against comparing a bare "takes/L1" prefix, which a longer id
  // would also match. An empty message accepts any refusal.
  const Case cases[] = {
      {"unknown line", "L9", kSegment, "Unknown line L9"},
      {"recording of another line", "L2", kSegment, kOtherLineMessage},
      {"not inside the line's folder", "L1", "exports/.x.wav.tmp", kOtherLineMessage},
      {"folder of a longer id", "L1", "takes/L10/.x.wav.tmp", kOtherLineMessage},
      {"not hidden", "L1", "takes/L1/x.wav.tmp", kOtherLineMessage},
      {"not ending in .wav.tmp", "L1", "takes/L1/.x.wav", kNotUnfinishedMessage},
      {"name too short", "L1", "takes/L1/.tmp", kNotUnfinishedMessage},
      {"leaving the project", "L1", "takes/L1/../../x/.a.wav.tmp", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = recover_take(project.store, c.line, c.path);
    ASSERT_FALSE(lines);
    if (!c.message.empty()) {
      EXPECT_EQ(lines.error().text(), c.message);
    }
  }
  EXPECT_EQ(read_bytes(project / kSegment), bytes);
  EXPECT_FALSE(project.store.changed());
}

TEST_F(Recover, FilesThatAreNoPlainRecordingAreRefused) {
  const std::string bytes = wav(48000, 1, 16, 100);
  segment(bytes, "takes/L1/real.wav");
  fs::create_symlink(project / "takes/L1/real.wav", project / "takes/L1/.link.wav.tmp");
  EXPECT_FALSE(recover_take(project.store, "L1", "takes/L1/.link.wav.tmp"));
  // Calling the opener directly shows that it checks the name and the link itself and does not
  // depend on the path checks of recover_take.
  auto linked = open_unfinished_recording(project / "takes/L1/.link.wav.tmp");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().text(), kNotUnfinishedMessage);
  auto visible = open_unfinished_recording(project / "takes/L1/real.wav");
  ASSERT_FALSE(visible);
  EXPECT_EQ(visible.error().text(), kNotUnfinishedMessage);

  // Both names share one content, so a repair through the hidden name would also rewrite the
  // finished real.wav.
  fs::create_hard_link(project / "takes/L1/real.wav", project / "takes/L1/.hard.wav.tmp");
  auto hard = recover_take(project.store, "L1", "takes/L1/.hard.wav.tmp");
  ASSERT_FALSE(hard);
  EXPECT_EQ(hard.error().text(), kLinkedMessage);
  EXPECT_EQ(read_bytes(project / "takes/L1/real.wav"), bytes);

  // Opening a pipe for reading normally blocks until a writer appears, so a recovery that opened
  // it that way would hang here instead of returning an error.
  ASSERT_EQ(::mkfifo((project / "takes/L1/.fifo.wav.tmp").c_str(), 0600), 0);
  auto fifo = recover_take(project.store, "L1", "takes/L1/.fifo.wav.tmp");
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().text(), kInvalidRecordingMessage);

  fs::create_directories(project / "takes/L1/.folder.wav.tmp");
  EXPECT_FALSE(recover_take(project.store, "L1", "takes/L1/.folder.wav.tmp"));

  auto missing = recover_take(project.store, "L1", "takes/L1/.gone.wav.tmp");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().io);
  EXPECT_TRUE(line("L1").takes.empty());
}

// A save that fails after the repair leaves the recording repaired under its hidden name, the
// line as it was, and the recovery can run again.
TEST_F(Recover, FailedSaveLeavesTheRepairedRecording) {
  segment(zero_sizes(wav(48000, 1, 16, 478), 44) + "x");
  const std::string saved = read_bytes(project / "project.json");
  // The extra space leaves the JSON valid with the same meaning but changes the file's bytes. The
  // open store no longer matches the disk and its save fails, while a new store can still load the
  // file.
  write_bytes(project / "project.json", saved + " ");  // another program saved meanwhile

  auto lines = recover_take(project.store, "L1", kSegment);
  ASSERT_FALSE(lines);
  EXPECT_TRUE(line("L1").takes.empty());
  EXPECT_FALSE(line("L1").active_take_id);
  const std::string repaired = read_bytes(project / kSegment);
  // 44 + 478 * 2 = 1000 bytes after the stray byte is cut; the size fields are then 1000 - 8 = 992
  // and 1000 - 44 = 956.
  EXPECT_EQ(repaired.size(), 1000u);
  EXPECT_EQ(get32(repaired, 4), 992u);
  EXPECT_EQ(get32(repaired, 40), 956u);
  EXPECT_TRUE(unlocked(project / kSegment));

  auto reopened = quorvel_core::Store::open(project.root());
  ASSERT_TRUE(reopened) << reopened.error().joined();
  // The second attempt starts from a store that has read the changed file, and from a recording
  // that is already repaired. Repairing it again must not shorten it, so the take also has 1000
  // bytes.
  project.store = std::move(*reopened);
  ASSERT_TRUE(recover_take(project.store, "L1", kSegment));
  EXPECT_EQ(fs::file_size(project / line("L1").takes.at(0).file), 1000u);
}

}  // namespace
}  // namespace quorvel_audio::device::recovery
