/*
 * Checks takes made straight from an audio file, which is streamed and converted instead of being
 * loaded as a clip. The central test uses the clip route as its reference: reading, converting and
 * adding a clip must give the same take data and the same import bytes as add_file_take. sox
 * generates the FLAC and WAV sources for it, so that program has to be installed. The other tests
 * cover saving through attach_file and failures that must leave neither a take nor an import.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/take.hpp"
#include "quorvel/core/records.hpp"
#include "take_fixtures.hpp"

// POSIX leaves it to the program to declare this variable; it hands the test's own environment to
// sox.
extern char** environ;

namespace quorvel_audio {
namespace {

using take_testing::files_in;
using take_testing::make_clip;
using take_testing::read_text;

// Runs sox with these arguments (no shell); the test fails when it cannot.
void sox(std::vector<std::string> args) {
  args.insert(args.begin(), "sox");
  // The pointers refer to the strings inside args, so they are collected after the insert above,
  // which may move those strings. The list must end with a null pointer.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns its error number instead of setting errno, so the result is compared with
  // 0. A failed ASSERT leaves only this helper; the calling test is marked as failed but
  // continues.
  ASSERT_EQ(posix_spawnp(&pid, "sox", nullptr, nullptr, argv.data(), environ), 0) << "no sox";
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) ASSERT_EQ(errno, EINTR);
  // The exit status is meaningful only after a normal exit, hence WIFEXITED first.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sox failed";
}

class FileTake : public ::testing::Test {
 protected:
  const quorvel_core::Line& line() { return **project.store.project.line("L1"); }
  std::filesystem::path imports() const { return project / "takes/L1/imports"; }
  take_testing::TempProject project;
};

// A file added as a take streamed is the take its clip, read and converted, would make.
TEST_F(FileTake, AddsTheTakeItsConvertedClipWould) {
  const auto flac = project / "stereo.flac";
  const auto wav = project / "mono.wav";
  sox({"-n", "-r", "44100", "-c", "2", "-b", "16", flac.string(), "synth", "1.5", "sine", "300",
       "sine", "500", "vol", "0.9"});
  sox({"-n", "-r", "48000", "-c", "1", "-b", "24", wav.string(), "synth", "1.2", "pinknoise", "vol",
       "0.3"});
  // Each source meets its own rate and channel count once and a different pair once, so both the
  // direct path and the one with resampling and channel conversion are compared.
  const quorvel_core::Format formats[] = {{48000, 1, 24}, {44100, 2, 16}};
  for (const auto& source : {flac, wav}) {
    for (const auto& format : formats) {
      auto clip = Clip::read(source);
      if (clip) {
        clip =
            Clip::convert(std::move(*clip), format.sample_rate, format.channels, format.bit_depth);
      }
      ASSERT_TRUE(clip) << clip.error().joined();
      auto from_clip = add_clip_take(*clip, project.store, "L1", "h");
      ASSERT_TRUE(from_clip) << from_clip.error().joined();
      // Copied, because adding the next take may move the elements of the list.
      const quorvel_core::Take expected = line().takes.back();
      auto from_file = add_file_take(source, format, project.store, "L1", "h");
      ASSERT_TRUE(from_file) << from_file.error().joined();
      const quorvel_core::Take& got = line().takes.back();
      const std::string what = source.filename().string() + " as " +
                               std::to_string(format.sample_rate) + "/" +
                               std::to_string(format.channels);
      EXPECT_EQ(got.duration_ms, expected.duration_ms) << what;
      EXPECT_EQ(got.format, expected.format) << what;
      EXPECT_EQ(got.peak_dbfs, expected.peak_dbfs) << what;
      EXPECT_EQ(got.clipped, expected.clipped) << what;
      EXPECT_EQ(got.text_sha256, "h");
      EXPECT_EQ(line().active_take_id, got.id);
      // The comparison covers the whole file, header included, so any rounding difference between
      // streaming in parts and converting at once would fail here.
      EXPECT_EQ(read_text(project / from_file->import_file),
                read_text(project / from_clip->import_file))
          << what;
    }
  }
}

TEST_F(FileTake, AttachSavesAndMovesTheFile) {
  const auto wav = project / "source.wav";
  // 1.0 has no 16-bit code: the largest is 32767, so it reads back as 32767/32768, while the other
  // three values are exact.
  take_testing::write_wav(wav, make_clip({0.5f, -0.25f, 0.125f, 1.0f}, 1, 48000, 16));
  auto id = attach_file(wav, quorvel_core::Format{48000, 1, 16}, project.store, "L1", "h");
  ASSERT_TRUE(id) << id.error().joined();
  EXPECT_EQ(*id, "t001");
  EXPECT_TRUE(files_in(imports()).empty());
  const auto& take = line().takes.at(0);
  EXPECT_FALSE(take.clipped);  // 32767 / 32768 is below the clipping level
  auto back = Clip::read(project / take.file);
  ASSERT_TRUE(back) << back.error().joined();
  EXPECT_EQ(back->samples, (std::vector<float>{0.5f, -0.25f, 0.125f, 32767.0f / 32768.0f}));
  auto reopened = quorvel_core::Store::open(project.root());
  ASSERT_TRUE(reopened) << reopened.error().joined();
  EXPECT_EQ((**reopened->project.line("L1")).takes, line().takes);
}

TEST_F(FileTake, FailuresLeaveTheProjectAndNoFile) {
  const auto nan_wav = project / "nan.wav";
  // 32 bits keep the NaN in the file as a float; an integer format could not hold it.
  take_testing::write_wav(nan_wav, make_clip({0.5f, std::nanf("")}, 1, 48000, 32));
  // One frame at 96 kHz is no whole frame at 8 kHz.
  const auto one = project / "one.wav";
  // One frame at 96 kHz is a twelfth of a frame at 8 kHz, which leaves no output frame.
  take_testing::write_wav(one, make_clip({0.5f}, 1, 96000, 16));
  const auto before = project.store.project;
  struct Case {
    std::filesystem::path source;
    quorvel_core::Format format;
    const char* line;
    const char* message;
  };
  // A single NaN refuses the whole file although its first frame is usable, whereas add_clip_take
  // accepts a clip with a NaN. The last case has good audio, so only the unknown line can stop it.
  const Case cases[] = {
      {nan_wav, {48000, 1, 24}, "L1", "No usable samples"},
      {one, {8000, 1, 16}, "L1", "No audio captured"},
      {one, {48000, 1, 16}, "L9", "Unknown line L9"},
  };
  for (const Case& c : cases) {
    auto added = add_file_take(c.source, c.format, project.store, c.line, "h");
    ASSERT_FALSE(added) << c.message;
    EXPECT_EQ(added.error().text(), c.message);
    // The same source and line go through both entry points, since attaching has to pass on the
    // message from adding and clean up in the same way.
    auto attached = attach_file(c.source, c.format, project.store, c.line, "h");
    ASSERT_FALSE(attached) << c.message;
    EXPECT_EQ(attached.error().text(), c.message);
    EXPECT_EQ(project.store.project, before) << c.message;
    EXPECT_TRUE(files_in(imports()).empty()) << c.message;
  }
}

}  // namespace
}  // namespace quorvel_audio
