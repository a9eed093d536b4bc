#include <cmath>
#include <utility>

#include "stages.hpp"

namespace quorvel_audio::export_::stages {

using quorvel_core::fail;

Result<Timeline> limit(Timeline converted, const Settings& settings, const BeforeBlock& before) {
  if (!settings.normalize_lufs) return converted;
  Progress progress;
  progress.report = [&](uint64_t, uint64_t) { return before(); };
  auto measured = converted.true_peak(progress);
  if (!measured) return fail(std::move(measured.error()));
  // Conversion can raise the true peak a little above what the gain allowed for.
  const double ceiling = std::pow(10.0, settings.true_peak_db / 20.0);
  if (!(*measured > ceiling)) return converted;
  const auto factor = static_cast<float>(ceiling / *measured);
  const uint64_t frames = converted.frames;
  return Timeline::window(std::move(converted), 0, frames, false, factor);
}

}  // namespace quorvel_audio::export_::stages
