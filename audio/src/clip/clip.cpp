#include "quorvel/audio/clip.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "quorvel/audio/conversion.hpp"
#include "quorvel/audio/wav.hpp"

namespace quorvel_audio {

using quorvel_core::fail;

uint64_t Clip::ms() const {
  if (sample_rate == 0) return 0;
  const unsigned __int128 product = static_cast<unsigned __int128>(frames()) * 1000u;
  return static_cast<uint64_t>(product / sample_rate);
}

float peak_of(std::span<const float> samples) {
  float peak = 0.0f;
  for (float sample : samples) {
    const float magnitude = std::fabs(sample);
    if (magnitude > peak) peak = magnitude;  // false for NaN, which is skipped
  }
  return peak;
}

double peak_dbfs(float peak) {
  return 20.0 * std::log10(std::max(static_cast<double>(peak), 0.000001));
}

Status convert_channels(Clip& clip, uint16_t to) {
  const uint16_t from = clip.channels;
  if (from == 0) {
    clip.samples.clear();  // no frames to map
    clip.channels = to;
    return {};
  }
  const uint64_t frames = clip.frames();
  float* data = clip.samples.data();
  if (from == 2 && to == 1) {
    // Stereo to mono, the common case, in runs through a buffer of its own so that the loop
    // vectorises; -0.0 + a is a, so the sum is the same as the general loop's.
    constexpr uint64_t kRun = 1024;
    float means[kRun];
    for (uint64_t first = 0; first < frames; first += kRun) {
      const uint64_t n = std::min(kRun, frames - first);
      const float* in = data + 2 * first;
      for (uint64_t f = 0; f < n; ++f) means[f] = (in[2 * f] + in[2 * f + 1]) / 2.0f;
      std::copy_n(means, n, data + first);
    }
    clip.samples.resize(frames);
  } else if (to <= from) {
    // In place: every write lands at or before the frame being read.
    for (uint64_t f = 0; f < frames; ++f) {
      const float* in = data + f * from;
      float sum = -0.0f;
      for (uint16_t c = 0; c < from; ++c) sum += in[c];
      const float mean = sum / static_cast<float>(from);
      float* out = data + f * to;
      for (uint16_t c = 0; c < to; ++c) out[c] = mean;
    }
    clip.samples.resize(frames * to);
  } else {
    // In place from the last frame back: every write lands at or after the frame being read,
    // and a frame's samples are all read before its first write.
    try {
      clip.samples.resize(frames * to);
    } catch (const std::bad_alloc&) {
      return fail("Out of memory converting channels");
    } catch (const std::length_error&) {
      return fail("Out of memory converting channels");
    }
    data = clip.samples.data();
    for (uint64_t f = frames; f-- > 0;) {
      const float* in = data + f * from;
      float sum = -0.0f;
      for (uint16_t c = 0; c < from; ++c) sum += in[c];
      const float mean = sum / static_cast<float>(from);
      std::fill_n(data + f * to, to, mean);
    }
  }
  clip.channels = to;
  return {};
}

Status convert_into(Clip& clip, uint32_t sample_rate, uint16_t channels, uint16_t bits,
                    RateConverter& converter, std::vector<float>& spare) {
  if (channels == 0 || sample_rate == 0) {
    return fail("Cannot convert audio to " + std::to_string(sample_rate) + " Hz with " +
                std::to_string(channels) + (channels == 1 ? " channel" : " channels"));
  }
  const uint64_t frames_before = clip.frames();
  const bool channels_change = channels != clip.channels;
  const bool rate_change = sample_rate != clip.sample_rate;
  if (rate_change && clip.sample_rate == 0) return fail("Cannot resample audio of 0 Hz");

  // A result that needs more room than the input must still fit in a clip; it is refused before
  // anything is allocated.
  const unsigned __int128 out_frames =
      rate_change ? static_cast<unsigned __int128>(frames_before) * sample_rate / clip.sample_rate
                  : frames_before;
  const bool grows = rate_change || channels > clip.channels;
  if (grows && out_frames * channels > clip_sample_limit(channels)) {
    return fail(kWavSizeLimitMessage);
  }

  if (channels_change) {
    if (auto mapped = convert_channels(clip, channels); !mapped) return mapped;
  }
  if (rate_change) {
    if (auto converted = converter.convert(clip.samples, channels, clip.sample_rate, sample_rate,
                                           static_cast<uint64_t>(out_frames), spare);
        !converted) {
      return converted;
    }
    clip.samples.swap(spare);
    clip.sample_rate = sample_rate;
  }
  clip.bits = bits;
  return {};
}

Result<Clip> Clip::convert(Clip clip, uint32_t sample_rate, uint16_t channels, uint16_t bits) {
  RateConverter converter;
  std::vector<float> resampled;
  if (auto converted = convert_into(clip, sample_rate, channels, bits, converter, resampled);
      !converted) {
    return fail(std::move(converted.error()));
  }
  return clip;
}

}  // namespace quorvel_audio
