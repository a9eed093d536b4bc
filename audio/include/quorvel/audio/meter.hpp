#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

namespace quorvel_audio::device {

// The state a stream's device callback, its writer or feeder thread and the caller share, one per
// capture or playback. Every field is an atomic, so the device thread never waits on it. Levels
// are kept as the bit patterns of non-negative floats: a larger level has a larger pattern, so an
// atomic maximum compares them as unsigned integers.
struct Meter {
  // Capture: frames pushed into the ring since the start. Playback: frames played (range
  // playback only).
  std::atomic<uint64_t> frames{0};
  // Capture: frames lost because the ring was full, since the current segment began.
  std::atomic<uint64_t> dropped{0};
  // Largest absolute sample per routed input channel since a reader last took them.
  std::array<std::atomic<uint32_t>, 2> peaks{};
  // Capture time of the first buffer kept, in nanoseconds of the monotonic clock; 0 while unset.
  std::atomic<uint64_t> first_instant_ns{0};
  // Device time the capture callbacks covered so far, in nanoseconds.
  std::atomic<uint64_t> clock_ns{0};
  // Largest absolute sample over all channels since a reader last took it.
  std::atomic<uint32_t> peak{0};
  // Root mean square of the last callback's samples.
  std::atomic<float> rms{0.0f};
  // While set, the callback drops its input (capture) or plays silence (playback).
  std::atomic<bool> halted{false};
  // Capture: the stream is closed. Playback: the end was played.
  std::atomic<bool> done{false};
  // The stream reported an error or its device went away (or a capture's writer failed).
  std::atomic<bool> failed{false};
  // Capture: the current segment is full.
  std::atomic<bool> finalizing{false};
  // A sample reached 0.99999 since a reader last took the flag.
  std::atomic<bool> clipped{false};
};

// Levels at or above this count as clipping.
inline constexpr float kClipLevel = 0.99999f;

inline uint32_t level_bits(float level) {
  return std::bit_cast<uint32_t>(level);
}
inline float level_of(uint32_t bits) {
  return std::bit_cast<float>(bits);
}

// Raises a level to `level` (a non-negative float) unless it already holds as much.
inline void raise_level(std::atomic<uint32_t>& stored, float level) {
  const uint32_t bits = level_bits(level);
  uint32_t seen = stored.load(std::memory_order_relaxed);
  while (seen < bits && !stored.compare_exchange_weak(seen, bits, std::memory_order_relaxed)) {
  }
}

// Takes a level for display, leaving 0 behind.
inline float take_level(std::atomic<uint32_t>& stored) {
  return level_of(stored.exchange(0, std::memory_order_relaxed));
}

}  // namespace quorvel_audio::device
