// Decoding any supported audio file with the FFmpeg libraries.
//
// FFmpeg is never given the path: we open the file ourselves and hand it an I/O context over that
// descriptor, so a name such as "concat:a|b" or "http://..." is only ever a file name. Only audio
// container formats are accepted (no playlists or scripts that name other files), and FFmpeg may
// not open any further file or stream while reading this one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "decoder.hpp"
#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/wav.hpp"
#include "quorvel/core/unicode.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

namespace quorvel_audio::decode_detail {

using quorvel_core::fail;
using quorvel_core::fail_os;

namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// More decoded samples than lossless or common lossy audio gives per byte of file; only very low
// bit rates exceed it, and they merely grow the clip as they decode.
constexpr uint64_t kReservedSamplesPerFileByte = 16;

// Demuxers of audio containers, by FFmpeg's name for them.
constexpr std::array<std::string_view, 9> kAudioContainers = {
    "wav", "aiff", "caf", "mp3", "mov,mp4,m4a,3gp,3g2,mj2", "aac", "flac", "ogg", "matroska,webm"};
constexpr const char* kContainerWhitelist = "wav,aiff,caf,mp3,mov,aac,flac,ogg,matroska";

// FFmpeg's log would otherwise go to standard error, and nothing of ours prints.
void drop_log(void*, int, const char*, va_list) {}
void silence_ffmpeg() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_QUIET);
    av_log_set_callback(drop_log);
  });
}

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
  return text;
}

tl::unexpected<Error> av_fail(std::string what, int code) {
  return fail(Error::message(av_error_text(code)).context(std::move(what)));
}

int read_input(void* opaque, uint8_t* buffer, int size) {
  auto* input = static_cast<FileInput*>(opaque);
  while (true) {
    ssize_t n = ::read(input->fd, buffer, static_cast<size_t>(size));
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

int64_t seek_input(void* opaque, int64_t offset, int whence) {
  auto* input = static_cast<FileInput*>(opaque);
  if (whence == AVSEEK_SIZE) return input->size;
  off_t position = ::lseek(input->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

// The first audio stream the container marks as default, else its first audio stream.
int default_audio_stream(const AVFormatContext& format) {
  int first = -1;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream* stream = format.streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (stream->disposition & AV_DISPOSITION_DEFAULT) return static_cast<int>(i);
    if (first < 0) first = static_cast<int>(i);
  }
  return first;
}

// The bit depth the codec states: the sample width of lossless integer audio, 32 for float
// samples and for lossy codecs, which have no bit depth of their own.
uint16_t codec_bits(const AVCodecParameters& parameters, const AVCodecContext& decoder) {
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters.codec_id);
  if (!descriptor || !(descriptor->props & AV_CODEC_PROP_LOSSLESS)) return 32;
  const AVSampleFormat packed = av_get_packed_sample_fmt(decoder.sample_fmt);
  if (packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL) return 32;
  int bits = decoder.bits_per_raw_sample;
  if (bits <= 0) bits = parameters.bits_per_raw_sample;
  if (bits <= 0) bits = parameters.bits_per_coded_sample;
  if (bits <= 0) bits = av_get_bytes_per_sample(decoder.sample_fmt) * 8;
  return bits >= 1 && bits <= 32 ? static_cast<uint16_t>(bits) : 32;
}

// Converts `count` samples of one sample format to float, `stride` apart in `out`; false when
// one of them is not finite.
template <class Source, class Convert>
bool convert_samples(const uint8_t* data, size_t count, float* out, size_t stride,
                     Convert convert) {
  const auto* in = reinterpret_cast<const Source*>(data);
  if constexpr (std::is_integral_v<Source>) {
    // Scaled integers are always finite.
    for (size_t i = 0; i < count; ++i) out[i * stride] = convert(in[i]);
    return true;
  } else {
    bool finite = true;
    for (size_t i = 0; i < count; ++i) {
      const float value = convert(in[i]);
      finite &= std::isfinite(value);
      out[i * stride] = value;
    }
    return finite;
  }
}

// Two planes of integer samples interleaved in one loop, the common layout of decoded stereo.
template <class Sample>
void interleave_int_pair(const uint8_t* left, const uint8_t* right, size_t count, float* out) {
  // 2^-15 for 16-bit samples, 2^-31 for 32-bit ones: exact in a float.
  constexpr float scale = 1.0f / static_cast<float>(uint64_t{1} << (8 * sizeof(Sample) - 1));
  const auto* l = reinterpret_cast<const Sample*>(left);
  const auto* r = reinterpret_cast<const Sample*>(right);
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = static_cast<float>(l[i]) * scale;
    out[2 * i + 1] = static_cast<float>(r[i]) * scale;
  }
}

// The same for float samples, which must also be finite.
bool interleave_float_pair(const uint8_t* left, const uint8_t* right, size_t count, float* out) {
  const auto* l = reinterpret_cast<const float*>(left);
  const auto* r = reinterpret_cast<const float*>(right);
  bool finite = true;
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = l[i];
    out[2 * i + 1] = r[i];
    // False for NaN and the infinities, as std::isfinite, in a form that vectorises.
    finite &= (std::fabs(l[i]) <= std::numeric_limits<float>::max()) &
              (std::fabs(r[i]) <= std::numeric_limits<float>::max());
  }
  return finite;
}

