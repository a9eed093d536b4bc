/*
 * Writes one export file, WAV or MP3, into a temporary file in its target's folder and hands it
 * over with its SHA-256. An Output is made by create, fed blocks in playing order through push,
 * and ended by one call to finish. WAV samples go through a WavWriter over the temporary file's
 * descriptor, while MP3 bytes go through append, which keeps the running file offset. A failed
 * push, or any call to finish, sets a shared flag that makes later calls return an error.
 */
#include <fcntl.h>
#include <lame/lame.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "id3_tag.hpp"
#include "quorvel/audio/encoder.hpp"
#include "quorvel/core/records.hpp"

namespace quorvel_audio::export_::encoder {

namespace {

using quorvel_core::fail;
using quorvel_core::fail_os;

constexpr const char* kMp3Context = "Audio MP3 encoding error";
// Frames handed to LAME per call, so buffer sizes stay well inside its `int` arguments.
constexpr size_t kMp3ChunkFrames = 8192;

tl::unexpected<quorvel_core::Error> mp3_error(std::string text) {
  return tl::unexpected(quorvel_core::Error::message(std::move(text)).context(kMp3Context));
}

bool supported_bitrate(uint32_t kbps) {
  return kbps == 128 || kbps == 192 || kbps == 256 || kbps == 320;
}

// Clamps instead of casting, because a large unsigned value would turn negative as an int:
// 4000000000 becomes 2147483647.
int saturate_int(uint64_t value) {
  return static_cast<int>(std::min<uint64_t>(value, std::numeric_limits<int>::max()));
}

// Loops because pwrite may take fewer bytes than asked, and retries when a signal interrupts it.
// The explicit offset lets finish write over earlier bytes without moving a file position. An
// empty buffer succeeds without a write.
Status pwrite_all(int fd, const uint8_t* data, size_t size, uint64_t offset,
                  const std::filesystem::path& name) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_os("Cannot write " + name.string(), errno);
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return {};
}

// Reads the finished file back in 64 KiB pieces rather than hashing during append, since finish
// rewrites bytes near the start of an MP3 after the rest has been written.
Result<std::string> sha256_of(const std::filesystem::path& path) {
  quorvel_core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail_os("Cannot open " + path.string(), errno);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return fail("Cannot hash " + path.string());
  }
  std::vector<uint8_t> buffer(65536);
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_os("Cannot read " + path.string(), errno);
    }
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n)) != 1) {
      return fail("Cannot hash " + path.string());
    }
  }
  std::array<uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) {
    return fail("Cannot hash " + path.string());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    // High half first, so the byte 175 gives "af" and 5 keeps its leading zero as "05".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace

// Owns the encoder handle, so the early error returns in create close it. The handle is null when
// lame_init fails, and then there is nothing to close.
struct Output::Lame {
  lame_global_flags* flags = nullptr;
  ~Lame() {
    if (flags) lame_close(flags);
  }
};

// Scales to 16 bits and clamps before the cast, because converting an out-of-range float to an
// integer is undefined: 1.0 gives 32768 and is held at 32767, -1.0 gives -32768, and 0.5 gives
// 16384. Fractions are cut toward zero.
int16_t mp3_sample(float sample) {
  float scaled = sample * 32768.0f;
  scaled = scaled > 32767.0f ? 32767.0f : scaled;
  scaled = scaled < -32768.0f ? -32768.0f : scaled;
  // NaN passes through both clamps, as its comparisons are false, and is the one value unequal to
  // itself; it becomes silence.
  if (!(scaled == scaled)) scaled = 0.0f;
  return static_cast<int16_t>(scaled);
}

// Any extension other than "wav" is encoded as MP3. The temporary file belongs to `out` from early
// on, so an error return further down also removes it from the folder.
Result<Output> Output::create(std::string_view extension, std::string relative,
                              std::filesystem::path target, const quorvel_core::Line& tags,
                              const Settings& settings, const Audio& audio) {
  const std::filesystem::path folder = target.parent_path();
  if (folder.empty()) return fail("Choose an export folder");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail_os("Cannot create " + folder.string(), ec.value());

  auto temporary = TempFile::create(folder);
  if (!temporary) return fail(temporary.error());

  Output out;
  out.relative_ = std::move(relative);
  out.target_ = std::move(target);
  out.temporary_ = std::move(*temporary);

  if (extension == "wav") {
    const uint32_t limit = wav_frame_limit(audio.channels, audio.bits);
    // A WAV header holds its sizes in 32 bits, so a file that is too long is refused before a
    // sample is written.
    if (audio.frames > limit) return fail(kWavSizeLimitMessage);
    auto writer = WavWriter::over(out.temporary_.fd(), audio.sample_rate, audio.channels,
                                  audio.bits, WavWriter::kDefaultBufferBytes);
    if (!writer) return fail(std::move(writer.error()).context(out.temporary_.path().string()));
    out.wav_.emplace(std::move(*writer));
    out.bits_ = audio.bits;
    out.channels_ = audio.channels;
    return out;
  }

  auto lame = std::make_unique<Lame>();
  lame->flags = lame_init();
  if (!lame->flags) return mp3_error("Cannot initialize LAME");
  // The tag is written below through append instead, which keeps its length in `written_`; a tag
  // added by LAME itself would shift the audio away from `audio_offset_`.
  lame_set_write_id3tag_automatic(lame->flags, 0);
  if (lame_set_in_samplerate(lame->flags, saturate_int(settings.sample_rate)) < 0 ||
      lame_set_num_channels(lame->flags, saturate_int(settings.channels)) < 0) {
    return mp3_error("Unsupported MP3 audio format");
  }
  // A VBR level takes precedence, and the bitrate is then neither checked nor used.
  if (settings.vbr) {
    if (*settings.vbr > 4) return mp3_error("Use V0–V4");
    if (lame_set_VBR(lame->flags, vbr_default) < 0 ||
        lame_set_VBR_q(lame->flags, static_cast<int>(*settings.vbr)) < 0) {
      return mp3_error("Cannot set the MP3 quality");
    }
  } else {
    if (!supported_bitrate(settings.bitrate_kbps)) return mp3_error("Invalid MP3 bitrate");
    if (lame_set_brate(lame->flags, static_cast<int>(settings.bitrate_kbps)) < 0) {
      return mp3_error("Cannot set the MP3 bitrate");
    }
  }
  if (lame_init_params(lame->flags) < 0) return mp3_error("Cannot start the MP3 encoder");
  out.lame_ = std::move(lame);
  // The channel count comes from the settings, not from the audio, so push refuses the blocks
  // unless the audio was converted to the settings beforehand. The bit depth serves just for that
  // same check, as LAME is handed 16-bit samples whatever it is.
  out.channels_ = settings.channels;
  out.bits_ = audio.bits;

  if (settings.id3) {
    auto tag = id3_tag(tags);
    if (!tag) return fail(tag.error());
    if (auto written = out.append(*tag); !written) return fail(written.error());
  }
  // Where the MP3 stream begins: 0 without a tag, or the tag's length with one. finish puts the
  // info frame here.
  out.audio_offset_ = out.written_;
  return out;
}

// Defaulted below the definition of Lame, because deleting one through its unique_ptr needs the
// complete type.
Output::Output(Output&& other) noexcept = default;
Output& Output::operator=(Output&& other) noexcept = default;
Output::~Output() = default;

// Writes at the end of what has been written so far and advances by the full size only on success.
// A failure marks the output as failed, because part of the bytes may already be in the file.
Status Output::append(std::span<const uint8_t> bytes) {
  if (auto written =
          pwrite_all(temporary_.fd(), bytes.data(), bytes.size(), written_, temporary_.path());
      !written) {
    failed_ = true;
    return written;
  }
  written_ += bytes.size();
  return {};
}

Status Output::push(const Block& block) {
  if (failed_ || temporary_.fd() < 0)
    return fail("This export file has already failed or finished");
  // The zero test has to come before the remainder, which would otherwise divide by zero. A block
  // that ends in the middle of a frame is refused too, and a mismatch ends the output for good.
  if (block.channels != channels_ || block.bits != bits_ || channels_ == 0 ||
      block.samples.size() % channels_ != 0) {
    failed_ = true;
    return fail("Audio block does not match the export file");
  }
  if (wav_) {
    auto written = write_samples(*wav_, bits_, block.samples);
    if (!written) {
      failed_ = true;
      return fail(std::move(written.error()).context(temporary_.path().string()));
    }
    return {};
  }
  std::vector<int16_t> pcm;
  std::vector<uint8_t> encoded;
  // Counted in samples over all channels, 16384 for stereo, so a chunk boundary does not split a
  // frame.
  const size_t chunk = kMp3ChunkFrames * channels_;
  for (size_t begin = 0; begin < block.samples.size(); begin += chunk) {
    const size_t n = std::min(chunk, block.samples.size() - begin);
    pcm.resize(n);
    for (size_t i = 0; i < n; ++i) pcm[i] = mp3_sample(block.samples[begin + i]);
    // Room for a quarter more bytes than samples, rounded up, plus a fixed reserve: a full stereo
    // chunk gets 16384 + 4096 + 15392 = 35872 bytes. LAME returns a negative code if the buffer is
    // too small.
    encoded.resize(n + (n + 3) / 4 + 15392);
    const int capacity = static_cast<int>(encoded.size());
    // lame_set_num_channels accepts just 1 or 2, so the second branch is stereo. It wants the
    // count per channel, hence n / 2. A result of 0 is normal while LAME gathers enough samples
    // for a frame, and append then writes nothing.
    const int result =
        channels_ == 1
            ? lame_encode_buffer(lame_->flags, pcm.data(), nullptr, static_cast<int>(n),
                                 encoded.data(), capacity)
            : lame_encode_buffer_interleaved(lame_->flags, pcm.data(), static_cast<int>(n / 2),
                                             encoded.data(), capacity);
    if (result < 0) {
      failed_ = true;
      return mp3_error("LAME failed with code " + std::to_string(result));
    }
    if (auto written = append({encoded.data(), static_cast<size_t>(result)}); !written) {
      return written;
    }
  }
  return {};
}

Result<Finished> Output::finish() {
  if (failed_ || temporary_.fd() < 0)
    return fail("This export file has already failed or finished");
  failed_ = true;  // whatever happens below, this output is done
  if (wav_) {
    // Finalizing has to come before the sync and the hash below, so that both cover the completed
    // file.
    if (auto done = wav_->finalize(); !done) {
      return fail(std::move(done.error()).context(temporary_.path().string()));
    }
    wav_.reset();
  } else {
    std::array<uint8_t, 8192> tail{};
    // LAME holds back the last samples until it is flushed; without this the end of the audio
    // would be lost.
    const int flushed = lame_encode_flush(lame_->flags, tail.data(), static_cast<int>(tail.size()));
    if (flushed < 0) return mp3_error("LAME failed with code " + std::to_string(flushed));
    failed_ = false;
    if (auto written = append({tail.data(), static_cast<size_t>(flushed)}); !written) {
      return fail(written.error());
    }
    failed_ = true;
    // The info frame at the start carries the length and the encoder delay, so decoders play
    // exactly the frames pushed.
    std::array<uint8_t, 2880> info{};
    // Asked for after the flush, when the totals are final. LAME returns 0 when it has no info
    // frame, and the needed size without copying when the buffer is too small; nothing is written
    // in either case.
    const size_t info_bytes = lame_get_lametag_frame(lame_->flags, info.data(), info.size());
    if (info_bytes > 0 && info_bytes <= info.size()) {
      // Overwrites the placeholder frame that LAME put at the start of the stream, so the file
      // does not grow and `written_` stays as it is.
      if (auto written = pwrite_all(temporary_.fd(), info.data(), info_bytes, audio_offset_,
                                    temporary_.path());
          !written) {
        return fail(written.error());
      }
    }
    lame_.reset();
  }
  if (::fsync(temporary_.fd()) != 0) {
    return fail_os("Cannot sync " + temporary_.path().string(), errno);
  }
  // Closes the writing descriptor, but the TempFile keeps its duplicate, and with it the shared
  // lock that marks the file as in use.
  if (auto closed = temporary_.close(); !closed) return fail(closed.error());
  auto digest = sha256_of(temporary_.path());
  if (!digest) return fail(digest.error());
  Finished finished;
  finished.target = std::move(target_);
  finished.relative = std::move(relative_);
  // The file's ownership goes along: if the result is dropped without releasing it, the TempFile's
  // destructor unlinks it.
  finished.temporary = std::move(temporary_);
  finished.sha256 = std::move(*digest);
  return finished;
}

}  // namespace quorvel_audio::export_::encoder
