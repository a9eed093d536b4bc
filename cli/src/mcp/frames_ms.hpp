#pragma once

#include <cstdint>

namespace quorvel_cli::mcp {

// Frames as milliseconds, rounded to the nearest: (frames x 1000 + rate / 2) / rate; 0 at rate 0.
inline uint64_t rounded_ms(uint64_t frames, uint32_t rate) {
  if (rate == 0) return 0;
  const unsigned __int128 ms = (static_cast<unsigned __int128>(frames) * 1000 + rate / 2) / rate;
  return ms > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(ms);
}

// Milliseconds as frames, rounded down: ms x rate / 1000; none when it overflows.
inline bool frames_of_ms(uint64_t ms, uint32_t rate, uint64_t& frames) {
  const unsigned __int128 value = static_cast<unsigned __int128>(ms) * rate / 1000;
  if (value > UINT64_MAX) return false;
  frames = static_cast<uint64_t>(value);
  return true;
}

}  // namespace quorvel_cli::mcp
