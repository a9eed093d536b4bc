#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "quorvel/audio/wav.hpp"
#include "quorvel/core/error.hpp"

namespace quorvel_audio {

using quorvel_core::Error;
using quorvel_core::Result;
using quorvel_core::Status;

// Audio in memory: interleaved 32-bit float samples (frame after frame, one sample per channel in
// each frame, full scale -1.0..1.0), the sample rate, the channel count and the bit depth the clip
// is to be written at (32 means float, anything else signed integers of that width). A trailing
// partial frame, if any, is ignored by every operation.
struct Clip {
  std::vector<float> samples;
  uint32_t sample_rate = 48000;
  uint16_t channels = 1;
  uint16_t bits = 32;

  // Decodes an audio file (WAV, AIFF, CAF, MP3, MP4/M4A, ADTS AAC, FLAC, Ogg, Matroska/WebM) into a
  // clip in the file's own format: the rate and channels of the last decoded buffer, the bit depth
  // the codec states (32 when it states none). Only the named local file is ever opened.
  static Result<Clip> read(const std::filesystem::path& path);

  // The clip in another channel count and rate, with `bits` as its new label (samples are not
  // requantised). Channels: each frame becomes the mean of its samples, written `channels` times.
  // Rate: F frames give exactly F x sample_rate / old rate frames, aligned with the input.
  static Result<Clip> convert(Clip clip, uint32_t sample_rate, uint16_t channels, uint16_t bits);

  // Whole frames (0 without channels).
  uint64_t frames() const { return channels ? samples.size() / channels : 0; }
  // Duration in whole milliseconds (0 at rate 0).
  uint64_t ms() const;

  // -- project -- (storing clips as takes, reading frame ranges, rendering takes)
};

// A clip in memory holds at most what one WAV file of 32-bit floats holds (4 GiB of samples),
// whatever its bits label; decoding or converting to more is refused with kWavSizeLimitMessage
// before the samples are allocated.
inline uint64_t clip_sample_limit(uint16_t channels) {
  return wav_sample_limit(channels, 32);
}

// Largest absolute sample, NaN samples skipped (0 for none).
float peak_of(std::span<const float> samples);
// 20 x log10(max(peak, 0.000001)): -120 for silence.
double peak_dbfs(float peak);
// A take counts as clipped when its peak reaches 0.99999.
inline bool is_clipped(float peak) {
  return peak >= 0.99999f;
}

}  // namespace quorvel_audio
