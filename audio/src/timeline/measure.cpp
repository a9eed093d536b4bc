#include <ebur128.h>

#include <cmath>
#include <memory>
#include <utility>

#include "quorvel/audio/timeline.hpp"
#include "reading.hpp"

namespace quorvel_audio::timeline {

using quorvel_core::fail;

namespace {

struct MeterDeleter {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

}  // namespace

Result<Loudness> Timeline::measure(export_::Progress& progress) const {
  if (format.channels == 0 || format.sample_rate == 0) return fail("No usable audio");
  Meter meter(
      ebur128_init(format.channels, format.sample_rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
  if (!meter) return fail("Could not start the loudness meter");

  detail::Reading reading;
  Clip block;
  for (uint64_t d = 0; d < frames;) {
    const uint64_t end = frames - d > kBlockFrames ? d + kBlockFrames : frames;
    if (auto read = detail::read_as_into(*this, reading, format, d, end, block); !read) {
      return fail(std::move(read.error()));
    }
    if (auto stepped = progress.step(); !stepped) return fail(std::move(stepped.error()));
    const size_t block_frames = block.samples.size() / format.channels;
    if (ebur128_add_frames_float(meter.get(), block.samples.data(), block_frames) !=
        EBUR128_SUCCESS) {
      return fail("Could not measure loudness");
    }
    d = end;
  }

  Loudness result;
  for (unsigned channel = 0; channel < format.channels; ++channel) {
    double peak = 0.0;
    if (ebur128_true_peak(meter.get(), channel, &peak) != EBUR128_SUCCESS) {
      return fail("Could not measure loudness");
    }
    if (peak > result.true_peak) result.true_peak = peak;  // false for NaN
  }
  if (ebur128_loudness_global(meter.get(), &result.lufs) != EBUR128_SUCCESS) {
    return fail("Could not measure loudness");
  }
  return result;
}

}  // namespace quorvel_audio::timeline
