#pragma once

#include <atomic>
#include <cstddef>

#include <boost/lockfree/spsc_queue.hpp>

#include "quorvel/audio/play_sequence.hpp"

namespace quorvel_audio::device::sequence {

// The frames between the feeder and the output callback, and whether each end is still held.
// Neither side ever waits on the other: the feeder sleeps while the ring is full, the callback
// plays silence while it is empty.
struct Ring {
  explicit Ring(size_t capacity) : frames(capacity) {}

  boost::lockfree::spsc_queue<Frame> frames;
  std::atomic<bool> producer_alive{true};
  std::atomic<bool> consumer_alive{true};
};

}  // namespace quorvel_audio::device::sequence
