#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "quorvel/audio/timeline.hpp"
#include "reading.hpp"

namespace quorvel_audio::timeline {

using quorvel_core::fail;

namespace {

struct MeterDeleter {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

constexpr size_t kRun = 512;

struct Tap {
  unsigned back;  // how many samples before the newest one it weighs
  double coefficient;
};

double magnitude(double value) {
  return value > -value ? value : -value;
}

// `peak` raised to the largest magnitude of `run` outputs of one phase, the first made from the
// sample at `newest`; `newest` must have kRun samples from it on. Products and sums stay separate
// roundings, as the library's are, whatever the processor offers.
// A clone per processor is chosen by an ifunc resolver as the program loads, before
// ThreadSanitizer's runtime is ready, which crashes such a build at start: it gets the plain loop.
#if defined(__SANITIZE_THREAD__)
#define QUORVEL_PEAK_CLONES
#else
#define QUORVEL_PEAK_CLONES target_clones("avx2", "default"),
#endif
__attribute__((QUORVEL_PEAK_CLONES optimize("fp-contract=off"))) double run_peak(
    const Tap* taps, size_t count, const float* newest, size_t run, double peak) {
  alignas(32) double sum[kRun] = {};
  for (size_t t = 0; t < count; ++t) {
    const float* from = newest - taps[t].back;
    const double c = taps[t].coefficient;
    for (size_t k = 0; k < kRun; ++k) sum[k] += static_cast<double>(from[k]) * c;
  }
  // The largest in four lanes, then of the lanes: a maximum does not depend on the grouping.
  double lanes[4] = {peak, peak, peak, peak};
  size_t k = 0;
  for (; k + 4 <= run; k += 4) {
    for (size_t j = 0; j < 4; ++j) {
      const double value = magnitude(static_cast<float>(sum[k + j]));
      lanes[j] = value > lanes[j] ? value : lanes[j];  // a NaN is passed over
    }
  }
  for (; k < run; ++k) {
    const double value = magnitude(static_cast<float>(sum[k]));
    lanes[0] = value > lanes[0] ? value : lanes[0];
  }
  for (const double lane : lanes) peak = lane > peak ? lane : peak;
  return peak;
}

// The loudness library's true-peak meter (a 49-tap windowed-sinc interpolator, 4x below 96 kHz,
// 2x below 192 kHz, none above; the largest of its outputs and of the samples), computed to the
// same bits: every output sums the same products in the same order, in double, rounded to float.
// Only the order of the work differs: tap by tap over a run of outputs, so that it vectorises,
// where the library walks a ring buffer output by output, which was most of an export's time.
class TruePeak {
 public:
  TruePeak(uint16_t channels, uint32_t sample_rate) : channels_(channels) {
    // Read through a volatile so that the coefficients come from the same run-time sin and cos
    // as the library's, never from the compiler's own folding of them.
    volatile unsigned taps_source = 49;
    const unsigned taps = taps_source;
    const unsigned factor = sample_rate < 96000 ? 4 : sample_rate < 192000 ? 2 : 0;
    for (unsigned j = 0; factor > 0 && j < taps; ++j) {
      const double m = static_cast<double>(j) - static_cast<double>(taps - 1) / 2.0;
      double c = 1.0;
      if (std::fabs(m) > kAlmostZero) c = std::sin(m * M_PI / factor) / (m * M_PI / factor);
      c *= 0.5 * (1 - std::cos(2 * M_PI * j / (taps - 1)));
      if (std::fabs(c) > kAlmostZero) {
        if (phases_.size() < factor) phases_.resize(factor);
        phases_[j % factor].push_back(Tap{j / factor, c});
      }
    }
    // The library keeps (taps + factor - 1) / factor samples; a tap reaches back at most one
    // fewer than that.
    history_ = factor > 0 ? (taps + factor - 1) / factor - 1 : 0;
    for (const auto& phase : phases_)
      for (const Tap& tap : phase) history_ = std::max<size_t>(history_, tap.back);
    past_.assign(channels, std::vector<float>(history_, 0.0f));
    sample_peak_.assign(channels, 0.0);
    true_peak_.assign(channels, 0.0);
  }

