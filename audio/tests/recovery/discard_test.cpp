/*
 * Checks that discarding an unfinished recording moves its bytes as they are into the trash folder
 * of its line and leaves project.json alone. The fixture writes one damaged recording; the tests
 * call discard_capture with a path relative to the project root and then look at both places on
 * disk. A refusal must leave the files where they were.
 */
#include <gtest/gtest.h>

#include "quorvel/audio/recovery.hpp"
#include "recovery_fixtures.hpp"

namespace quorvel_audio::device::recovery {
namespace {

using namespace testing;

const std::string kSegment = "takes/L7/.20250101T000000000Z.wav.tmp";
const std::string kTrashed = "trash/L7/.20250101T000000000Z.wav.tmp";

class Discard : public ::testing::Test {
 protected:
  void SetUp() override {
    // 100 mono 16-bit frames behind a zeroed 44-byte header, plus one stray byte, make 245 bytes.
    // A repair on the way to the trash would change them, and the byte comparisons would show it.
    bytes = zero_sizes(wav_bytes(project / "scratch.wav", 48000, 1, 16, 100), 44) + "x";
    write_bytes(project / kSegment, bytes);
    project_json = read_bytes(project / "project.json");
  }

  RecoveryProject project;
  std::string bytes;
  std::string project_json;
};

TEST_F(Discard, MovesTheRecordingUnchangedIntoTheLinesTrash) {
  ASSERT_TRUE(discard_capture(project.root(), kSegment));
  EXPECT_FALSE(fs::exists(project / kSegment));
  EXPECT_EQ(read_bytes(project / kTrashed), bytes);
  EXPECT_TRUE(unlocked(project / kTrashed));
  EXPECT_EQ(read_bytes(project / "project.json"), project_json);
}

TEST_F(Discard, SecondDiscardFindsNothing) {
  ASSERT_TRUE(discard_capture(project.root(), kSegment));
  auto again = discard_capture(project.root(), kSegment);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().io) << again.error().joined();
  EXPECT_EQ(read_bytes(project / kTrashed), bytes);
}

TEST_F(Discard, RecordingAlreadyInTrashIsKept) {
  // The trash keeps the recording's name, so that name can already be taken there; moving over it
  // would lose the earlier recording.
  write_bytes(project / kTrashed, "earlier");
  auto discarded = discard_capture(project.root(), kSegment);
  ASSERT_FALSE(discarded);
  EXPECT_EQ(discarded.error().text(), kInTrashMessage);
  EXPECT_EQ(read_bytes(project / kTrashed), "earlier");
  EXPECT_EQ(read_bytes(project / kSegment), bytes);
}

TEST_F(Discard, RecordingStillBeingWrittenStays) {
  {
    HeldLock recording(project / kSegment);
    auto discarded = discard_capture(project.root(), kSegment);
    ASSERT_FALSE(discarded);
    EXPECT_EQ(discarded.error().text(), kInProgressMessage);
  }
  EXPECT_EQ(read_bytes(project / kSegment), bytes);
  EXPECT_FALSE(fs::exists(project / kTrashed));
}

TEST_F(Discard, OnlyUnfinishedRecordingsAreDiscarded) {
  write_bytes(project / "takes/L7/t001_20250101T000000000Z.wav", bytes);
  write_bytes(project / "takes/L7/.x.wav", bytes);
  struct Case {
    std::string path;
    const char* message;
  };
  // A null message means that the refusal is checked but not its wording.
  const Case cases[] = {
      {"takes/L7/t001_20250101T000000000Z.wav", kNotUnfinishedMessage},
      {"takes/L7/.x.wav", kNotUnfinishedMessage},
      {"takes/L7/.wav.tmp", nullptr},  // the shortest name: refused only because it is missing
      {"../outside/.x.wav.tmp", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto discarded = discard_capture(project.root(), c.path);
    ASSERT_FALSE(discarded);
    if (c.message) {
      EXPECT_EQ(discarded.error().text(), c.message);
    }
  }
  // None of these refusals may get as far as creating the line's trash folder.
  EXPECT_FALSE(fs::exists(project / "trash/L7"));
}

}  // namespace
}  // namespace quorvel_audio::device::recovery
