// The ring between the feeder thread and the output callback, its two ends, and the sequence
// state both sides report through.

#include "ring.hpp"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

namespace quorvel_audio::device::sequence {

// The exchange succeeds only from state 0, so the first text is kept and later calls are dropped.
// State 1 keeps other writers out while the string is moved in.
void Sequence::set_error(std::string text) {
  int expected = 0;
  if (!error_state_.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return;
  error_text_ = std::move(text);
  // Pairs with the acquire load in error(): a reader that sees 2 also sees the finished text,
  // which no later call changes.
  error_state_.store(2, std::memory_order_release);
}

std::optional<std::string> Sequence::error() const {
  if (error_state_.load(std::memory_order_acquire) != 2) return std::nullopt;
  return error_text_;
}

// An end that already holds a ring marks itself gone there before taking the new one, or the old
// ring's other side would go on counting on it. The moved-from end is left null, so its destructor
// clears no flag.
Producer& Producer::operator=(Producer&& other) noexcept {
  if (this != &other) {
    if (ring) ring->producer_alive.store(false, std::memory_order_release);
    ring = std::move(other.ring);
  }
  return *this;
}

Producer::~Producer() {
  if (ring) ring->producer_alive.store(false, std::memory_order_release);
}

bool Producer::try_push(const Frame& frame) {
  return ring->frames.push(frame);
}

bool Producer::consumer_gone() const {
  return !ring->consumer_alive.load(std::memory_order_acquire);
}

size_t Producer::queued() const {
  return ring->frames.read_available();
}

Consumer& Consumer::operator=(Consumer&& other) noexcept {
  if (this != &other) {
    if (ring) ring->consumer_alive.store(false, std::memory_order_release);
    ring = std::move(other.ring);
  }
  return *this;
}

Consumer::~Consumer() {
  if (ring) ring->consumer_alive.store(false, std::memory_order_release);
}

bool Consumer::try_pop(Frame& frame) {
  return ring->frames.pop(frame);
}

bool Consumer::empty() const {
  return ring->frames.read_available() == 0;
}

// The acquire makes frames pushed before the producer went away visible to an empty() call made
// after this one.
bool Consumer::producer_gone() const {
  return !ring->producer_alive.load(std::memory_order_acquire);
}

Result<std::pair<Producer, Consumer>> make_ring(size_t capacity) {
  if (capacity == 0) return quorvel_core::fail("The playback buffer cannot be empty");
  std::shared_ptr<Ring> ring;
  try {
    ring = std::make_shared<Ring>(capacity);
  } catch (const std::exception&) {
    return quorvel_core::fail("Out of memory for the playback buffer");
  }
  return std::pair<Producer, Consumer>(Producer(ring), Consumer(ring));
}

// The consumer is checked only when the ring is full, so true means the frame was queued, not that
// it was played.
bool push_frame(Producer& producer, const Frame& frame) {
  while (!producer.try_push(frame)) {
    if (producer.consumer_gone()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace quorvel_audio::device::sequence
