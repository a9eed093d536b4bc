/*
 * Pins the arithmetic on audio frames: which settings a format accepts, how a take's length in
 * milliseconds comes from its pieces, and how a frame range is cut out of a list of pieces. A
 * piece covers the frames from its start up to but not including its end, and pieces laid end to
 * end form one timeline. Several rows use values near the top of 64 bits, where plain sums and
 * products would wrap.
 */
#include <gtest/gtest.h>

#include <limits>

#include "quorvel/core/rules.hpp"

namespace quorvel_core {
namespace {

constexpr uint64_t most = std::numeric_limits<uint64_t>::max();

TEST(FormatCheck, AcceptsOnlyTheSupportedSettings) {
  struct Case {
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
    bool supported;
  };
  const Case cases[] = {
      {44100, 1, 16, true},  {48000, 2, 24, true}, {96000, 1, 32, true},
      {22050, 1, 24, false}, {0, 1, 24, false},    {48000, 0, 24, false},
      {48000, 3, 24, false}, {48000, 1, 8, false}, {48000, 1, 0, false},
  };
  for (const Case& c : cases) {
    const Format format{c.rate, c.channels, c.bits};
    auto result = format.check();
    EXPECT_EQ(result.has_value(), c.supported) << c.rate << " " << c.channels << " " << c.bits;
    if (!result) {
      EXPECT_EQ(result.error().text(), "Unsupported audio settings");
    }
  }
}

// The default of 7 ms matches no expected result, so a duration wrongly taken from the field while
// there are pieces would show.
Take with_pieces(std::vector<Piece> pieces, uint32_t rate, uint64_t duration_ms = 7) {
  Take take;
  take.duration_ms = duration_ms;
  take.format.sample_rate = rate;
  take.edits = std::move(pieces);
  return take;
}

TEST(TakeDuration, FollowsPiecesOrDurationField) {
  struct Case {
    const char* name;
    Take take;
    uint64_t ms;
  };
  // Length is the sum of frames times 1000, divided by the rate and rounded down: 48000 + 48000
  // frames at 48000 Hz give 2000 ms, and 44099 at 44100 Hz give 999. Two full-range pieces
  // overflow a 64-bit sum, yet at 48000 Hz the result fits and must be exact; at 1 Hz it does not
  // fit and stops at the maximum.
  const Case cases[] = {
      {"no pieces", with_pieces({}, 48000, 1234), 1234},
      {"two seconds of pieces",
       with_pieces({{false, "a", 0, 48000}, {true, "b", 10, 48010}}, 48000), 2000},
      {"remainder dropped", with_pieces({{false, "a", 0, 44099}}, 44100), 999},
      {"reversed piece counts 0",
       with_pieces({{false, "a", 500, 100}, {false, "a", 0, 4800}}, 48000), 100},
      // Hostile files: sums and products beyond 64 bits saturate instead of wrapping.
      {"frames past 64 bits", with_pieces({{false, "a", 0, most}, {false, "a", 0, most}}, 48000),
       static_cast<uint64_t>(static_cast<unsigned __int128>(most) * 2 * 1000 / 48000)},
      {"milliseconds past 64 bits", with_pieces({{false, "a", 0, most}, {false, "a", 0, most}}, 1),
       most},
      {"product past 64 bits", with_pieces({{false, "a", 0, most / 10}}, 96000),
       static_cast<uint64_t>(static_cast<unsigned __int128>(most / 10) * 1000 / 96000)},
      {"one frame at the top", with_pieces({{false, "a", most - 1, most}}, 1), 1000},
      // A rate of 0 is refused by validation; it must never divide.
      {"rate zero", with_pieces({{false, "a", 0, 48000}}, 0, 55), 55},
  };
  for (const Case& c : cases) EXPECT_EQ(c.take.duration(), c.ms) << c.name;
}

TEST(Slice, CutsTheTimelineOfPieces) {
  const std::vector<Piece> pieces = {{false, "takes/a/one.wav", 100, 110},
                                     {true, "takes/a/two.wav", 0, 20}};
  struct Case {
    const char* name;
    uint64_t from;
    uint64_t to;
    std::vector<Piece> expected;
  };
  // On the timeline the first piece takes 0 to 10 and the second 10 to 30. The range 5 to 15
  // therefore takes source frames 105 to 110 of the first and 0 to 5 of the second.
  const Case cases[] = {
      {"across the join",
       5,
       15,
       {{false, "takes/a/one.wav", 105, 110}, {true, "takes/a/two.wav", 0, 5}}},
      {"all", 0, most, pieces},
      {"inside the second", 12, 20, {{true, "takes/a/two.wav", 2, 10}}},
      {"exactly the first", 0, 10, {{false, "takes/a/one.wav", 100, 110}}},
      {"empty range", 7, 7, {}},
      {"reversed range", 15, 5, {}},
      {"past the end", 30, 40, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(slice(pieces, c.from, c.to), c.expected) << c.name;
}

TEST(Slice, SkipsReversedPiecesAndSurvivesPositionsPast64Bits) {
  // Two pieces of the largest length already end past 2^64 frames; a third piece lies wholly
  // beyond any 64-bit range, so no 64-bit range reaches it and nothing wraps around to it.
  const std::vector<Piece> pieces = {{false, "takes/a/r.wav", 50, 10},
                                     {false, "takes/a/x.wav", 0, most},
                                     {false, "takes/a/y.wav", 0, most},
                                     {false, "takes/a/z.wav", 0, 10}};
  // The reversed piece takes no room on the timeline, so frame 0 already belongs to x.wav.
  EXPECT_EQ(slice(pieces, 0, 3), (std::vector<Piece>{{false, "takes/a/x.wav", 0, 3}}));
  EXPECT_EQ(slice(pieces, most - 1, most),
            (std::vector<Piece>{{false, "takes/a/x.wav", most - 1, most}}));
  EXPECT_EQ(slice(pieces, most, most), (std::vector<Piece>{}));
  const auto whole = slice(pieces, 0, most);
  // x.wav fills positions 0 up to the maximum, and y.wav starts exactly where the range ends, so
  // it adds no empty piece.
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].source, "takes/a/x.wav");
}

}  // namespace
}  // namespace quorvel_core
