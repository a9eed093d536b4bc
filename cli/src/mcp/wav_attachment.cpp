#include "wav_attachment.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <openssl/evp.h>

#include "quorvel/audio/wav.hpp"
#include "quorvel/core/fd.hpp"

namespace quorvel_cli::mcp {

namespace core = quorvel_core;

// Written through the project's one WAV writer into an anonymous in-memory file, then read back.
core::Result<std::string> wav_bytes(const quorvel_audio::Clip& clip) {
  if (clip.frames() > quorvel_audio::wav_frame_limit(clip.channels, clip.bits))
    return core::fail(quorvel_audio::kWavSizeLimitMessage);
  const int raw = ::memfd_create("quorvel-listen", MFD_CLOEXEC);
  if (raw < 0) return core::fail_os("Cannot hold audio in memory", errno);
  const core::UniqueFd fd(raw);
  {
    auto writer = quorvel_audio::WavWriter::over(fd.get(), clip.sample_rate, clip.channels,
                                                 clip.bits, 1 << 16);
    if (!writer) return tl::unexpected(std::move(writer.error()));
    const std::span<const float> samples(clip.samples.data(),
                                         static_cast<size_t>(clip.frames()) * clip.channels);
    if (auto written = quorvel_audio::write_samples(*writer, clip.bits, samples); !written)
      return tl::unexpected(std::move(written.error()));
    if (auto finished = writer->finalize(); !finished)
      return tl::unexpected(std::move(finished.error()));
  }
  std::string bytes;
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd.get(), buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return core::fail_os("Cannot read audio from memory", errno);
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    at += got;
  }
  return bytes;
}

std::string base64(const std::string& bytes) {
  // Whole groups of three bytes per block, so blocks join without padding between them.
  constexpr size_t block = 3 << 20;
  std::string out;
  out.reserve(4 * ((bytes.size() + 2) / 3));
  std::vector<unsigned char> encoded(4 * (block / 3) + 1);
  for (size_t at = 0; at < bytes.size(); at += block) {
    const size_t size = std::min(block, bytes.size() - at);
    const int written =
        EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(bytes.data() + at),
                        static_cast<int>(size));
    out.append(reinterpret_cast<const char*>(encoded.data()),
               static_cast<size_t>(std::max(written, 0)));
  }
  return out;
}

}  // namespace quorvel_cli::mcp
