#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>

namespace quorvel_audio::device {

// A device time: seconds and nanoseconds of CLOCK_MONOTONIC.
struct Instant {
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;

  auto operator<=>(const Instant&) const = default;

  int64_t total_ns() const { return seconds * 1000000000 + nanoseconds; }
  static Instant from_ns(int64_t ns) {
    int64_t seconds = ns / 1000000000;
    int64_t rest = ns % 1000000000;
    if (rest < 0) {
      rest += 1000000000;
      --seconds;
    }
    return {seconds, static_cast<uint32_t>(rest)};
  }
};

// What a stream's device callback, its writer (or feeder) and the caller share. Every field is an
// atomic, so none of them ever waits for another. Levels are non-negative floats kept as their bit
// patterns, which order like the floats, so a maximum is a compare-and-swap on the bits and a
// reader takes a level by swapping it with 0.
struct Meter {
  std::atomic<uint64_t> frames{0};   // frames pushed into the ring, all segments together
  std::atomic<uint64_t> dropped{0};  // frames lost to a full ring in the current segment
  std::array<std::atomic<uint32_t>, 2> peaks{};  // per routed channel, float bits
  std::atomic<uint64_t> clock_ns{0};             // device time covered by the callbacks
  std::atomic<uint32_t> peak{0};                 // over the routed channels, float bits
  std::atomic<float> rms{0.0f};                  // of the last callback's samples
  std::atomic<bool> halted{false};               // the callback drops its input while set
  std::atomic<bool> done{false};                 // the stream is closed; the writer drains and ends
  std::atomic<bool> failed{false};               // stream error, device gone or writer failure
  std::atomic<bool> finalizing{false};           // the current segment is full
  std::atomic<bool> clipped{false};              // a sample reached the clip threshold

  // Capture time of the first buffer that was not dropped; set once.
  std::optional<Instant> first_instant() const {
    const int64_t ns = first_instant_ns_.load(std::memory_order_acquire);
    if (ns == kUnset) return std::nullopt;
    return Instant::from_ns(ns);
  }
  void set_first_instant(Instant instant) {
    int64_t expected = kUnset;
    first_instant_ns_.compare_exchange_strong(expected, instant.total_ns(),
                                              std::memory_order_acq_rel);
  }

  // Raises a level to `value` (a NaN leaves it alone).
  static void raise(std::atomic<uint32_t>& level, float value) {
    if (!(value > 0.0f)) return;
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    uint32_t seen = level.load(std::memory_order_relaxed);
    while (seen < bits && !level.compare_exchange_weak(seen, bits, std::memory_order_relaxed)) {
    }
  }
  // Takes a level, leaving 0 behind.
  static float take(std::atomic<uint32_t>& level) {
    return std::bit_cast<float>(level.exchange(0));
  }
  static float read(const std::atomic<uint32_t>& level) {
    return std::bit_cast<float>(level.load());
  }

 private:
  static constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();
  std::atomic<int64_t> first_instant_ns_{kUnset};
};

static_assert(std::atomic<uint64_t>::is_always_lock_free &&
                  std::atomic<float>::is_always_lock_free &&
                  std::atomic<int64_t>::is_always_lock_free,
              "the meter is shared with a real-time callback");

}  // namespace quorvel_audio::device
