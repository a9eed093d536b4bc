#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/records.hpp"

// Queued playback: a feeder thread reads audio block by block and hands it, frame by frame,
// through a lock-free ring to the output callback.
namespace quorvel_audio::device::sequence {

using quorvel_core::Error;
using quorvel_core::Format;
using quorvel_core::Result;
using quorvel_core::Status;

// One played frame. `position` is the source frame of `item` reached once this frame has played.
struct Frame {
  float left = 0.0f;
  float right = 0.0f;
  uint32_t item = 0;
  uint32_t position = 0;
};

// Where queued playback is: the item index (the line's place in the requested list) and the
// frame within its take.
struct Now {
  uint32_t item = 0;
  uint32_t position = 0;

  bool operator==(const Now&) const = default;
};

inline constexpr uint64_t pack(Now now) {
  return (static_cast<uint64_t>(now.item) << 32) | now.position;
}
inline constexpr Now unpack(uint64_t packed) {
  return {static_cast<uint32_t>(packed >> 32), static_cast<uint32_t>(packed)};
}

// What the caller, the feeder thread and the output callback share.
struct Sequence {
  // The item and position of the last frame handed to the device; written only by the callback.
  std::atomic<uint64_t> now{0};
  // One take (`Playback::track`): the item index means nothing.
  bool single = false;

  Sequence(Now start, bool single_take) : now(pack(start)), single(single_take) {}

  Now position() const { return unpack(now.load(std::memory_order_acquire)); }

  // The feeder's error, kept from the first call only.
  void set_error(std::string text);
  // The error once the feeder stopped on one.
  std::optional<std::string> error() const;

 private:
  std::atomic<int> error_state_{0};  // 0 none, 1 being written, 2 set
  std::string error_text_;
};

struct Ring;

// The feeder's end of the ring. Dropping it tells the output side that nothing more will come.
struct Producer {
  std::shared_ptr<Ring> ring;

  explicit Producer(std::shared_ptr<Ring> shared) : ring(std::move(shared)) {}
  Producer(Producer&&) noexcept = default;
  Producer& operator=(Producer&&) noexcept;
  ~Producer();

  // False when the ring is full.
  bool try_push(const Frame& frame);
  // The output side dropped its end.
  bool consumer_gone() const;
  // Frames waiting in the ring.
  size_t queued() const;
};

// The output callback's end of the ring. Dropping it tells the feeder to stop.
struct Consumer {
  std::shared_ptr<Ring> ring;

  explicit Consumer(std::shared_ptr<Ring> shared) : ring(std::move(shared)) {}
  Consumer(Consumer&&) noexcept = default;
  Consumer& operator=(Consumer&&) noexcept;
  ~Consumer();

  // False when the ring is empty. Never waits, never allocates.
  bool try_pop(Frame& frame);
  // Nothing waits in the ring.
  bool empty() const;
  // The feeder dropped its end.
  bool producer_gone() const;
};

// A ring of `capacity` frames and its two ends.
Result<std::pair<Producer, Consumer>> make_ring(size_t capacity);

// Pushes one frame, waiting in 2 ms sleeps while the ring is full; false when the output side is
// gone.
bool push_frame(Producer& producer, const Frame& frame);

enum class Fed { finished, stopped };

// Frames [start, end) of `timeline`, read a quarter second at a time in `render` (its rate and at
// most its channels) and pushed as frames of `item`. `stopped` when the output side went away.
Result<Fed> sequence_feed(Producer& producer, const Format& render, const timeline::Timeline& line,
                          uint32_t item, uint64_t start, uint64_t end);

// A line to play in a sequence and the parts of its active take that reading needs.
struct Item {
  std::string line_id;
  quorvel_core::Take take;  // only `file`, `format` and `edits` are kept
};

// The feeder's work for a sequence of lines.
struct Queue {
  std::filesystem::path root;
  std::vector<Item> items;
  uint64_t gap = 0;  // silent frames between two items, at the device rate

  // Feeds every item in order with the gap between them; stops early, without error, when the
  // output side is gone.
  Status render(Producer& producer, const Format& render_format) const;
};

}  // namespace quorvel_audio::device::sequence
