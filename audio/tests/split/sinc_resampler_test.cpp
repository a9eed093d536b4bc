#include "quorvel/audio/sinc_resampler.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "split_fixtures.hpp"

namespace quorvel_audio {
namespace {

constexpr size_t kChunk = SincResampler::kChunkFrames;

// Feeds `input` (padded with zeros to whole chunks) and returns every output sample.
std::vector<float> convert(SincResampler& resampler, const std::vector<float>& input,
                           size_t chunks) {
  std::vector<float> out;
  std::array<float, kChunk> chunk{};
  for (size_t c = 0; c < chunks; ++c) {
    for (size_t i = 0; i < kChunk; ++i) {
      const size_t at = c * kChunk + i;
      chunk[i] = at < input.size() ? input[at] : 0.0f;
    }
    resampler.process(chunk, [&](float v) {
      out.push_back(v);
      return true;
    });
  }
  return out;
}

TEST(SincResampler, RefusesARatioWithoutFrames) {
  for (auto [out, in] : {std::pair<uint64_t, uint64_t>{0, 5}, {5, 0}, {0, 0}}) {
    auto made = SincResampler::create(out, in);
    ASSERT_FALSE(made) << out << "/" << in;
    EXPECT_EQ(made.error().text(), "Invalid clock correction ratio");
  }
}

TEST(SincResampler, DelayIsHalfTheSincTimesTheRatio) {
  struct Case {
    uint64_t out, in, delay;
  } cases[] = {{1, 1, 64}, {1010, 1000, 64},     {990, 1000, 63}, {2, 1, 128},
               {1, 3, 21}, {480000, 479000, 64}, {1, 1000000, 0}, {UINT64_MAX, UINT64_MAX - 1, 64}};
  for (const auto& c : cases) {
    auto made = SincResampler::create(c.out, c.in);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->delay(), c.delay) << c.out << "/" << c.in;
  }
}

// Output k stands for input position k x in / out - 64 and needs 64 input frames past it, so
// c chunks give exactly ceil(c x 4096 x out / in) outputs, however the ratio falls.
TEST(SincResampler, ChunksGiveExactOutputCounts) {
  struct Case {
    uint64_t out, in;
  } cases[] = {{1, 1}, {1001, 1000}, {999, 1000}, {3, 2}, {2, 3}, {7, 1}, {1, 9}, {48048, 48000}};
  for (const auto& c : cases) {
    auto made = SincResampler::create(c.out, c.in);
    ASSERT_TRUE(made);
    const size_t chunks = 5;
    const auto out = convert(*made, {}, chunks);
    const unsigned __int128 wanted =
        (static_cast<unsigned __int128>(chunks) * kChunk * c.out + c.in - 1) / c.in;
    EXPECT_EQ(out.size(), static_cast<size_t>(wanted)) << c.out << "/" << c.in;
  }
}

// A tone comes out at the stretched position with its amplitude: output k equals the input
// sine at k x in / out - 64, away from the lead-in.
TEST(SincResampler, SineKeepsFrequencyAndAmplitude) {
  struct Case {
    uint64_t out, in;
    double hertz;
  } cases[] = {{48048, 48000, 1000.0},  {47952, 48000, 1000.0}, {1, 1, 3000.0},
               {480000, 479000, 440.0}, {3, 2, 5000.0},         {2, 3, 5000.0}};
  const double rate = 48000.0;
  const double amplitude = 0.5;
  for (const auto& c : cases) {
    auto made = SincResampler::create(c.out, c.in);
    ASSERT_TRUE(made);
    const size_t chunks = 12;
    std::vector<float> input(chunks * kChunk);
    for (size_t i = 0; i < input.size(); ++i) {
      input[i] = static_cast<float>(
          split::testing::sine_at(static_cast<double>(i), c.hertz, rate, amplitude));
    }
    const auto out = convert(*made, input, chunks);
    const double step = static_cast<double>(c.in) / static_cast<double>(c.out);
    double worst = 0.0;
    float peak = 0.0f;
    for (size_t k = 0; k < out.size(); ++k) {
      const double position = static_cast<double>(k) * step - 64.0;
      // Away from the start (zeros before it) and the end (the next chunk is missing).
      if (position < 200.0 || position > static_cast<double>(input.size()) - 200.0) continue;
      const double expected = split::testing::sine_at(position, c.hertz, rate, amplitude);
      worst = std::max(worst, std::fabs(out[k] - expected));
      peak = std::max(peak, std::fabs(out[k]));
    }
    EXPECT_LT(worst, 1e-3) << c.out << "/" << c.in;
    EXPECT_NEAR(peak, amplitude, 2e-3) << c.out << "/" << c.in;
  }
}

TEST(SincResampler, ConstantPassesUnchanged) {
  auto made = SincResampler::create(1001, 1000);
  ASSERT_TRUE(made);
  const auto out = convert(*made, std::vector<float>(4 * kChunk, 0.25f), 4);
  for (size_t k = 200; k < 3 * kChunk; ++k) ASSERT_NEAR(out[k], 0.25f, 1e-5) << k;
}

// Shrinking moves the cutoff down with the output's Nyquist frequency, so a tone that would
// fold back is removed instead.
TEST(SincResampler, ShrinkingRemovesTonesAboveTheNewNyquist) {
  auto made = SincResampler::create(1, 2);
  ASSERT_TRUE(made);
  std::vector<float> input(8 * kChunk);
  for (size_t i = 0; i < input.size(); ++i) {
    input[i] =
        static_cast<float>(split::testing::sine_at(static_cast<double>(i), 18000, 48000, 0.5));
  }
  const auto out = convert(*made, input, 8);
  float peak = 0.0f;
  for (size_t k = 200; k + 200 < out.size(); ++k) peak = std::max(peak, std::fabs(out[k]));
  EXPECT_LT(peak, 1e-3);
}

TEST(SincResampler, StopsWhenTheReceiverHasEnough) {
  auto made = SincResampler::create(3, 1);
  ASSERT_TRUE(made);
  std::array<float, kChunk> chunk{};
  size_t got = 0;
  made->process(chunk, [&](float) { return ++got < 10; });
  EXPECT_EQ(got, 10u);
  made->process(chunk, [&](float) { return ++got, true; });
  EXPECT_EQ(got, 10u);
}

}  // namespace
}  // namespace quorvel_audio