bool convert_plane(AVSampleFormat packed, const uint8_t* data, size_t count, float* out,
                   size_t stride) {
  switch (packed) {
    case AV_SAMPLE_FMT_U8:
      return convert_samples<uint8_t>(data, count, out, stride, [](uint8_t v) {
        return static_cast<float>(static_cast<int>(v) - 128) * 0x1p-7f;
      });
    case AV_SAMPLE_FMT_S16:
      return convert_samples<int16_t>(data, count, out, stride,
                                      [](int16_t v) { return static_cast<float>(v) * 0x1p-15f; });
    case AV_SAMPLE_FMT_S32:
      return convert_samples<int32_t>(data, count, out, stride,
                                      [](int32_t v) { return static_cast<float>(v) * 0x1p-31f; });
    case AV_SAMPLE_FMT_S64:
      return convert_samples<int64_t>(data, count, out, stride, [](int64_t v) {
        return static_cast<float>(static_cast<double>(v) * 0x1p-63);
      });
    case AV_SAMPLE_FMT_FLT:
      return convert_samples<float>(data, count, out, stride, [](float v) { return v; });
    case AV_SAMPLE_FMT_DBL:
      return convert_samples<double>(data, count, out, stride,
                                     [](double v) { return static_cast<float>(v); });
    default:
      return false;
  }
}

// Room for the samples the container says it holds, capped at what a clip may hold and at what a
// file of this length can plausibly decode to, so that a small file stating a long duration
// reserves little. Only a hint: a failure to reserve is not an error.
void reserve_room(const AVStream& stream, const AVCodecContext& decoder, int64_t file_bytes,
                  Clip& clip) {
  // Some demuxers leave the rate and layout to the decoder, which has read them by now.
  const AVCodecParameters& parameters = *stream.codecpar;
  const int rate = parameters.sample_rate > 0 ? parameters.sample_rate : decoder.sample_rate;
  const int channels = parameters.ch_layout.nb_channels > 0 ? parameters.ch_layout.nb_channels
                                                            : decoder.ch_layout.nb_channels;
  if (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0 || rate <= 0 || channels <= 0 ||
      stream.time_base.num <= 0 || stream.time_base.den <= 0) {
    return;
  }
  const int64_t frames = av_rescale_q(stream.duration, stream.time_base, AVRational{1, rate});
  if (frames <= 0) return;
  // A little over the estimate, since durations of compressed streams are approximate.
  const unsigned __int128 wanted =
      (static_cast<unsigned __int128>(frames) + static_cast<unsigned __int128>(frames) / 64 +
       static_cast<unsigned>(rate)) *
      static_cast<unsigned>(channels);
  const uint64_t limit = std::min(
      clip_sample_limit(static_cast<uint16_t>(std::min(channels, 65535))),
      static_cast<uint64_t>(std::max<int64_t>(file_bytes, 0)) * kReservedSamplesPerFileByte);
  const uint64_t target = wanted > limit ? limit : static_cast<uint64_t>(wanted);
  try {
    clip.samples.reserve(static_cast<size_t>(target));
  } catch (const std::exception&) {
    // Decoding still works, growing as it goes.
  }
}

}  // namespace

FileInput::~FileInput() {
  if (fd >= 0) ::close(fd);
}

