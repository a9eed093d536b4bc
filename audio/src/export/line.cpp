/*
 * Takes one recording through cutting, trimming, gain, conversion, limiting and encoding, and
 * returns the first error met. Settings are checked before any audio is touched. Trim and gain
 * work on the source take, while limit and encode work on the converted audio.
 */
#include <utility>

#include "stages.hpp"

namespace quorvel_audio::export_::stages {

using quorvel_core::fail;

Result<Encoded> export_line(Timeline take, const layout::Entry& entry, const Settings& settings,
                            const BeforeBlock& before) {
  const quorvel_core::Format output{settings.sample_rate, settings.channels, settings.bit_depth};
  if (auto checked = output.check(); !checked) return fail(std::move(checked.error()));
  // gain_db would otherwise use the loudness target and drop the peak target without a word.
  if (settings.normalize_lufs && settings.normalize_peak) {
    return fail("Choose peak or LUFS normalization");
  }
  auto region = cut(take, settings);
  if (!region) return fail(std::move(region.error()));
  auto kept = trim(take, *region, settings, before);
  if (!kept) return fail(std::move(kept.error()));
  auto gain = gain_db(take, *kept, settings, before);
  if (!gain) return fail(std::move(gain.error()));
  auto factor = linear(*gain);
  if (!factor) return fail(std::move(factor.error()));
  // The take is moved away here, so whatever needs the source audio must run before this line.
  auto converted = convert(std::move(take), *kept, *factor, settings);
  if (!converted) return fail(std::move(converted.error()));
  auto limited = limit(std::move(*converted), settings, before);
  if (!limited) return fail(std::move(limited.error()));
  return encode(*limited, entry, settings, before);
}

}  // namespace quorvel_audio::export_::stages
