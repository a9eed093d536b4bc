#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel/audio/wav.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/transcript.hpp"

namespace quorvel_core {
struct Piece;
struct Take;
struct Store;
}  // namespace quorvel_core

namespace quorvel_audio {

using quorvel_core::Error;
using quorvel_core::Result;
using quorvel_core::Status;

// A half-open range of frames [first, second).
using FrameRange = std::pair<uint64_t, uint64_t>;

// How `Clip::attach_with` finishes the new take (see take.hpp).
struct Adjustment;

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

  // The clip as the bytes of a complete WAV file at its rate, channels and bits (floating point
  // at 32 bits, integers otherwise). Clips longer than one WAV file holds are refused with
  // kWavSizeLimitMessage before anything is written.
  Result<std::vector<uint8_t>> wav() const;

  // Whole frames (0 without channels).
  uint64_t frames() const { return channels ? samples.size() / channels : 0; }
  // Duration in whole milliseconds (0 at rate 0).
  uint64_t ms() const;

  // -- project -- (storing clips as takes, reading frame ranges, rendering takes)
  // Writes the clip as a new file "takes/<line>/imports/clip-XXXXXX.wav" of the store's project
  // and returns the piece over all of it (source project-relative). Nothing is left on failure.
  Result<quorvel_core::Piece> import(const quorvel_core::Store& store,
                                     std::string_view line_id) const;

  // Appends frames [start, end) of `source` (zeros when muted, though the file must still hold
  // them) in this clip's rate and channels. A WAV of this rate and channel count is read from
  // `start` on; any other file is decoded whole and converted. On error this clip keeps what it
  // had, or for a short WAV the samples read so far.
  Status append_range(const std::filesystem::path& source, uint64_t start, uint64_t end,
                      bool muted);

  // A take's audio through its edit list (seams applied), or its file as it is without pieces.
  static Result<Clip> render(const std::filesystem::path& root, const quorvel_core::Take& take);
  // Frames [start, end) of the take in its format, faded at seams exactly as a whole render is.
  static Result<Clip> render_range(const std::filesystem::path& root,
                                   const quorvel_core::Take& take, uint64_t start, uint64_t end);

  // Appends samples of this clip's format with a crossfade of up to 5 ms over the join.
  void append_with_seam(std::span<const float> appended);

  // Where the voice lies: the frames above a level taken from the peak, widened to the
  // transcript's words, with 10 ms of margin before and 20 ms after. None for silence.
  std::optional<FrameRange> voice_range(
      const std::optional<quorvel_core::transcript::Transcript>& transcript = std::nullopt) const;
  // A clear pause: the widest gap between words (shrunk by 10 ms each side), else the quietest
  // 1/30 s window that is neither first nor last and holds no word.
  std::optional<FrameRange> find_pause(
      const std::optional<quorvel_core::transcript::Transcript>& transcript = std::nullopt) const;

  // Adds the clip as a new take of the line, which becomes active, and saves; returns the take id.
  // `source` names the file the clip was read from, when there is one; the take's audio is always
  // a copy of its own, so a failed save removes that copy and never touches the source. When the
  // save fails, the line and the takes folder are as they were.
  Result<std::string> attach(quorvel_core::Store& store, std::string_view line_id,
                             const std::optional<std::filesystem::path>& source,
                             const std::string& text_hash) const;

  // Adds the clip as the new active take of the line and saves; returns the take id. When the
  // save fails, the line is as it was and the imported file is removed.
  Result<std::string> attach_with(quorvel_core::Store& store, std::string_view line_id,
                                  const std::string& text_hash, const Adjustment& adjustment) const;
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