Result<BufferFormat> buffer_format(const AVFrame& frame) {
  const int channels = frame.ch_layout.nb_channels;
  if (channels <= 0 || channels > UINT16_MAX) return fail(kNoUsableSamples);
  const AVSampleFormat packed = av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame.format));
  if (packed == AV_SAMPLE_FMT_NONE || packed == AV_SAMPLE_FMT_NB) {
    return fail("Unsupported decoded sample format");
  }
  BufferFormat format;
  format.sample_rate = frame.sample_rate > 0 ? static_cast<uint32_t>(frame.sample_rate) : 0;
  if (format.sample_rate != 0 && format.sample_rate < kLowestRate) return fail(kUnsupportedRate);
  format.channels = static_cast<uint16_t>(channels);
  return format;
}

Status each_piece(const AVFrame& frame, Scratch& scratch,
                  const std::function<Status(std::span<const float>)>& piece) {
  if (frame.nb_samples <= 0) return {};
  const int channels = frame.ch_layout.nb_channels;
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const AVSampleFormat packed = av_get_packed_sample_fmt(format);
  const size_t frames = static_cast<size_t>(frame.nb_samples);
  const bool planar = av_sample_fmt_is_planar(format);
  const size_t bytes = static_cast<size_t>(av_get_bytes_per_sample(packed));
  const size_t frames_per_chunk = std::max<size_t>(1, kScratchSamples / channels);
  for (size_t start = 0; start < frames; start += frames_per_chunk) {
    const size_t n = std::min(frames_per_chunk, frames - start);
    bool finite = true;
    if (planar && channels == 2 && packed == AV_SAMPLE_FMT_S16) {
      interleave_int_pair<int16_t>(frame.extended_data[0] + start * bytes,
                                   frame.extended_data[1] + start * bytes, n, scratch.data());
    } else if (planar && channels == 2 && packed == AV_SAMPLE_FMT_S32) {
      interleave_int_pair<int32_t>(frame.extended_data[0] + start * bytes,
                                   frame.extended_data[1] + start * bytes, n, scratch.data());
    } else if (planar && channels == 2 && packed == AV_SAMPLE_FMT_FLT) {
      finite = interleave_float_pair(frame.extended_data[0] + start * bytes,
                                     frame.extended_data[1] + start * bytes, n, scratch.data());
    } else if (planar) {
      for (int c = 0; c < channels; ++c) {
        finite &= convert_plane(packed, frame.extended_data[c] + start * bytes, n,
                                scratch.data() + c, static_cast<size_t>(channels));
      }
    } else {
      finite = convert_plane(packed, frame.extended_data[0] + start * channels * bytes,
                             n * channels, scratch.data(), 1);
    }
    if (!finite) return fail(kNoUsableSamples);
    if (auto taken = piece(std::span<const float>(scratch.data(), n * channels)); !taken) {
      return taken;
    }
  }
  return {};
}

