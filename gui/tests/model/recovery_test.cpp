/*
 * Checks how a studio turns an unfinished recording left on disk into a take, or throws it away.
 * The fixture saves a 16-bit project and opens a studio on it; a test then puts entries straight
 * into the recovery list and runs the recover or discard command. Recovery is a job on the
 * machine's executor, so a test decides when it runs and can act while it is pending. Results are
 * read from the studio's state and from the project opened again from disk.
 */
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pulse_server.hpp"
#include "quorvel/audio/recovery.hpp"
#include "studio_fixture.hpp"
#include "support/programs.hpp"

namespace quorvel_gui {
namespace {

namespace fs = std::filesystem;
namespace recovery = quorvel_audio::device::recovery;
using testing::StudioFixture;

// The whole mono 16-bit frames after the header's "data" chunk start, as written so far.
uint64_t frames_on_disk(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  // The search starts at 12, past the RIFF id, the size and the WAVE id, so bytes of the size
  // field cannot be taken for the chunk name.
  const auto data = head.find("data", 12);
  std::error_code error;
  const auto size = fs::file_size(path, error);
  // A file that is missing, or whose header is not written yet, counts as 0 frames, so a polling
  // caller just tries again.
  if (data == std::string::npos || error || size < data + 8) return 0;
  // The size on disk is used, not the one in the header, which may be out of date while recording.
  // With "data" at 36 and a file of 9644 bytes this gives (9644 - 36 - 8) / 2 = 4800; an odd last
  // byte is dropped.
  return (size - data - 8) / 2;
}

struct RecoveryTest : StudioFixture {
  void SetUp() override {
    script.project.audio.bit_depth = 16;
    script.save();
    studio = open();
  }
  // A hidden segment of `frames` frames for `line`, as a recording leaves it.
  std::string segment(uint32_t frames, const std::string& line = "L2") {
    const std::string name = "takes/" + line + "/.20260101-000000.wav.tmp";
    std::string bytes = testing::silent_wav(frames);
    // Rewritten as mono 16-bit at 48 kHz.
    bytes = bytes.substr(0, 44);
    // Writes the low `size` bytes of v, least significant first, as WAV needs: put(4, 9636, 4)
    // stores a4 25 00 00.
    const auto put = [&](std::size_t at, uint32_t v, int size) {
      for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    // The RIFF size leaves out the file's first 8 bytes, so the 44-byte header adds 36: 4800
    // frames give 9600 + 36 = 9636.
    put(4, 36 + frames * 2, 4);
    put(28, 48000 * 2, 4);
    put(32, 2, 2);
    put(34, 16, 2);
    put(40, frames * 2, 4);
    bytes.append(frames * 2, '\0');
    testing::write_file(script.root() / name, bytes);
    return name;
  }
  void offer(const std::string& name) {
    studio->recoveries = {{"L2", name}};
    studio->sheet = kRecoverSheet;
  }
  // The reference points into `saved`, which the next call replaces, so it must not be kept across
  // calls. The id has to exist in the project.
  const quorvel_core::Line& saved_line(const std::string& id) {
    saved = quorvel_core::Store::open(script.root());
    EXPECT_TRUE(saved) << saved.error().joined();
    return **saved->project.line(id);
  }

  std::shared_ptr<Studio> studio;
  quorvel_core::Result<quorvel_core::Store> saved = quorvel_core::fail("not read");
};

// A recording program killed in the middle leaves a segment that the sheet turns into a take of
// every frame flushed before the kill.
TEST_F(RecoveryTest, KilledRecordingIsRecoveredThroughTheSheet) {
  quorvel_audio::testing::PulseServer server;
  ASSERT_TRUE(server.running());
  quorvel_core::test_support::ProgramStreams streams;
  streams.errors = support_folder.path() / "child.log";
  const pid_t child = quorvel_core::test_support::start_program(
      {QUORVEL_RECORD_CHILD, script.root().string(), "L2", support_folder.path().string()},
      streams);
  ASSERT_GT(child, 0);
  quorvel_core::test_support::KillOnExit reap{child};

  fs::path path;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ignored;
    // The folder may not exist yet; with an error code the iterator is then simply empty instead
    // of throwing.
    for (const auto& entry : fs::directory_iterator(script.root() / "takes" / "L2", ignored)) {
      if (entry.path().filename().string().ends_with(".wav.tmp")) path = entry.path();
    }
    if (!path.empty() && frames_on_disk(path) >= 48000u) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(path.empty()) << testing::read_file(support_folder.path() / "child.log");
  ASSERT_GE(frames_on_disk(path), 48000u);
  const std::string name = "takes/L2/" + path.filename().string();

  // Still recording: refused, and the entry stays.
  offer(name);
  ASSERT_TRUE(studio->handle_command("recover"));
  EXPECT_TRUE(studio->recovering);
  machine.executor.run_all();
  EXPECT_FALSE(studio->recovering);
  EXPECT_TRUE(studio->status.starts_with(recovery::kInProgressMessage)) << studio->status;
  EXPECT_EQ(studio->recoveries.size(), 1u);

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  // The wait ends only when the child is gone, so its file locks are released and the file no
  // longer grows when it is measured below.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // The pid has been reaped and may be given to another process, so the guard must not use it
  // again.
  reap.pid = -1;
  const uint64_t flushed = frames_on_disk(path);

  offer(name);
  ASSERT_TRUE(studio->handle_command("recover"));
  machine.executor.run_all();
  EXPECT_FALSE(studio->recovering);
  EXPECT_EQ(studio->status, "Recovered recording");
  EXPECT_TRUE(studio->recoveries.empty());
  EXPECT_EQ(studio->sheet, "");
  EXPECT_EQ(studio->prefs.line, "L2");
  const auto* active = (*studio->store.project.line("L2"))->active();
  ASSERT_TRUE(active);
  EXPECT_EQ(frames_on_disk(script.root() / active->file), flushed);
  EXPECT_EQ(saved_line("L2").takes.size(), 1u);
  EXPECT_EQ(studio->store.bytes, saved->bytes);
}

TEST_F(RecoveryTest, RecoveryOfASwitchedProjectIsDropped) {
  offer(segment(4800));
  ASSERT_TRUE(studio->handle_command("recover"));
  ASSERT_EQ(machine.executor.background_count(), 1u);
  // Only the background part runs here; its result is still waiting when the project is switched.
  machine.executor.run_background();

  testing::ScriptProject other;
  other.save();
  const std::string theirs = other.bytes();
  ASSERT_TRUE(studio->open_folder(other.root()));
  machine.executor.run_all();
  EXPECT_FALSE(studio->recovering);
  EXPECT_EQ(studio->store.root, other.root());
  EXPECT_TRUE((*studio->store.project.line("L2"))->takes.empty());
  EXPECT_NE(studio->status, "Recovered recording");
  EXPECT_EQ(other.bytes(), theirs);
  // The job itself finished in its own project.
  EXPECT_EQ(saved_line("L2").takes.size(), 1u);
}

TEST_F(RecoveryTest, DiscardingTheLastEntryClosesTheSheet) {
  const std::string first = segment(4800, "L4");
  const std::string name = segment(4800);
  offer(name);
  // L4 goes in front, yet recover and discard both act first on L2, the entry at the back.
  studio->recoveries.insert(studio->recoveries.begin(), Recovery{"L4", first});
  {
    // A segment still locked by a recording is refused by the job; the entry stays.
    auto held = recovery::open_unfinished_recording(script.root() / name);
    ASSERT_TRUE(held) << held.error().joined();
    ASSERT_TRUE(studio->handle_command("recover"));
    machine.executor.run_all();
    EXPECT_TRUE(studio->status.starts_with(recovery::kInProgressMessage)) << studio->status;
  }
  // `held` ended with the block above, so it no longer locks the segment when discard runs. The
  // refused recover has removed neither entry.
  ASSERT_EQ(studio->recoveries.size(), 2u);
  ASSERT_TRUE(studio->handle_command("discard"));
  EXPECT_TRUE(fs::exists(script.root() / "trash" / "L2" / fs::path(name).filename()));
  EXPECT_EQ(studio->sheet, kRecoverSheet);
  ASSERT_EQ(studio->recoveries.size(), 1u);
  ASSERT_TRUE(studio->handle_command("discard"));
  EXPECT_TRUE(studio->recoveries.empty());
  EXPECT_EQ(studio->sheet, "");
  EXPECT_TRUE(saved_line("L2").takes.empty());
}

}  // namespace
}  // namespace quorvel_gui
