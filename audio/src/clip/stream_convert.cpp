// write_converted: a file decoded, mixed, converted and written piece by piece, as the in-memory
// clip operations would give it, holding only a few thousand samples at a time.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <span>
#include <vector>

#include "decoder.hpp"
#include "quorvel/audio/conversion.hpp"
#include "quorvel/audio/wav.hpp"

namespace quorvel_audio {

using quorvel_core::fail;
using quorvel_core::fail_os;
using namespace decode_detail;

namespace {

constexpr const char* kFormatChanged = "Decoded audio changed format";
// Long files are written in fewer, larger writes than a clip's 8 KiB.
constexpr size_t kWriteBufferBytes = 64 * 1024;

// The whole file through an in-memory clip, for what cannot be streamed.
Result<Streamed> write_in_memory(const std::filesystem::path& source, uint32_t sample_rate,
                                 uint16_t channels, uint16_t bits, int fd, bool* undecodable) {
  if (::ftruncate(fd, 0) != 0) return fail_os("Cannot write WAV file", errno);
  auto clip = Clip::read(source);
  if (!clip) {
    if (undecodable) *undecodable = true;
    return fail(std::move(clip.error()));
  }
  auto converted = Clip::convert(std::move(*clip), sample_rate, channels, bits);
  if (!converted) return fail(std::move(converted.error()));
  const uint64_t frames = converted->frames();
  if (frames > wav_frame_limit(channels, bits)) return fail(kWavSizeLimitMessage);
  auto writer = WavWriter::over(fd, sample_rate, channels, bits);
  if (!writer) return fail(std::move(writer.error()));
  const std::span<const float> whole(converted->samples.data(),
                                     static_cast<size_t>(frames * channels));
  if (auto written = write_samples(*writer, bits, whole); !written) {
    return fail(std::move(written.error()));
  }
  if (auto finished = writer->finalize(); !finished) return fail(std::move(finished.error()));
  return Streamed{frames, peak_of(whole)};
}

class Stream {
 public:
  Stream(WavWriter writer, uint32_t sample_rate, uint16_t channels, uint16_t bits)
      : writer_(std::move(writer)),
        rate_(sample_rate),
        channels_(channels),
        bits_(bits),
        frame_limit_(wav_frame_limit(channels, bits)) {}

  bool format_changed() const { return changed_; }
  // Whether a failure came from converting or writing what was decoded.
  bool mix_failed() const { return mix_failed_; }
  // Nothing usable decoded: what reading the file refuses.
  bool decoded_nothing() const { return decoded_ == 0 || in_.sample_rate == 0; }

  // One decoded buffer, checked as `Clip::read` checks it.
  Status take(const AVFrame& frame) {
    auto format = buffer_format(frame);
    if (!format) return fail(std::move(format.error()));
    if (!started_) {
      started_ = true;
      in_ = *format;
      changed_ = in_.sample_rate == 0;
      if (!changed_ && in_.sample_rate != rate_) {
        if (auto started = converter_.start(channels_, in_.sample_rate, rate_); !started) {
          return started;
        }
      }
    } else if (format->sample_rate != in_.sample_rate || format->channels != in_.channels) {
      changed_ = true;  // the last buffer's format is the clip's: only a whole clip knows it
    }
    if (changed_) return fail(kFormatChanged);
    if (frame.nb_samples <= 0) return {};

    const uint64_t total = static_cast<uint64_t>(frame.nb_samples) * in_.channels;
    if (decoded_ + total > clip_sample_limit(in_.channels)) return fail(kWavSizeLimitMessage);
    decoded_ += total;
    return each_piece(frame, scratch_, [&](std::span<const float> piece) {
      auto mixed = mix(piece);
      if (!mixed) mix_failed_ = true;
      return mixed;
    });
  }

  // After the last buffer: the converter's tail, the length and size checks `Clip::convert` and
  // `Clip::import` make, and the header.
  Result<Streamed> finish() {
    if (decoded_nothing()) return fail(kNoUsableSamples);
    const bool rate_change = rate_ != in_.sample_rate;
    const unsigned __int128 wanted =
        rate_change ? static_cast<unsigned __int128>(fed_) * rate_ / in_.sample_rate : fed_;
    const bool grows = rate_change || channels_ > in_.channels;
    if (grows && wanted * channels_ > clip_sample_limit(channels_)) {
      return fail(kWavSizeLimitMessage);
    }
    if (wanted > frame_limit_) return fail(kWavSizeLimitMessage);
    const auto frames = static_cast<uint64_t>(wanted);
    if (rate_change) {
      limit_ = frames;
      if (auto written = write_pending(); !written) return fail(written.error());
      const size_t needed = static_cast<size_t>((frames - written_) * channels_);
      auto drained = converter_.finish(
          [&](std::span<const float> converted) { return converted_out(converted); }, needed);
      if (!drained) return fail(drained.error());
      // What the converter does not give stays silent.
      if (written_ < frames) {
        std::vector<float> silence;
        try {
          silence.assign(std::max<size_t>(1, kScratchSamples / channels_) * channels_, 0.0f);
        } catch (const std::bad_alloc&) {
          return fail("Out of memory converting the sample rate");
        }
        while (written_ < frames) {
          const uint64_t n = std::min<uint64_t>(frames - written_, silence.size() / channels_);
          if (auto written = write(std::span<const float>(silence.data(), n * channels_));
              !written) {
            return fail(written.error());
          }
        }
      }
    }
    if (auto finished = writer_.finalize(); !finished) return fail(std::move(finished.error()));
    return Streamed{frames, peak_};
  }

