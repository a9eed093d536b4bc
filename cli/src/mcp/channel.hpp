#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvel_cli::mcp {

// A bounded queue between one sending and one receiving thread. The sender blocks while it is
// full; closing lets the receiver drain what is left and then see the end.
template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity) {}

  // False when the receiver is gone; the item is then dropped.
  bool send(T item) {
    std::unique_lock<std::mutex> held(lock_);
    not_full_.wait(held, [&] { return items_.size() < capacity_ || receiver_gone_; });
    if (receiver_gone_) return false;
    items_.push_back(std::move(item));
    not_empty_.notify_one();
    return true;
  }

  void close() {
    const std::lock_guard<std::mutex> held(lock_);
    closed_ = true;
    not_empty_.notify_all();
  }

  // Blocks while empty and open; nothing once closed and drained.
  std::optional<T> receive() {
    std::unique_lock<std::mutex> held(lock_);
    not_empty_.wait(held, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    not_full_.notify_one();
    return item;
  }

  void drop_receiver() {
    const std::lock_guard<std::mutex> held(lock_);
    receiver_gone_ = true;
    items_.clear();
    not_full_.notify_all();
  }

 private:
  std::size_t capacity_;
  std::mutex lock_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<T> items_;
  bool closed_ = false;
  bool receiver_gone_ = false;
};

}  // namespace quorvel_cli::mcp