Result<std::unique_ptr<Decoder>> Decoder::open(const std::filesystem::path& path, int threads) {
  silence_ffmpeg();
  std::unique_ptr<Decoder> made(new (std::nothrow) Decoder());
  if (!made) return fail("Out of memory decoding audio");
  Decoder& self = *made;
  self.where_ = "Cannot read audio from " + path.string();
  const std::string& where = self.where_;
  FileInput& input = self.input_;
  input.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (input.fd < 0) return fail_os("Cannot open " + path.string(), errno);
  struct stat info;
  if (::fstat(input.fd, &info) != 0) return fail_os("Cannot open " + path.string(), errno);
  if (!S_ISREG(info.st_mode)) return fail(Error::message("Not a regular file").context(where));
  input.size = static_cast<int64_t>(info.st_size);

  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  if (!buffer) return fail("Out of memory decoding audio");
  self.io_.reset(
      avio_alloc_context(buffer, kIoBufferBytes, 0, &input, read_input, nullptr, seek_input));
  ffmpeg::IoContext& io = self.io_;
  if (!io) {
    av_free(buffer);
    return fail("Out of memory decoding audio");
  }

  // The extension only guides the probe, and only when it is valid text.
  std::string hint = "input";
  const std::string extension = path.extension().string();
  if (quorvel_core::unicode::valid_utf8(extension)) hint += extension;

  const AVInputFormat* container = nullptr;
  if (int rc = av_probe_input_buffer2(io.get(), &container, hint.c_str(), nullptr, 0, 0); rc < 0) {
    return av_fail(where, rc);
  }
  if (!container || std::find(kAudioContainers.begin(), kAudioContainers.end(),
                              std::string_view(container->name)) == kAudioContainers.end()) {
    return fail(Error::message("Unsupported audio format " +
                               std::string(container ? container->name : "unknown"))
                    .context(where));
  }

  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return fail("Out of memory decoding audio");
  raw->pb = io.get();
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  raw->io_open = refuse_nested_open;
  ffmpeg::Dictionary options;
  options.set("protocol_whitelist", "file");
  options.set("format_whitelist", kContainerWhitelist);
  if (int rc = avformat_open_input(&raw, hint.c_str(), container, options.get()); rc < 0) {
    return av_fail(where, rc);  // the context was freed by FFmpeg
  }
  self.format_.reset(raw);
  ffmpeg::FormatContext& format = self.format_;

  self.track_ = default_audio_stream(*format);
  const int track = self.track_;
  if (track < 0) return fail("No audio track");
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != track) format->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVStream& stream = *format->streams[track];

  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (!codec) {
    return fail(
        Error::message("No decoder for " + std::string(avcodec_get_name(stream.codecpar->codec_id)))
            .context(where));
  }
  self.decoder_.reset(avcodec_alloc_context3(codec));
  ffmpeg::CodecContext& decoder = self.decoder_;
  if (!decoder) return fail("Out of memory decoding audio");
  if (int rc = avcodec_parameters_to_context(decoder.get(), stream.codecpar); rc < 0) {
    return av_fail(where, rc);
  }
  decoder->pkt_timebase = stream.time_base;
  decoder->thread_count = threads;
  if (int rc = avcodec_open2(decoder.get(), codec, nullptr); rc < 0) return av_fail(where, rc);
  if (decoder->sample_rate > 0 && static_cast<uint32_t>(decoder->sample_rate) < kLowestRate)
    return fail(kUnsupportedRate);

  return made;
}

uint16_t Decoder::stated_bits() const {
  return codec_bits(*format_->streams[track_]->codecpar, *decoder_);
}

void Decoder::reserve_for(Clip& clip) const {
  reserve_room(*format_->streams[track_], *decoder_, input_.size, clip);
}

Status Decoder::run(const std::function<Status(const AVFrame&)>& each) {
  ffmpeg::Packet packet(av_packet_alloc());
  ffmpeg::Frame frame(av_frame_alloc());
  if (!packet || !frame) return fail("Out of memory decoding audio");

  auto receive_all = [&]() -> Status {
    while (true) {
      int rc = avcodec_receive_frame(decoder_.get(), frame.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
      if (rc < 0) return av_fail(where_, rc);
      auto appended = each(*frame);
      av_frame_unref(frame.get());
      if (!appended) return appended;
    }
  };
  auto send = [&](const AVPacket* data) -> Status {
    while (true) {
      int rc = avcodec_send_packet(decoder_.get(), data);
      if (rc == AVERROR(EAGAIN)) {
        if (auto received = receive_all(); !received) return received;
        continue;
      }
      if (rc < 0 && rc != AVERROR_EOF) return av_fail(where_, rc);
      return receive_all();
    }
  };

  const AVCodecParameters& stated = *format_->streams[track_]->codecpar;
  const int whole_frames =
      av_get_exact_bits_per_sample(stated.codec_id) > 0 ? std::max(stated.block_align, 0) : 0;
  while (true) {
    int rc = av_read_frame(format_.get(), packet.get());
    if (rc == AVERROR_EOF) break;
    if (rc < 0) return av_fail(where_, rc);
    if (packet->stream_index != track_) {
      av_packet_unref(packet.get());
      continue;
    }
    // A file cut inside a frame ends in a packet that does not hold whole frames, which the PCM
    // decoders refuse whole; every whole frame of it is kept and the partial one dropped.
    if (whole_frames > 0 && packet->size % whole_frames != 0) {
      packet->size -= packet->size % whole_frames;
      if (packet->size == 0) {
        av_packet_unref(packet.get());
        continue;
      }
    }
    auto sent = send(packet.get());
    av_packet_unref(packet.get());
    if (!sent) return fail(std::move(sent.error()));
  }
  if (auto drained = send(nullptr); !drained) return fail(std::move(drained.error()));

  return {};
}

}  // namespace quorvel_audio::decode_detail
