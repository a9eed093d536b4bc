#pragma once

// An audio file open for decoding with the FFmpeg libraries, shared by `Clip::read` and the
// streaming conversion of files, so both see exactly the same samples.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "ffmpeg_handles.hpp"
#include "quorvel/audio/clip.hpp"

namespace quorvel_audio::decode_detail {

inline constexpr const char* kNoUsableSamples = "No usable samples";
// Below this rate a file is no speech recording, and converting it to a take's rate would
// multiply its size many thousand times.
inline constexpr uint32_t kLowestRate = 1000;
inline constexpr const char* kUnsupportedRate = "Unsupported audio settings";
inline constexpr size_t kScratchSamples = 4096;
using Scratch = std::array<float, kScratchSamples>;

struct FileInput {
  int fd = -1;
  int64_t size = 0;
  FileInput() = default;
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  ~FileInput();
};

// The default audio track of a file and a decoder for it.
class Decoder {
 public:
  // With `threads` 1 decoding runs on the caller's thread only; 0 lets the decoder use the
  // threads FFmpeg offers for its codec.
  static Result<std::unique_ptr<Decoder>> open(const std::filesystem::path& path, int threads);

  // The bit depth the codec states (32 when it states none).
  uint16_t stated_bits() const;
  // Reserves room in `clip` for the samples the container says it holds (a hint only).
  void reserve_for(Clip& clip) const;
  // Decodes to the end of the stream, handing every decoded buffer to `each`; the first error of
  // the decoder or of `each` ends it.
  Status run(const std::function<Status(const AVFrame&)>& each);

 private:
  Decoder() = default;

  FileInput input_;
  ffmpeg::IoContext io_;
  ffmpeg::FormatContext format_;
  ffmpeg::CodecContext decoder_;
  int track_ = -1;
  std::string where_;
};

// The rate and channel count of a decoded buffer, checked: a buffer without channels or in a
// sample format we cannot read is refused.
struct BufferFormat {
  uint32_t sample_rate = 0;  // 0 when the buffer states none
  uint16_t channels = 0;
};
Result<BufferFormat> buffer_format(const AVFrame& frame);

// The buffer's samples as interleaved floats (integers scaled so that full scale is -1.0..1.0),
// handed to `piece` in runs of whole frames of at most `kScratchSamples` samples. A sample that
// is not finite ends it with "No usable samples".
Status each_piece(const AVFrame& frame, Scratch& scratch,
                  const std::function<Status(std::span<const float>)>& piece);

}  // namespace quorvel_audio::decode_detail
