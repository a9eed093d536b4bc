/*
 * Works out how many decibels a kept range must be raised or lowered to meet a loudness or sample
 * peak target, and turns decibels into a sample factor. gain_db picks the measurement, with
 * loudness taking precedence when both targets are set. Either way the whole range is read once
 * for measuring, and an error from the `before` hook ends it. The result stays in decibels until
 * linear is called on it.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "stages.hpp"

namespace quorvel_audio::export_::stages {

using quorvel_core::fail;
using timeline::kBlockFrames;

namespace {

Result<double> loudness_gain(const Timeline& kept, double target, double ceiling_db,
                             const BeforeBlock& before) {
  Progress progress;
  progress.report = [&](uint64_t, uint64_t) { return before(); };
  auto loudness = kept.measure(progress);
  if (!loudness) return fail(std::move(loudness.error()));
  // Silence has no loudness to normalise.
  if (!std::isfinite(loudness->lufs)) return 0.0;
  // At -20 LUFS with a target of -14, to_target is +6. A true peak of 0.5 is about -6.02 dB, so a
  // ceiling of -1 allows +5.02, and the smaller value wins.
  const double to_target = target - loudness->lufs;
  const double to_ceiling = ceiling_db - 20.0 * std::log10(loudness->true_peak);
  if (std::isnan(to_ceiling)) return to_target;
  return std::min(to_target, to_ceiling);
}

Result<double> peak_gain(const Timeline& kept, double target, const BeforeBlock& before) {
  float peak = 0.0f;
  auto reader = kept.reader();
  for (uint64_t d = 0; d < kept.frames;) {
    const uint64_t end = std::min(kept.frames, d + kBlockFrames);
    if (auto ok = before(); !ok) return fail(std::move(ok.error()));
    auto block = reader.read(d, end);
    if (!block) return fail(std::move(block.error()));
    for (const float sample : (*block)->samples) peak = std::max(peak, std::fabs(sample));
    d = end;
  }
  // The floor of 0.000001 is -120 dB and keeps log10 away from zero: a silent range with a target
  // of -1 gives a finite gain of 119 dB.
  return target - 20.0 * std::log10(std::max(static_cast<double>(peak), 0.000001));
}

}  // namespace

Result<double> gain_db(const Timeline& take, Range kept, const Settings& settings,
                       const BeforeBlock& before) {
  if (!settings.normalize_lufs && !settings.normalize_peak) return 0.0;
  const Timeline range = Timeline::window(take, kept.start, kept.end, false, 1.0f);
  if (settings.normalize_lufs) {
    return loudness_gain(range, *settings.normalize_lufs, settings.true_peak_db, before);
  }
  return peak_gain(range, *settings.normalize_peak, before);
}

Result<float> linear(double gain_db) {
  const double factor = std::pow(10.0, gain_db / 20.0);
  // A double can be finite and still too large for the cast below: 800 dB gives 1e40, beyond the
  // float maximum of about 3.4e38.
  if (!std::isfinite(factor) || factor > std::numeric_limits<float>::max()) {
    return fail("Invalid normalization level");
  }
  return static_cast<float>(factor);
}

}  // namespace quorvel_audio::export_::stages
