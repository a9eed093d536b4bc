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

namespace channel_detail {

// One end of a channel over a shared `State`: movable, not copyable, and `Drop` tells the other
// end when this one goes away (destroyed, or moved over).
template <class State, void (*Drop)(State&)>
class End {
 public:
  End() = default;
  explicit End(std::shared_ptr<State> state) : state_(std::move(state)) {}
  End(End&&) noexcept = default;
  End& operator=(End&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~End() { release(); }

 protected:
  void release() {
    if (!state_) return;
    Drop(*state_);
    state_.reset();  // may be the last owner: never under the state's own lock
  }
  std::shared_ptr<State> state_;
};

}  // namespace channel_detail

// An unbounded channel of messages from one sender to one receiver. Each end learns when the
// other one is gone.
template <class T>
class Channel {
  struct State {
    std::mutex mutex;
    std::deque<T> queue;
    bool sender_gone = false;
    bool receiver_gone = false;

    static void drop_sender(State& state) {
      std::lock_guard lock(state.mutex);
      state.sender_gone = true;
    }
    static void drop_receiver(State& state) {
      std::deque<T> left;  // dropped outside the lock
      std::lock_guard lock(state.mutex);
      state.receiver_gone = true;
      left.swap(state.queue);
    }
  };

 public:
  class Sender : public channel_detail::End<State, &State::drop_sender> {
   public:
    using channel_detail::End<State, &State::drop_sender>::End;

    // Queues the message; hands it back when the receiver is gone.
    std::optional<T> send(T message) {
      std::lock_guard lock(this->state_->mutex);
      if (this->state_->receiver_gone) return std::optional<T>(std::move(message));
      this->state_->queue.push_back(std::move(message));
      return std::nullopt;
    }
  };

  class Receiver : public channel_detail::End<State, &State::drop_receiver> {
   public:
    using channel_detail::End<State, &State::drop_receiver>::End;

    // The next message, without waiting.
    std::optional<T> try_receive() {
      std::unique_lock lock(this->state_->mutex);
      if (this->state_->queue.empty()) return std::nullopt;
      std::optional<T> message(std::move(this->state_->queue.front()));
      this->state_->queue.pop_front();
      return message;
    }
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

    static void drop_sender(State& state) {
      std::lock_guard lock(state.mutex);
      state.sender_gone = true;
      state.changed.notify_all();
    }
    static void drop_receiver(State& state) {
      std::optional<T> left;  // dropped outside the lock
      std::lock_guard lock(state.mutex);
      state.receiver_gone = true;
      left.swap(state.value);
    }
  };

 public:
  class Sender : public channel_detail::End<State, &State::drop_sender> {
   public:
    using channel_detail::End<State, &State::drop_sender>::End;

    // Delivers the value; hands it back when the receiver is gone.
    std::optional<T> send(T value) {
      std::optional<T> back;
      {
        std::lock_guard lock(this->state_->mutex);
        if (this->state_->receiver_gone) {
          back.emplace(std::move(value));
        } else {
          this->state_->value.emplace(std::move(value));
        }
        this->state_->sender_gone = true;
        this->state_->changed.notify_all();
      }
      this->state_.reset();
      return back;
    }
  };

  class Receiver : public channel_detail::End<State, &State::drop_receiver> {
   public:
    using channel_detail::End<State, &State::drop_receiver>::End;

    // Waits for the value; none when the sender went away without one.
    std::optional<T> wait() {
      std::unique_lock lock(this->state_->mutex);
      this->state_->changed.wait(lock,
                                 [&] { return this->state_->value || this->state_->sender_gone; });
      std::optional<T> value;
      value.swap(this->state_->value);
      return value;
    }
  };

  static std::pair<Sender, Receiver> make() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

}  // namespace quorvel_audio::device
