#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quorvel/core/error.hpp"

namespace quorvel_audio {

// Band-limited sinc interpolation of one channel at a fixed ratio, for stretching a recording
// whose device clock ran slightly fast or slow. The ratio is kept as the exact fraction
// output frames / input frames, so the read position never drifts however long the input.
//
// Input comes in chunks of `kChunkFrames`; every output sample is a 128-point windowed sinc
// (cutoff 0.95 of the lower Nyquist frequency, squared Blackman-Harris window) taken from a table
// oversampled 128 times, with linear interpolation between neighbouring table phases. Output k
// stands for input position k / ratio - 64, so the first `delay()` outputs are the filter's
// lead-in. Nothing is allocated after `create`.
class SincResampler {
 public:
  static constexpr size_t kChunkFrames = 4096;
  static constexpr size_t kTaps = 128;
  static constexpr size_t kOversampling = 128;
  static constexpr double kCutoff = 0.95;

  // ratio = output_frames / input_frames; both must be above 0.
  static quorvel_core::Result<SincResampler> create(uint64_t output_frames, uint64_t input_frames);

  double ratio() const { return static_cast<double>(out_) / static_cast<double>(in_); }
  // floor(64 x ratio): the outputs that come before the first input frame.
  uint64_t delay() const;

  // Converts one chunk, handing each output sample to `emit` (a callable taking a float and
  // returning whether it wants more). Once it returns false the resampler is spent and later
  // chunks give nothing.
  template <class Emit>
  void process(std::span<const float, kChunkFrames> chunk, Emit&& emit);

 private:
  static constexpr size_t kHistory = kTaps;
  static constexpr size_t kBuffer = kHistory + kChunkFrames;
  // The last position whose taps still lie inside the buffer.
  static constexpr int64_t kLastCentre = static_cast<int64_t>(kBuffer) - 1 - kTaps / 2;

  SincResampler() = default;
  float at(int64_t centre, double fraction) const;

  uint64_t out_ = 1;
  uint64_t in_ = 1;
  uint64_t whole_step_ = 1;          // input frames per output, whole part
  unsigned __int128 step_rest_ = 0;  // and the remainder, in units of 1 / out_
  __int128 centre_ = kTaps / 2;      // buffer index at or before the next output's position
  unsigned __int128 fraction_ = 0;   // position past `centre_`, in units of 1 / out_
  bool spent_ = false;
  std::vector<float> table_;   // (kOversampling + 1) rows of kTaps, row p for fraction p / 128
  std::vector<float> buffer_;  // kHistory samples of the past, then the current chunk
};

template <class Emit>
void SincResampler::process(std::span<const float, kChunkFrames> chunk, Emit&& emit) {
  if (spent_) return;
  std::copy(buffer_.end() - kHistory, buffer_.end(), buffer_.begin());
  std::copy(chunk.begin(), chunk.end(), buffer_.begin() + kHistory);
  while (centre_ <= kLastCentre) {
    const double fraction = static_cast<double>(fraction_) / static_cast<double>(out_);
    if (!emit(at(static_cast<int64_t>(centre_), fraction))) {
      spent_ = true;
      return;
    }
    centre_ += whole_step_;
    fraction_ += step_rest_;
    if (fraction_ >= out_) {
      fraction_ -= out_;
      ++centre_;
    }
  }
  centre_ -= static_cast<int64_t>(kChunkFrames);
}

}  // namespace quorvel_audio
