/*
 * Checks the two steps that smooth the join between pieces. seam_crossfade looks at the pieces on
 * both sides of a position and picks the kind and length of the seam, or none; apply_seam_fades
 * then changes the samples of a clip around it. Seam positions count frames from the start of the
 * take, and the last argument of apply_seam_fades tells at which of those frames the clip begins.
 */
#include "quorvel/audio/seam.hpp"

#include <gtest/gtest.h>

#include "take_fixtures.hpp"

namespace quorvel_audio {
namespace {

using take_testing::make_clip;
using take_testing::piece;

// An expected nullopt means that no seam is wanted at all, which differs from a seam of length 0.
struct SeamCase {
  const char* name;
  uint64_t pos;
  quorvel_core::Piece prev;
  quorvel_core::Piece next;
  std::optional<Seam> expected;
};

TEST(SeamCrossfade, PicksKindAndLength) {
  // At 48 kHz, 5 ms are 240 frames and 2 ms are 96. A crossfade is limited to half of the audio on
  // either side, so a next piece of 61 frames allows 30. A fade may use the whole shorter piece,
  // so 40 frames allow 40.
  const SeamCase cases[] = {
      {"long pieces crossfade for 5 ms", 48000, piece("a.wav", 0, 48000), piece("b.wav", 0, 48000),
       Seam{48000, 240, SeamKind::crossfade}},
      {"continuation of one file", 1000, piece("a.wav", 0, 1000), piece("a.wav", 1000, 5000),
       std::nullopt},
      {"same file, not continuing", 1000, piece("a.wav", 0, 1000), piece("a.wav", 1001, 5000),
       Seam{1000, 240, SeamKind::crossfade}},
      {"crossfade within half the audio before", 100, piece("a.wav", 0, 100),
       piece("b.wav", 0, 48000), Seam{100, 50, SeamKind::crossfade}},
      {"crossfade within half the next piece", 48000, piece("a.wav", 0, 48000),
       piece("b.wav", 0, 61), Seam{48000, 30, SeamKind::crossfade}},
      {"into a muted piece fades out for 2 ms", 48000, piece("a.wav", 0, 48000),
       piece("a.wav", 48000, 96000, true), Seam{48000, 96, SeamKind::fade_out}},
      {"out of a muted piece fades in", 48000, piece("a.wav", 0, 48000, true),
       piece("b.wav", 0, 48000), Seam{48000, 96, SeamKind::fade_in}},
      {"fade within the shorter piece", 5000, piece("a.wav", 0, 5000), piece("b.wav", 10, 50, true),
       Seam{5000, 40, SeamKind::fade_out}},
      {"both muted", 48000, piece("a.wav", 0, 48000, true), piece("b.wav", 0, 48000, true),
       std::nullopt},
      {"reversed range counts as empty", 48000, piece("a.wav", 0, 48000), piece("b.wav", 10, 5),
       Seam{48000, 0, SeamKind::crossfade}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(seam_crossfade(48000, c.pos, c.prev, c.next), c.expected) << c.name;
  }
}

TEST(ApplySeamFades, CrossfadeMeetsAtTheMean) {
  // Frames 0..3 at 1, frames 4..7 at 0 (two channels); seam at frame 4 of length 2.
  auto clip = make_clip({1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 2);
  // The clip starts at frame 10, so seam 14 falls on its frame 4. Length 2 changes two frames on
  // each side, 2 to 5, which run 0.75, 0.5, 0.5, 0.25 in both channels.
  apply_seam_fades(Seam{14, 2, SeamKind::crossfade}, clip, 10);
  const std::vector<float> expected = {1,    1,    1,     1,     0.75f, 0.75f, 0.5f, 0.5f,
                                       0.5f, 0.5f, 0.25f, 0.25f, 0,     0,     0,    0};
  EXPECT_EQ(clip.samples, expected);
}

TEST(ApplySeamFades, FadesTowardsSilenceAtTheSeam) {
  auto out = make_clip({1, 1, 1, 1, 1, 1});
  // A fade changes one side only: fading out touches frames 1 and 2 and reaches 0 just before the
  // seam, while fading in starts at 0 on frame 3 and is back to full level at frame 5.
  apply_seam_fades(Seam{3, 2, SeamKind::fade_out}, out, 0);
  EXPECT_EQ(out.samples, (std::vector<float>{1, 0.5f, 0, 1, 1, 1}));

  auto in = make_clip({1, 1, 1, 1, 1, 1});
  apply_seam_fades(Seam{3, 2, SeamKind::fade_in}, in, 0);
  EXPECT_EQ(in.samples, (std::vector<float>{1, 1, 1, 0, 0.5f, 1}));
}

TEST(ApplySeamFades, LeavesClipAloneWithoutLengthOrChannels) {
  auto clip = make_clip({1, 0, 1, 0});
  apply_seam_fades(Seam{2, 0, SeamKind::crossfade}, clip, 0);
  EXPECT_EQ(clip.samples, (std::vector<float>{1, 0, 1, 0}));
  // Without channels the samples cannot be divided into frames, so the call has to return before
  // counting them.
  clip.channels = 0;
  apply_seam_fades(Seam{2, 1, SeamKind::crossfade}, clip, 0);
  EXPECT_EQ(clip.samples, (std::vector<float>{1, 0, 1, 0}));
}

TEST(ApplySeamFades, NeverWritesOutsideTheClip) {
  auto clip = make_clip({1, 1, 0, 0});
  // Ten frames on each side of frame 2 would span -8 to 11, but the clip has only frames 0 to 3,
  // so both ends must be clamped.
  apply_seam_fades(Seam{2, 10, SeamKind::crossfade}, clip, 0);  // reaches past both ends
  EXPECT_EQ(clip.samples.size(), 4u);
  // Seam 1 lies before the clip's first frame 5; an unsigned 1 - 5 would wrap to a huge index
  // instead of a negative one.
  apply_seam_fades(Seam{1, 1, SeamKind::fade_out}, clip, 5);  // before the clip starts
  apply_seam_fades(Seam{50, 1, SeamKind::fade_in}, clip, 0);  // after it ends
  EXPECT_EQ(clip.samples.size(), 4u);
}

}  // namespace
}  // namespace quorvel_audio