 private:
  // A piece of whole decoded frames: channels mapped, then converted or written as it is.
  Status mix(std::span<const float> piece) {
    std::span<const float> frames = piece;
    if (channels_ != in_.channels) {
      try {
        mapped_.samples.assign(piece.begin(), piece.end());
      } catch (const std::bad_alloc&) {
        return fail("Out of memory converting channels");
      }
      mapped_.channels = in_.channels;
      if (auto mapped = convert_channels(mapped_, channels_); !mapped) return mapped;
      frames = mapped_.samples;
    }
    fed_ += frames.size() / channels_;
    if (rate_ == in_.sample_rate) return write(frames);
    // Past the size limit nothing more is written, but the rest is still decoded: an error
    // further on in the file comes first, as it does when the whole clip is decoded.
    if (too_long_) return {};
    // Frames beyond the input so far may still change; those before it are final.
    limit_ = static_cast<uint64_t>(static_cast<unsigned __int128>(fed_) * rate_ / in_.sample_rate);
    if (auto written = write_pending(); !written) return written;
    return converter_.push(
        frames, [&](std::span<const float> converted) { return converted_out(converted); });
  }

  // Converted frames: written up to frame `limit_` of the output, any beyond it kept for later.
  Status converted_out(std::span<const float> converted) {
    if (pending_.empty()) {
      const uint64_t ready = converted.size() / channels_;
      const uint64_t n = std::min(ready, limit_ > written_ ? limit_ - written_ : 0);
      const size_t samples = static_cast<size_t>(n * channels_);
      if (n > 0) {
        if (auto written = write(converted.first(samples)); !written) return written;
      }
      converted = converted.subspan(samples);
      if (converted.empty()) return {};
    }
    try {
      pending_.insert(pending_.end(), converted.begin(), converted.end());
    } catch (const std::bad_alloc&) {
      return fail("Out of memory converting the sample rate");
    }
    return write_pending();
  }

  // Writes kept frames up to frame `limit_` of the output.
  Status write_pending() {
    const uint64_t ready = pending_.size() / channels_;
    const uint64_t n = std::min(ready, limit_ > written_ ? limit_ - written_ : 0);
    if (n == 0) return {};
    const size_t samples = static_cast<size_t>(n * channels_);
    auto written = write(std::span<const float>(pending_.data(), samples));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(samples));
    return written;
  }

  Status write(std::span<const float> samples) {
    uint64_t n = samples.size() / channels_;
    const uint64_t room = frame_limit_ > written_ ? frame_limit_ - written_ : 0;
    if (n > room) {
      too_long_ = true;
      n = room;
    }
    if (n == 0) return {};
    const auto part = samples.first(static_cast<size_t>(n * channels_));
    peak_ = std::max(peak_, peak_of(part));
    if (auto written = write_samples(writer_, bits_, part); !written) return written;
    written_ += n;
    return {};
  }

  WavWriter writer_;
  uint32_t rate_;
  uint16_t channels_;
  uint16_t bits_;
  uint64_t frame_limit_;
  RateConverter converter_;
  bool started_ = false;
  bool changed_ = false;
  bool too_long_ = false;
  BufferFormat in_;
  uint64_t decoded_ = 0;  // decoded samples
  uint64_t fed_ = 0;      // frames after channel mapping, before rate conversion
  uint64_t written_ = 0;  // frames written
  uint64_t limit_ = 0;    // frames of the output final so far
  float peak_ = 0.0f;
  Clip mapped_;
  std::vector<float> pending_;  // converted frames not written yet
  Scratch scratch_;
  bool mix_failed_ = false;
};

}  // namespace

Result<Streamed> write_converted(const std::filesystem::path& source, uint32_t sample_rate,
                                 uint16_t channels, uint16_t bits, int fd, bool* undecodable) {
  if (undecodable) *undecodable = false;
  // Targets that cannot be converted to are refused as the in-memory conversion refuses them.
  if (channels == 0 || sample_rate == 0) {
    return write_in_memory(source, sample_rate, channels, bits, fd, undecodable);
  }
  auto decoder = Decoder::open(source, 0);
  if (!decoder) {
    if (undecodable) *undecodable = true;
    return fail(std::move(decoder.error()));
  }
  auto writer = WavWriter::over(fd, sample_rate, channels, bits, kWriteBufferBytes);
  if (!writer) return fail(std::move(writer.error()));
  std::unique_ptr<Stream> stream(new (std::nothrow)
                                     Stream(std::move(*writer), sample_rate, channels, bits));
  if (!stream) return fail("Out of memory decoding audio");
  auto decoded = (*decoder)->run([&](const AVFrame& frame) { return stream->take(frame); });
  if (stream->format_changed()) {
    stream.reset();
    decoder->reset();
    return write_in_memory(source, sample_rate, channels, bits, fd, undecodable);
  }
  if (!decoded) {
    if (undecodable && !stream->mix_failed()) *undecodable = true;
    return fail(std::move(decoded.error()));
  }
  if (undecodable && stream->decoded_nothing()) *undecodable = true;
  return stream->finish();
}

}  // namespace quorvel_audio
