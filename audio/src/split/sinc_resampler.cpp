/*
 * Resamples audio by a fixed frame ratio with a windowed-sinc filter computed in advance. create()
 * checks the ratio, splits it into a step and fills a table with one row of coefficients per
 * fractional position. at() then finds a value between input samples by blending the results of
 * two neighbouring rows.
 */
#include "quorvel/audio/sinc_resampler.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace quorvel_audio {

using quorvel_core::fail;

namespace {

// Blackman-Harris at u in [0, 1], squared for a steeper stop band.
double window(double u) {
  const double a = 2.0 * std::numbers::pi * u;
  // The terms add up to 1 at u = 0.5 and nearly cancel at u = 0 and 1, so the filter fades out at
  // both ends.
  const double bh =
      0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
  return bh * bh;
}

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double y = std::numbers::pi * x;
  return std::sin(y) / y;
}

}  // namespace

quorvel_core::Result<SincResampler> SincResampler::create(uint64_t output_frames,
                                                          uint64_t input_frames) {
  if (output_frames == 0 || input_frames == 0) return fail("Invalid clock correction ratio");
  SincResampler made;
  made.out_ = output_frames;
  made.in_ = input_frames;
  // Kept as integers, the step has no rounding error: 7 input frames for 3 output frames give 2
  // whole and a rest of 1.
  made.whole_step_ = input_frames / output_frames;
  made.step_rest_ = input_frames % output_frames;
  try {
    // The extra row is there because at() also reads the row after its phase.
    made.table_.resize((kOversampling + 1) * kTaps);
    made.buffer_.assign(kBuffer, 0.0f);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }

  // Shrinking, the cutoff follows the output's lower Nyquist frequency so nothing folds back.
  const double cutoff = kCutoff * std::min(1.0, made.ratio());
  const double half = static_cast<double>(kTaps / 2);
  for (size_t phase = 0; phase <= kOversampling; ++phase) {
    const double fraction = static_cast<double>(phase) / kOversampling;
    float* row = made.table_.data() + phase * kTaps;
    double sum = 0.0;
    std::array<double, kTaps> taps{};
    for (size_t j = 0; j < kTaps; ++j) {
      // Tap j reads the sample at centre + j - 63, this far from the wanted position.
      const double x = static_cast<double>(j) - (half - 1.0) - fraction;
      taps[j] = cutoff * sinc(cutoff * x) * window((x + half) / (2.0 * half));
      sum += taps[j];
    }
    // Every phase passes a constant through unchanged.
    for (size_t j = 0; j < kTaps; ++j) row[j] = static_cast<float>(taps[j] / sum);
  }
  return made;
}

uint64_t SincResampler::delay() const {
  // Half the filter length in output frames, rounded down; the 128-bit product cannot overflow.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(kTaps / 2) * out_ / in_);
}

float SincResampler::at(int64_t centre, double fraction) const {
  const double scaled = std::clamp(fraction * kOversampling, 0.0, double{kOversampling});
  // A fraction of 1.0 takes the last phase with weight 1, so the upper row stays inside the table.
  const size_t phase = std::min(static_cast<size_t>(scaled), kOversampling - 1);
  const float weight = static_cast<float>(scaled - static_cast<double>(phase));
  const float* lower = table_.data() + phase * kTaps;
  const float* upper = lower + kTaps;
  const float* samples = buffer_.data() + (centre - static_cast<int64_t>(kTaps / 2 - 1));
  float a = 0.0f;
  float b = 0.0f;
  for (size_t j = 0; j < kTaps; ++j) {
    a += lower[j] * samples[j];
    b += upper[j] * samples[j];
  }
  return a + (b - a) * weight;
}

}  // namespace quorvel_audio
