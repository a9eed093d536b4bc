#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

#include <boost/lockfree/spsc_queue.hpp>

namespace quorvel_audio::device {

// One frame of a recording: [left, right]; a mono recording uses only the first.
using Frame = std::array<float, 2>;

// The lock-free ring between a device callback (the only producer) and a writer (the only
// consumer). Each end knows when the other one is gone.
struct RingState {
  explicit RingState(size_t capacity) : queue(capacity) {}
  boost::lockfree::spsc_queue<Frame> queue;
  std::atomic<bool> producer_gone{false};
  std::atomic<bool> consumer_gone{false};
};

class RingProducer {
 public:
  RingProducer() = default;
  explicit RingProducer(std::shared_ptr<RingState> state) : state_(std::move(state)) {}
  RingProducer(RingProducer&&) noexcept = default;
  RingProducer& operator=(RingProducer&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~RingProducer() { release(); }

  // Pushes as many of the frames as fit; returns how many did. Never waits or allocates.
  size_t push(const Frame* frames, size_t count) { return state_->queue.push(frames, count); }
  bool consumer_gone() const { return state_->consumer_gone.load(std::memory_order_acquire); }

 private:
  void release() {
    if (state_) state_->producer_gone.store(true, std::memory_order_release);
    state_.reset();
  }
  std::shared_ptr<RingState> state_;
};

class RingConsumer {
 public:
  RingConsumer() = default;
  explicit RingConsumer(std::shared_ptr<RingState> state) : state_(std::move(state)) {}
  RingConsumer(RingConsumer&&) noexcept = default;
  RingConsumer& operator=(RingConsumer&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~RingConsumer() { release(); }

  // Takes up to `count` frames; returns how many it took.
  size_t pop(Frame* frames, size_t count) { return state_->queue.pop(frames, count); }
  bool empty() const { return state_->queue.read_available() == 0; }
  bool producer_gone() const { return state_->producer_gone.load(std::memory_order_acquire); }

 private:
  void release() {
    if (state_) state_->consumer_gone.store(true, std::memory_order_release);
    state_.reset();
  }
  std::shared_ptr<RingState> state_;
};

// A ring of `capacity` frames, allocated here, never by its ends.
inline std::pair<RingProducer, RingConsumer> make_ring(size_t capacity) {
  auto state = std::make_shared<RingState>(capacity);
  return {RingProducer(state), RingConsumer(state)};
}

}  // namespace quorvel_audio::device
