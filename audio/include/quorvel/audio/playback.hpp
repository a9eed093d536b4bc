#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/meter.hpp"
#include "quorvel/audio/play_sequence.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_audio::device {

using quorvel_core::Error;
using quorvel_core::Result;
using quorvel_core::Status;

inline constexpr float kMinSpeed = 0.25f;
inline constexpr float kMaxSpeed = 4.0f;
inline constexpr uint64_t kMaxGapMs = 10000;

// The open output stream and what its callback reads; dropping it stops the device.
struct Stream;
// The feeder thread of queued playback; dropping it waits for the thread to end.
struct Feeder;

// What a queued playback's feeder renders for: the render format (rate = device rate / speed,
// at most two channels, 24 bits) and the device's own rate.
struct RenderTarget {
  quorvel_core::Format format;
  uint32_t device_rate = 0;
};

// The feeder's work: pushes frames through the producer until done, the output side is gone, or
// an error.
using FeedJob = std::function<Status(sequence::Producer&, const RenderTarget&)>;

// The position the caller shows. `item` is the index into the requested list of lines for a
// sequence of several, else 0; `frame` is a frame of the clip, timeline or take.
struct Playhead {
  uint32_t item = 0;
  uint64_t frame = 0;

  bool operator==(const Playhead&) const = default;
};

// Audio playing on an output device, from creation until it is dropped. Speeds run from 0.25 to
// 4 times; the pitch moves with the speed. `Meter.done` tells that the end was played,
// `Meter.failed` that the stream failed or the device went away, `Sequence.error` why a
// queued playback stopped early.
struct Playback {
  std::unique_ptr<Stream> stream;
  std::shared_ptr<Meter> meter;
  // Queued playback only.
  std::shared_ptr<sequence::Sequence> sequence;
  // Source frames per played frame: the clip's rate over the render rate for range playback.
  double scale = 1.0;
  // The start frame of range playback.
  uint64_t origin = 0;
  std::unique_ptr<Feeder> feeder;

  Playback();
  Playback(Playback&&) noexcept;
  Playback& operator=(Playback&&) noexcept;
  ~Playback();

  // The clip from `start` to its last frame. An empty `device` is the default output.
  static Result<Playback> create(Clip clip, std::string_view device, uint64_t start, float speed);
  // Frames [start, end) of a clip in memory, converted once before playing when the device
  // needs another rate or fewer channels.
  static Result<Playback> range(std::shared_ptr<const Clip> clip, std::string_view device,
                                uint64_t start, uint64_t end, float speed);
  // Frames [start, end) of a timeline: range playback over a clip in memory, otherwise queued.
  static Result<Playback> track(const timeline::Timeline& timeline, std::string_view device,
                                uint64_t start, uint64_t end, float speed);
  // The active takes of `lines` in order, with `gap_ms` of silence between two takes. (Named
  // apart from the `sequence` field.)
  static Result<Playback> sequence_of(const quorvel_core::Store& store,
                                      const std::vector<std::string>& lines,
                                      std::string_view device, float speed, uint64_t gap_ms);
  // Queued playback: opens the output, then runs `job` on the feeder thread "play-through",
  // whose error becomes `Sequence.error`. `speed` is already checked.
  static Result<Playback> queued(std::string_view device, float speed,
                                 std::shared_ptr<sequence::Sequence> shared, FeedJob job);

  // Where the playhead is now.
  Playhead playhead() const;
};

// Device rate / speed, rounded half away from zero and clamped to unsigned 32 bits.
uint32_t render_rate(uint32_t device_rate, float speed);

}  // namespace quorvel_audio::device
