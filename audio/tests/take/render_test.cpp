/*
 * Checks how a take is turned back into audio, either whole or for a range of frames. A take
 * without pieces reads its own file; otherwise its pieces are laid end to end, muted ones as
 * silence, and the joins are smoothed by crossfades or fades. A range has to give exactly the
 * samples that the whole render has there, even when it cuts through a seam. Lengths, ranges and
 * paths are checked, and bad ones come back as errors.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "quorvel/audio/seam.hpp"
#include "take_fixtures.hpp"

namespace quorvel_audio {
namespace {

using take_testing::make_clip;
using take_testing::piece;
using take_testing::ramp;
using take_testing::write_wav;

// Builds a take whose file is the one SetUp writes, at 48 kHz and 24 bits. Passing 0 channels
// gives the invalid format used in RefusesBadRanges.
quorvel_core::Take take_of(std::vector<quorvel_core::Piece> pieces, uint16_t channels = 1) {
  quorvel_core::Take take;
  take.id = "t001";
  take.file = "takes/L1/t001_20240101T000000000Z.wav";
  take.format = quorvel_core::Format{48000, channels, 24};
  take.edits = std::move(pieces);
  return take;
}

class Render : public ::testing::Test {
 protected:
  // Members are constructed before SetUp runs, so the project folder and both clips are ready
  // here. a.wav and the take's own file share a ramp, while b.wav is a constant -0.5, which makes
  // a blend of the two easy to recognise.
  void SetUp() override {
    write_wav(project / "takes/L1/a.wav", first);
    write_wav(project / "takes/L1/b.wav", second);
    write_wav(project / "takes/L1/t001_20240101T000000000Z.wav", first);
  }
  Result<Clip> render(const quorvel_core::Take& take, uint64_t start, uint64_t end) {
    return Clip::render_range(project.root(), take, start, end);
  }

  take_testing::TempProject project;
  Clip first = ramp(2000);
  Clip second = make_clip(std::vector<float>(2000, -0.5f));
};

TEST_F(Render, TakeWithoutPiecesReadsItsFile) {
  const auto take = take_of({});
  auto range = render(take, 10, 20);
  ASSERT_TRUE(range) << range.error().joined();
  // A range comes in the take's format of 24 bits, although the file behind it has 32.
  EXPECT_EQ(range->bits, 24);
  EXPECT_EQ(range->samples,
            std::vector<float>(first.samples.begin() + 10, first.samples.begin() + 20));

  // The whole take is the file in its own format.
  auto whole = Clip::render(project.root(), take);
  ASSERT_TRUE(whole) << whole.error().joined();
  EXPECT_EQ(whole->bits, 32);
  EXPECT_EQ(whole->samples, first.samples);
}

TEST_F(Render, PiecesFollowOneAnotherWithSeams) {
  const auto take = take_of({piece("takes/L1/a.wav", 0, 1000), piece("takes/L1/b.wav", 0, 1000)});
  auto whole = Clip::render(project.root(), take);
  ASSERT_TRUE(whole) << whole.error().joined();
  ASSERT_EQ(whole->samples.size(), 2000u);
  EXPECT_EQ(whole->samples[0], first.samples[0]);
  EXPECT_EQ(whole->samples[1999], -0.5f);
  // A crossfade of 240 frames: the two frames at the seam meet at their mean.
  const float mean = (first.samples[999] - 0.5f) / 2;
  EXPECT_FLOAT_EQ(whole->samples[999], mean);
  EXPECT_FLOAT_EQ(whole->samples[1000], mean);
  // The fade covers 240 frames on each side of frame 1000, so 760 is the first changed frame and
  // 1240 the first untouched one after it.
  EXPECT_EQ(whole->samples[759], first.samples[759]);
  EXPECT_NE(whole->samples[760], first.samples[760]);
  EXPECT_EQ(whole->samples[1240], -0.5f);
}

TEST_F(Render, AnyRangeMatchesTheWholeRender) {
  // The pieces last 1000, 1000, 100 and 500 frames, 2600 in total, with seams at 1000, 2000 and
  // 2100. Around the muted piece the audio fades out over frames 1904 to 1999 and in over 2100 to
  // 2195. The ranges below start or end at and inside these spots.
  const auto take =
      take_of({piece("takes/L1/a.wav", 0, 1000), piece("takes/L1/b.wav", 0, 1000),
               piece("takes/L1/a.wav", 500, 600, true), piece("takes/L1/a.wav", 1000, 1500)});
  auto whole = Clip::render(project.root(), take);
  ASSERT_TRUE(whole) << whole.error().joined();
  ASSERT_EQ(whole->samples.size(), 2600u);
  const std::pair<uint64_t, uint64_t> ranges[] = {
      {0, 2600},    {0, 760},     {0, 761},     {0, 999},     {999, 1001},  {1000, 1001},
      {1500, 2600}, {1990, 2010}, {2095, 2105}, {2099, 2100}, {2100, 2101}, {2599, 2600}};
  for (auto [start, end] : ranges) {
    auto part = render(take, start, end);
    ASSERT_TRUE(part) << part.error().joined();
    // Exact equality means the fade must be worked out from the full pieces and not from the part
    // asked for; a range of one frame such as 1000 to 1001 would otherwise get another gain.
    EXPECT_EQ(part->samples,
              std::vector<float>(whole->samples.begin() + start, whole->samples.begin() + end))
        << start << ".." << end;
  }
  // A range ending just before the seam still has that seam's fade in its last frames.
  auto before_seam = render(take, 900, 1000);
  ASSERT_TRUE(before_seam);
  EXPECT_NE(before_seam->samples.back(), first.samples[999]);
}

TEST_F(Render, MutedPieceIsSilenceOfItsLength) {
  const auto take = take_of({piece("takes/L1/a.wav", 100, 400, true)});
  auto whole = Clip::render(project.root(), take);
  ASSERT_TRUE(whole) << whole.error().joined();
  EXPECT_EQ(whole->samples, std::vector<float>(300, 0.0f));

  // The file has 2000 frames, so an end of 2001 is refused even for silence.
  const auto too_long = take_of({piece("takes/L1/a.wav", 100, 2001, true)});
  auto refused = Clip::render(project.root(), too_long);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Edit extends past source audio");
}

TEST_F(Render, RefusesBadRanges) {
  const auto take = take_of({piece("takes/L1/a.wav", 0, 1000)});
  // In the overflow case, UINT64_MAX + 2 would wrap to a total of 1, and the range 0 to 1 would
  // then seem to fit. The sum has to be checked before the range is compared with it.
  struct Case {
    quorvel_core::Take take;
    uint64_t start, end;
    const char* message;
  } cases[] = {
      {take, 5, 5, "Choose a nonempty range"},
      {take, 6, 5, "Choose a nonempty range"},
      {take_of({piece("takes/L1/a.wav", 0, 1000)}, 0), 0, 1, "Choose a nonempty range"},
      {take, 0, 1001, "Range exceeds this take"},
      {take_of({piece("takes/L1/a.wav", 0, UINT64_MAX), piece("takes/L1/a.wav", 0, 2)}), 0, 1,
       "Edit length overflow"},
  };
  for (const auto& c : cases) {
    auto result = render(c.take, c.start, c.end);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().text(), c.message);
  }
  // The only piece is empty, so the whole take has no frames and gets the same message as an empty
  // range.
  auto empty = Clip::render(project.root(), take_of({piece("takes/L1/a.wav", 5, 5)}));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text(), "Choose a nonempty range");
}

TEST_F(Render, RefusesLinksAndPathsOutsideTheProject) {
  std::filesystem::create_symlink(project / "takes/L1/a.wav", project / "takes/L1/link.wav");
  // The link leads to a valid WAV inside the project, so it is refused for being a link; the other
  // two are refused as paths that leave the project.
  for (const char* source : {"takes/L1/link.wav", "../a.wav", "/etc/passwd"}) {
    auto result = render(take_of({piece(source, 0, 10)}), 0, 10);
    EXPECT_FALSE(result) << source;
  }
  // Opening a FIFO for reading normally blocks until a writer appears, so without a check of the
  // file type this test could hang.
  ASSERT_EQ(::mkfifo((project / "takes/L1/pipe.wav").c_str(), 0600), 0);
  auto pipe = render(take_of({piece("takes/L1/pipe.wav", 0, 10)}), 0, 10);
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error().text(), "Not a regular file: takes/L1/pipe.wav");

  // The take's own file goes through the same link check as the sources of its pieces.
  auto take = take_of({});
  take.file = "takes/L1/link.wav";
  auto whole = Clip::render(project.root(), take);
  ASSERT_FALSE(whole);
  EXPECT_NE(whole.error().text().find("Refusing symlink"), std::string::npos);
}

}  // namespace
}  // namespace quorvel_audio
