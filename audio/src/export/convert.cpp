/*
 * Cuts the kept range out of a take, scaled by the factor, before converting its format, so the
 * range counts the take's own frames, not the output's.
 */
#include <utility>

#include "stages.hpp"

namespace quorvel_audio::export_::stages {

Result<Timeline> convert(Timeline take, Range kept, float factor, const Settings& settings) {
  const quorvel_core::Format output{settings.sample_rate, settings.channels, settings.bit_depth};
  if (auto checked = output.check(); !checked)
    return quorvel_core::fail(std::move(checked.error()));
  return Timeline::converted(Timeline::window(std::move(take), kept.start, kept.end, false, factor),
                             output);
}

}  // namespace quorvel_audio::export_::stages
