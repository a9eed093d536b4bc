/*
 * Makes six-character suffixes of lowercase letters and digits for names that should not collide.
 */
#include "quorvel/core/random_name.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace quorvel_core {

std::string random_suffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  // Falls back to the clock and a counter while the system's random source is not ready.
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<uint64_t> counter{0};
    // The counter separates calls within one clock tick, and the process id separates processes.
    uint64_t mix =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ static_cast<uint64_t>(::getpid());
    for (auto& byte : bytes) {
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
      byte = static_cast<unsigned char>(mix >> 56);
    }
  }
  std::string out;
  // sizeof counts the terminating null, so one is taken off to leave the 36 usable characters.
  for (unsigned char byte : bytes) out += kAlphabet[byte % (sizeof kAlphabet - 1)];
  return out;
}

}  // namespace quorvel_core
