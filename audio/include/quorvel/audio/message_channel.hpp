#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// Message channels between the caller's thread and a recording writer. Neither is used on an
// audio callback, so both may lock.
namespace quorvel_audio::device {

// An unbounded channel of messages from one sender to one receiver. Each end learns when the
// other one is gone.
template <class T>
class Channel {
  struct State {
    std::mutex mutex;
    std::deque<T> queue;
    bool sender_gone = false;
    bool receiver_gone = false;
  };

 public:
  class Sender {
   public:
    Sender() = default;
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
      if (this != &other) {
        release();
        state_ = std::move(other.state_);
      }
      return *this;
    }
    ~Sender() { release(); }

    // Queues the message; hands it back when the receiver is gone.
    std::optional<T> send(T message) {
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_gone) return std::optional<T>(std::move(message));
      state_->queue.push_back(std::move(message));
      return std::nullopt;
    }

   private:
    void release() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
      }
      state_.reset();  // may be the last owner: never under the state's own lock
    }
    std::shared_ptr<State> state_;
  };

  class Receiver {
   public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
      if (this != &other) {
        release();
        state_ = std::move(other.state_);
      }
      return *this;
    }
    ~Receiver() { release(); }

    // The next message, without waiting.
    std::optional<T> try_receive() {
      std::unique_lock lock(state_->mutex);
      if (state_->queue.empty()) return std::nullopt;
      std::optional<T> message(std::move(state_->queue.front()));
      state_->queue.pop_front();
      return message;
    }

   private:
    void release() {
      if (!state_) return;
      std::deque<T> left;  // dropped outside the lock
      {
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        left.swap(state_->queue);
      }
      state_.reset();
    }
    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> make() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

// A channel for one reply. The receiver waits until the value arrives or the sender is dropped
// without sending.
template <class T>
class OneShot {
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> value;
    bool sender_gone = false;
    bool receiver_gone = false;
  };

 public:
  class Sender {
   public:
    Sender() = default;
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
      if (this != &other) {
        release();
        state_ = std::move(other.state_);
      }
      return *this;
    }
    ~Sender() { release(); }

    // Delivers the value; hands it back when the receiver is gone.
    std::optional<T> send(T value) {
      std::optional<T> back;
      {
        std::lock_guard lock(state_->mutex);
        if (state_->receiver_gone) {
          back.emplace(std::move(value));
        } else {
          state_->value.emplace(std::move(value));
        }
        state_->sender_gone = true;
        state_->changed.notify_all();
      }
      state_.reset();
      return back;
    }

   private:
    void release() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
        state_->changed.notify_all();
      }
      state_.reset();
    }
    std::shared_ptr<State> state_;
  };

  class Receiver {
   public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver() {
      if (!state_) return;
      std::optional<T> left;  // dropped outside the lock
      {
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        left.swap(state_->value);
      }
    }

    // Waits for the value; none when the sender went away without one.
    std::optional<T> wait() {
      std::unique_lock lock(state_->mutex);
      state_->changed.wait(lock, [&] { return state_->value || state_->sender_gone; });
      std::optional<T> value;
      value.swap(state_->value);
      return value;
    }

   private:
    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> make() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

}  // namespace quorvel_audio::device
