#include "support.hpp"

#include <stdlib.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include <gtest/gtest.h>

#include "quorvel/audio/wav.hpp"
#include "support/wav_files.hpp"

namespace quorvel_audio::timeline::testing {

Clip make_clip(uint32_t rate, uint16_t channels, uint16_t bits, uint64_t frames,
               const std::function<float(uint64_t)>& value) {
  Clip clip;
  clip.sample_rate = rate;
  clip.channels = channels;
  clip.bits = bits;
  clip.samples.resize(frames * channels);
  for (uint64_t n = 0; n < clip.samples.size(); ++n) clip.samples[n] = value(n);
  return clip;
}

Clip sine(uint32_t rate, uint64_t frames, double hertz, double amplitude, uint16_t channels) {
  return make_clip(rate, channels, 32, frames, [&](uint64_t n) {
    const double t = static_cast<double>(n / channels) / rate;
    return static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hertz * t));
  });
}

void write_wav(const std::filesystem::path& path, const Clip& clip) {
  test_support::write_wav(path, clip);
}

quorvel_core::Take take_over(const std::string& id, const std::string& file,
                             quorvel_core::Format format) {
  quorvel_core::Take take;
  take.id = id;
  take.file = file;
  take.format = format;
  return take;
}

}  // namespace quorvel_audio::timeline::testing