  void add(const std::vector<float>& samples) {
    const size_t frames = samples.size() / channels_;
    for (uint16_t c = 0; c < channels_; ++c) {
      double& peak = sample_peak_[c];
      for (size_t i = 0; i < frames; ++i) {
        const double value = samples[i * channels_ + c];
        if (magnitude(value) > peak) peak = magnitude(value);
      }
      if (phases_.empty()) continue;
      // This channel's samples after the ones the taps still reach back to.
      // Room for whole runs, so that every run is the same length; what lies past the samples
      // is never looked at.
      line_.assign(history_ + frames + kRun, 0.0f);
      std::copy(past_[c].begin(), past_[c].end(), line_.begin());
      for (size_t i = 0; i < frames; ++i) line_[history_ + i] = samples[i * channels_ + c];
      for (size_t first = 0; first < frames; first += kRun) {
        const size_t run = std::min(kRun, frames - first);
        for (const auto& phase : phases_) outputs(phase, first, run, true_peak_[c]);
      }
      const auto newest = line_.begin() + static_cast<std::ptrdiff_t>(history_ + frames);
      std::copy(newest - static_cast<std::ptrdiff_t>(history_), newest, past_[c].begin());
    }
  }

  // The largest per-channel peak, as the library reports each channel's.
  double peak() const {
    double largest = 0.0;
    for (uint16_t c = 0; c < channels_; ++c) {
      const double peak = std::max(true_peak_[c], sample_peak_[c]);
      if (peak > largest) largest = peak;  // false for NaN
    }
    return largest;
  }

 private:
  static constexpr double kAlmostZero = 0.000001;

  void outputs(const std::vector<Tap>& phase, size_t first, size_t run, double& peak) {
    peak = run_peak(phase.data(), phase.size(), line_.data() + history_ + first, run, peak);
  }

  uint16_t channels_;
  std::vector<std::vector<Tap>> phases_;
  size_t history_ = 0;
  std::vector<std::vector<float>> past_;
  std::vector<float> line_;
  std::vector<double> sample_peak_;
  std::vector<double> true_peak_;
};

// Every block of the timeline in its own format, each after one progress step.
template <class Step>
Status each_measured(const Timeline& timeline, export_::Progress& progress, Step step) {
  detail::Reading reading;
  Clip block;
  for (uint64_t d = 0; d < timeline.frames;) {
    const uint64_t end = timeline.frames - d > kBlockFrames ? d + kBlockFrames : timeline.frames;
    if (auto read = detail::read_as_into(timeline, reading, timeline.format, d, end, block); !read)
      return read;
    if (auto stepped = progress.step(); !stepped) return stepped;
    if (auto stepped = step(block); !stepped) return stepped;
    d = end;
  }
  return {};
}

}  // namespace

Result<Loudness> Timeline::measure(export_::Progress& progress) const {
  if (format.channels == 0 || format.sample_rate == 0) return fail("No usable audio");
  Meter meter(ebur128_init(format.channels, format.sample_rate, EBUR128_MODE_I));
  if (!meter) return fail("Could not start the loudness meter");
  TruePeak peak(format.channels, format.sample_rate);

  auto walked = each_measured(*this, progress, [&](const Clip& block) -> Status {
    const size_t block_frames = block.samples.size() / format.channels;
    if (ebur128_add_frames_float(meter.get(), block.samples.data(), block_frames) !=
        EBUR128_SUCCESS) {
      return fail("Could not measure loudness");
    }
    peak.add(block.samples);
    return {};
  });
  if (!walked) return fail(std::move(walked.error()));

  Loudness result;
  result.true_peak = peak.peak();
  if (ebur128_loudness_global(meter.get(), &result.lufs) != EBUR128_SUCCESS) {
    return fail("Could not measure loudness");
  }
  return result;
}

Result<double> Timeline::true_peak(export_::Progress& progress) const {
  if (format.channels == 0 || format.sample_rate == 0) return fail("No usable audio");
  TruePeak peak(format.channels, format.sample_rate);
  auto walked = each_measured(*this, progress, [&](const Clip& block) -> Status {
    peak.add(block.samples);
    return {};
  });
  if (!walked) return fail(std::move(walked.error()));
  return peak.peak();
}

}  // namespace quorvel_audio::timeline
