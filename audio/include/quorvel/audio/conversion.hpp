#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "quorvel/audio/clip.hpp"

struct soxr;

namespace quorvel_audio {

// The two steps of `Clip::convert`, for code that converts long audio piece by piece and keeps
// its converter and buffers between pieces. The samples are exactly those `Clip::convert` gives.

// `Clip::convert`'s channel step in place: every whole frame becomes the mean of its samples
// (summed in order from -0.0), written `channels` times; a trailing partial frame is dropped.
Status convert_channels(Clip& clip, uint16_t channels);

class RateConverter;

// `Clip::convert` of `clip` in place, through `converter`: when the rate changes, the converted
// samples are made in `spare` and swapped into the clip, so `spare` is left holding the old
// samples' room for the next conversion.
Status convert_into(Clip& clip, uint32_t sample_rate, uint16_t channels, uint16_t bits,
                    RateConverter& converter, std::vector<float>& spare);

// A sample-rate converter kept from one conversion to the next. Every `convert` is a conversion
// of its own, exactly as a new converter would make it; between them the converter is reset, not
// rebuilt. The streaming calls (`start`, `push`, `finish`) convert one long run of input.
class RateConverter {
 public:
  RateConverter() = default;
  RateConverter(RateConverter&& other) noexcept;
  RateConverter& operator=(RateConverter&& other) noexcept;
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;
  ~RateConverter();

  // Whole interleaved frames of `channels` from `from` Hz to `to` Hz (all non-zero), as exactly
  // `out_frames` frames in `out`: `Clip::convert`'s rate step, the converter's delay removed and
  // a tail the converter does not fill left silent. `out` keeps its room between calls.
  Status convert(std::span<const float> in, uint16_t channels, uint32_t from, uint32_t to,
                 uint64_t out_frames, std::vector<float>& out);

  // Starts a conversion fed piece by piece; what the converter gives back goes to a sink.
  using Sink = std::function<Status(std::span<const float>)>;
  Status start(uint16_t channels, uint32_t from, uint32_t to);
  // Feeds whole frames and hands what the converter gives back for them to `out`.
  Status push(std::span<const float> in, const Sink& out);
  // Ends the input and hands the converter's tail to `out`, until it gives no more or `wanted`
  // samples have been handed over in this call.
  Status finish(const Sink& out, size_t wanted);

 private:
  Status prepare(uint16_t channels, uint32_t from, uint32_t to);
  Status room();
  Status process(const float* in, size_t frames, size_t* used, float* out, size_t room,
                 size_t* made);

  soxr* handle_ = nullptr;
  uint16_t channels_ = 0;
  uint32_t from_ = 0;
  uint32_t to_ = 0;
  bool fresh_ = false;         // nothing fed since it was made or reset
  std::vector<float> buffer_;  // output of the streaming calls
};

// What a streamed conversion of a file wrote.
struct Streamed {
  uint64_t frames = 0;  // whole frames in the file
  float peak = 0.0f;    // the largest absolute sample, NaN skipped
};

// Decodes `source`, converts it to `sample_rate` and `channels` and writes it at `bits` as a WAV
// file over `fd` (a new, empty file open for writing, kept and closed by the caller), piece by
// piece, so that memory stays flat whatever the file's length; the file is finalized, not
// synchronised. The samples are exactly those of writing `Clip::convert(Clip::read(source),
// sample_rate, channels, bits)` with `write_sample`, and a file that cannot be read or converted
// gives the same error. The decoder uses the threads FFmpeg offers for its codec. A file whose
// decoded buffers change rate or channel count on the way is converted in memory instead.
// `undecodable`, when given, tells whether a failure was the source's own: what `Clip::read`
// refuses, as opposed to converting or writing.
Result<Streamed> write_converted(const std::filesystem::path& source, uint32_t sample_rate,
                                 uint16_t channels, uint16_t bits, int fd,
                                 bool* undecodable = nullptr);

}  // namespace quorvel_audio
