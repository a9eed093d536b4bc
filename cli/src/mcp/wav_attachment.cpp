/*
 * Turns a clip into the bytes of a WAV file, and a byte string into Base64 text encoded block by
 * block through OpenSSL.
 */
#include "wav_attachment.hpp"

#include <algorithm>
#include <vector>

#include <openssl/evp.h>

namespace quorvel_cli::mcp {

namespace core = quorvel_core;

core::Result<std::string> wav_bytes(const quorvel_audio::Clip& clip) {
  auto bytes = clip.wav();
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  return std::string(bytes->begin(), bytes->end());
}

std::string base64(const std::string& bytes) {
  // Whole groups of three bytes per block, so blocks join without padding between them.
  constexpr size_t block = 3 << 20;
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give 4 * (6 / 3) = 8.
  out.reserve(4 * ((bytes.size() + 2) / 3));
  // EVP_EncodeBlock ends its output with a NUL, which needs the one extra byte.
  std::vector<unsigned char> encoded(4 * (block / 3) + 1);
  for (size_t at = 0; at < bytes.size(); at += block) {
    const size_t size = std::min(block, bytes.size() - at);
    const int written =
        EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(bytes.data() + at),
                        static_cast<int>(size));
    // A negative count is raised to 0, as the cast to size_t would turn it into a huge length.
    out.append(reinterpret_cast<const char*>(encoded.data()),
               static_cast<size_t>(std::max(written, 0)));
  }
  return out;
}

}  // namespace quorvel_cli::mcp
