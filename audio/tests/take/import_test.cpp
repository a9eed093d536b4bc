/*
 * Checks how a clip is written as a new WAV file into a line's imports folder and returned as a
 * piece that covers it. The piece holds a path relative to the project and a range in frames, so
 * its source can be opened under the project root and compared with the clip. Refused clips,
 * failed writes and linked folders must leave no file behind.
 */
#include <signal.h>
#include <sys/resource.h>

#include <regex>

#include <gtest/gtest.h>

#include "quorvel/core/records.hpp"
#include "take_fixtures.hpp"

namespace quorvel_audio {
namespace {

using take_testing::files_in;
using take_testing::make_clip;
using take_testing::ramp;

class Import : public ::testing::Test {
 protected:
  std::filesystem::path imports() const { return project / "takes/L1/imports"; }
  take_testing::TempProject project;
};

TEST_F(Import, StoresTheClipAsANewWavInTheLinesImports) {
  const Clip clip = ramp(1000, 2);
  auto piece = clip.import(project.store, "L1");
  ASSERT_TRUE(piece) << piece.error().joined();
  EXPECT_TRUE(
      std::regex_match(piece->source, std::regex("takes/L1/imports/clip-[a-z0-9]{6}\\.wav")))
      << piece->source;
  // The range counts frames, not samples: 2000 samples in two channels give an end of 1000.
  EXPECT_EQ(piece->start_sample, 0u);
  EXPECT_EQ(piece->end_sample, 1000u);
  EXPECT_FALSE(piece->muted);

  auto back = Clip::read(project / piece->source);
  ASSERT_TRUE(back) << back.error().joined();
  EXPECT_EQ(back->channels, 2);
  EXPECT_EQ(back->sample_rate, 48000u);
  EXPECT_EQ(back->samples, clip.samples);

  // Importing the same clip again must create a second file under another name, never overwrite
  // the first.
  auto again = clip.import(project.store, "L1");
  ASSERT_TRUE(again);
  EXPECT_NE(again->source, piece->source);
  EXPECT_EQ(files_in(imports()).size(), 2u);
}

TEST_F(Import, WritesAtTheClipsBitsAndDropsAPartialFrame) {
  // Five samples in two channels are two frames, and the lone 0.75 is dropped. At 16 bits a frame
  // takes 4 bytes, so the file is 44 bytes of header plus 8 of audio.
  Clip clip = make_clip({0.5f, -0.25f, 1.0f, -1.0f, 0.75f}, 2, 44100, 16);
  auto piece = clip.import(project.store, "L1");
  ASSERT_TRUE(piece) << piece.error().joined();
  EXPECT_EQ(piece->end_sample, 2u);
  EXPECT_EQ(std::filesystem::file_size(project / piece->source), 44u + 4 * 2);
  auto back = Clip::read(project / piece->source);
  ASSERT_TRUE(back) << back.error().joined();
  EXPECT_EQ(back->bits, 16);
  EXPECT_EQ(back->sample_rate, 44100u);
  EXPECT_EQ(back->samples, (std::vector<float>{0.5f, -0.25f, 32767.0f / 32768.0f, -1.0f}));
}

TEST_F(Import, EmptyClipGivesAnEmptyWav) {
  // An empty clip is valid here, although adding one as a take is refused with "No audio
  // captured".
  auto piece = make_clip({}, 1, 48000, 24).import(project.store, "L1");
  ASSERT_TRUE(piece) << piece.error().joined();
  EXPECT_EQ(piece->start_sample, 0u);
  EXPECT_EQ(piece->end_sample, 0u);
  auto reader = WavReader::open(project / piece->source);
  ASSERT_TRUE(reader) << reader.error().joined();
  EXPECT_EQ(reader->frames(), 0u);
  EXPECT_EQ(reader->bits(), 24);
}

TEST_F(Import, RefusedClipLeavesNoFile) {
  // Without bytes per frame no frame fits in a WAV file.
  auto piece = make_clip({0.5f}, 1, 48000, 0).import(project.store, "L1");
  ASSERT_FALSE(piece);
  EXPECT_EQ(piece.error().text(), "Recording exceeds WAV size limits. Export shorter sections.");
  EXPECT_TRUE(files_in(imports()).empty());

  auto no_channels = make_clip({}, 0).import(project.store, "L1");
  ASSERT_FALSE(no_channels);
  EXPECT_TRUE(files_in(imports()).empty());
}

TEST_F(Import, FailedWriteLeavesNoFile) {
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past the size limit raises SIGXFSZ, which by default ends the process. Ignoring it
  // turns the event into a failed write that import can report.
  auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so it can be raised again afterwards without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // 48000 frames of 4 bytes are far more than 4096 bytes, so the write fails midway. The limit and
  // handler are restored before the first check on the result, because a failing ASSERT would
  // return and leave them in force for later tests.
  auto piece = ramp(48000).import(project.store, "L1");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(piece);
  EXPECT_TRUE(piece.error().io) << piece.error().joined();
  EXPECT_TRUE(files_in(imports()).empty());
}

TEST_F(Import, RefusesLinkedFolders) {
  std::filesystem::create_directories(project / "elsewhere");
  std::filesystem::create_directories(project / "takes");
  // The link points to a folder inside the same project and is still refused, so the rule concerns
  // the link itself and not where it leads.
  std::filesystem::create_directory_symlink(project / "elsewhere", project / "takes/L2");
  auto piece = ramp(10).import(project.store, "L2");
  ASSERT_FALSE(piece);
  EXPECT_NE(piece.error().text().find("Refusing symlink"), std::string::npos);
  EXPECT_TRUE(files_in(project / "elsewhere").empty());
}

}  // namespace
}  // namespace quorvel_audio
