/*
 * Narrows a take to the frames worth exporting, first by fixed cuts and then by its quiet edges.
 * trim scans forward to the first loud frame and backward to the last, then widens the result by
 * the padding. Positions count from the start of the take, and `before` is called ahead of each
 * block read.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "stages.hpp"

namespace quorvel_audio::export_::stages {

using quorvel_core::fail;
using timeline::kBlockFrames;

namespace {

// Frames of `ms` milliseconds at `rate`; both are 32-bit, so the product fits.
uint64_t ms_frames(uint32_t rate, uint32_t ms) {
  return uint64_t{rate} * ms / 1000;
}

bool loud(const float* frame, uint16_t channels, float threshold) {
  for (uint16_t c = 0; c < channels; ++c) {
    // One channel above the threshold is enough; a sample exactly at it counts as quiet.
    if (std::fabs(frame[c]) > threshold) return true;
  }
  return false;
}

}  // namespace

Result<Range> cut(const Timeline& take, const Settings& settings) {
  const uint32_t rate = take.format.sample_rate;
  const uint64_t head = ms_frames(rate, settings.cut_head_ms);
  const uint64_t tail = ms_frames(rate, settings.cut_tail_ms);
  // A tail longer than the take gives an end of 0 instead of wrapping, and the check below refuses
  // it. At 48000 Hz, cuts of 100 and 200 ms leave [4800, 86400) of 96000 frames.
  const Range region{head, take.frames > tail ? take.frames - tail : 0};
  if (region.start >= region.end) return fail("Cuts remove entire recording");
  return region;
}

Result<Range> trim(const Timeline& take, Range region, const Settings& settings,
                   const BeforeBlock& before) {
  if (!settings.trim_silence) return region;
  const uint16_t channels = take.format.channels;
  // The scans divide by the channel count.
  if (channels == 0) return fail("No usable audio");
  // A threshold of -60 dB becomes a linear 0.001.
  const auto threshold = static_cast<float>(std::pow(10.0, settings.silence_threshold / 20.0));

  auto forward = take.reader();
  bool found = false;
  uint64_t first = region.end;
  for (uint64_t d = region.start; d < region.end && !found;) {
    const uint64_t end = std::min(region.end, d + kBlockFrames);
    if (auto ok = before(); !ok) return fail(std::move(ok.error()));
    auto read = forward.read(d, end);
    if (!read) return fail(std::move(read.error()));
    const Clip& block = **read;
    // Takes the smaller of what was delivered and what was asked for, so a short block is not read
    // past its end.
    const uint64_t count = std::min<uint64_t>(block.samples.size() / channels, end - d);
    for (uint64_t k = 0; k < count; ++k) {
      if (loud(block.samples.data() + k * channels, channels, threshold)) {
        first = d + k;
        found = true;
        break;
      }
    }
    d = end;
  }
  if (!found) return region;

  // The backward scan must meet the sound the forward scan found; a source that reads
  // differently the second time has changed under us. It opens the files anew, so a file
  // replaced since the forward scan is the one it reads.
  auto backward = take.reader();
  found = false;
  uint64_t last_end = first;
  for (uint64_t e = region.end; e > first && !found;) {
    // Compares the distance left, so the subtraction cannot pass `first` or wrap below zero.
    const uint64_t start = e - first > kBlockFrames ? e - kBlockFrames : first;
    if (auto ok = before(); !ok) return fail(std::move(ok.error()));
    auto read = backward.read(start, e);
    if (!read) return fail(std::move(read.error()));
    const Clip& block = **read;
    const uint64_t count = std::min<uint64_t>(block.samples.size() / channels, e - start);
    for (uint64_t k = count; k > 0; --k) {
      if (loud(block.samples.data() + (k - 1) * channels, channels, threshold)) {
        // An exclusive end, one past the loud frame.
        last_end = start + k;
        found = true;
        break;
      }
    }
    e = start;
  }
  if (!found) return fail("The audio source changed during trimming");

  const uint32_t rate = take.format.sample_rate;
  const uint64_t head = ms_frames(rate, settings.pad_head_ms);
  const uint64_t tail = ms_frames(rate, settings.pad_tail_ms);
  Range kept;
  // Padding stops at the region's edges. With a region starting at 4800 and 480 frames of padding,
  // a first sound at 10000 gives 9520, while one at 5000 gives 4800. Comparing distances also
  // avoids wrapping.
  kept.start = first - region.start > head ? first - head : region.start;
  kept.end = region.end - last_end > tail ? last_end + tail : region.end;
  return kept;
}

}  // namespace quorvel_audio::export_::stages
