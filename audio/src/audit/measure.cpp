/*
 * Walks a take's audio block by block and works out its sample peak, RMS, length, loudness and
 * true peak in one pass, without holding the whole recording in memory. `measure_take` checks
 * length and format first, feeds each block both to its own running totals and to a libebur128
 * meter, and queries the meter after the last block. A failure or a cancel returns an error, never
 * partial levels.
 */
#include <ebur128.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "quorvel/audio/audit.hpp"
#include "quorvel/audio/timeline.hpp"

namespace quorvel_audio::audit {

using quorvel_core::fail;
using quorvel_core::Take;
using timeline::kBlockFrames;
using timeline::Timeline;

namespace {

// `ebur128_destroy` wants the address of the pointer and nulls it, so it gets the deleter's own
// copy. Every early return below frees the meter this way.
struct MeterDeleter {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

// Rounds down: 4799 frames at 48000 Hz give 99 ms, 4800 give 100. The 128-bit product cannot wrap,
// and a result too large is capped. `rate` must not be zero.
uint64_t milliseconds(uint64_t frames, uint32_t rate) {
  const unsigned __int128 ms = static_cast<unsigned __int128>(frames) * 1000 / rate;
  return ms > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                   : static_cast<uint64_t>(ms);
}

}  // namespace

Result<Levels> measure_take(const std::filesystem::path& root, const Take& take,
                            const std::atomic<bool>& cancel) {
  auto length = timeline::edit_length(root, take);
  if (!length) return fail(std::move(length.error()));
  if (*length == 0) return fail(kEmptyRecording);

  auto audio = Timeline::take(root, take);
  if (!audio) return fail(std::move(audio.error()));
  const uint64_t frames = audio->frames;
  const uint16_t channels = audio->format.channels;
  const uint32_t rate = audio->format.sample_rate;
  if (frames == 0) return fail(kEmptyRecording);
  // Both values are divisors further down.
  if (channels == 0 || rate == 0) return fail("No usable audio");

  // The two mode flags are what allow the global loudness and true peak queries at the end.
  Meter meter(ebur128_init(channels, rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
  if (!meter) return fail("Could not start the loudness meter");

  float peak = 0.0f;
  double sum_of_squares = 0.0;
  for (uint64_t start = 0; start < frames;) {
    if (cancel.load(std::memory_order_relaxed)) return fail(kCancelled);
    // Comparing the remainder avoids overflow in `start + kBlockFrames`. For example, 300000
    // frames are read as 131072, 131072 and 37856.
    const uint64_t end = frames - start > kBlockFrames ? start + kBlockFrames : frames;
    auto block = audio->read(start, end);
    if (!block) return fail(std::move(block.error()));
    const size_t block_frames = block->samples.size() / channels;
    if (block_frames != end - start) return fail("The recording ended early");
    for (float sample : block->samples) {
      // One NaN would turn the whole sum into NaN.
      if (std::isnan(sample)) continue;
      const float magnitude = std::fabs(sample);
      if (magnitude > peak) peak = magnitude;
      sum_of_squares += static_cast<double>(sample) * sample;
    }
    if (ebur128_add_frames_float(meter.get(), block->samples.data(), block_frames) !=
        EBUR128_SUCCESS) {
      return fail("Could not measure loudness");
    }
    start = end;
  }

  Levels levels;
  levels.frames = frames;
  levels.sample_rate = rate;
  levels.peak = peak;
  // frames > 0 and channels > 0 were checked above.
  levels.rms = std::sqrt(sum_of_squares / (static_cast<double>(frames) * channels));
  levels.duration_ms = milliseconds(frames, rate);
  for (unsigned channel = 0; channel < channels; ++channel) {
    double channel_peak = 0.0;
    if (ebur128_true_peak(meter.get(), channel, &channel_peak) != EBUR128_SUCCESS) {
      return fail("Could not measure loudness");
    }
    if (channel_peak > levels.true_peak) levels.true_peak = channel_peak;  // false for NaN
  }
  // Silence gives minus infinity here, still with a success code.
  if (ebur128_loudness_global(meter.get(), &levels.lufs) != EBUR128_SUCCESS) {
    return fail("Could not measure loudness");
  }
  return levels;
}

}  // namespace quorvel_audio::audit
