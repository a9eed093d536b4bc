#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace quorvel_audio::timeline::detail {

inline std::optional<uint64_t> checked_add(uint64_t a, uint64_t b) {
  uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

inline std::optional<uint64_t> checked_mul(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

// ceil(a / b) for b > 0, without overflow.
inline uint64_t ceil_div(uint64_t a, uint64_t b) {
  return a / b + (a % b != 0 ? 1 : 0);
}

// The input range a converting read takes from the timeline: whole conversion blocks from one
// block before the block holding `start` to one block after the block holding `end`, so the
// converter settles before the wanted frames. `skip` is how many output frames come before
// `start` in the converted input.
struct ConversionSpan {
  uint64_t first = 0;  // input frames [first, end)
  uint64_t end = 0;
  uint64_t skip = 0;
};

// Rates must be non-zero; `start` and `end` are frames of `output_rate`.
ConversionSpan conversion_span(uint32_t input_rate, uint32_t output_rate, uint64_t input_frames,
                               uint64_t start, uint64_t end);

}  // namespace quorvel_audio::timeline::detail
