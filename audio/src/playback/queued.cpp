// Queued playback: a file-backed take or a sequence of takes, read by the feeder thread
// "play-through" and handed to the output callback through the ring.

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "output.hpp"
#include "quorvel/audio/playback.hpp"
#include "ring.hpp"

namespace quorvel_audio::device {

using quorvel_core::fail;
using sequence::Producer;
using sequence::Sequence;

namespace {

constexpr const char* kOutsideRecording = "Move the playhead inside the recording";

bool speed_allowed(float speed) {
  return speed >= kMinSpeed && speed <= kMaxSpeed;  // false for NaN
}

// The feeder thread's body. The producer is dropped when it returns, after any error is stored,
// so the callback sees the error before it sees the end.
void feed(Producer producer, const std::shared_ptr<Sequence>& shared, const FeedJob& job,
          const RenderTarget& target) noexcept {
  pthread_setname_np(pthread_self(), "play-through");
  try {
    const Status status = job(producer, target);
    if (!status) shared->set_error(status.error().joined());
  } catch (const std::exception& error) {
    try {
      shared->set_error(std::string("Playback stopped: ") + error.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      shared->set_error("Playback stopped");
    } catch (...) {
    }
  }
}

// Lets the feeder queue half a second before the device starts, so that the first buffers are
// not cut short while the ring is still filling; a slow disk delays the start by at most a second.
void wait_for_first_frames(const sequence::Ring& ring, size_t wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (ring.frames.read_available() < wanted &&
         ring.producer_alive.load(std::memory_order_acquire) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

Result<Playback> Playback::queued(std::string_view device, float speed,
                                  std::shared_ptr<Sequence> shared, FeedJob job) {
  auto output = open_output(device, speed);
  if (!output) return fail(std::move(output.error()));
  const RenderTarget target{
      quorvel_core::Format{output->render_rate, std::min<uint16_t>(output->device_channels, 2), 24},
      output->device_rate};

  // Two seconds of device frames.
  auto ends = sequence::make_ring(static_cast<size_t>(output->device_rate) * 2);
  if (!ends) return fail(std::move(ends.error()));
  std::shared_ptr<sequence::Ring> ring = ends->second.ring;

  // Filled in step by step: if anything fails, dropping it stops the device before the feeder
  // is waited for.
  Playback playback;
  playback.meter = std::make_shared<Meter>();
  playback.sequence = shared;
  auto state = std::make_unique<StreamState>();
  state->meter = playback.meter;
  state->queued = QueuedSource{std::move(ends->second), shared};
  auto stream = build_stream(std::move(*output), std::move(state));
  if (!stream) return fail(std::move(stream.error()));
  playback.stream = std::move(*stream);

  playback.feeder = std::make_unique<Feeder>();
  try {
    playback.feeder->thread =
        std::thread([producer = std::move(ends->first), shared, job = std::move(job),
                     target]() mutable { feed(std::move(producer), shared, job, target); });
  } catch (const std::system_error& error) {
    return fail(error.what());
  }

  wait_for_first_frames(*ring, std::max<size_t>(target.device_rate / 2, 1));
  ring.reset();
  if (auto started = start_stream(*playback.stream); !started)
    return fail(std::move(started.error()));
  return playback;
}

Result<Playback> Playback::track(const timeline::Timeline& timeline, std::string_view device,
                                 uint64_t start, uint64_t end, float speed) {
  if (timeline.source) {
    if (const auto* memory = std::get_if<timeline::Source::Memory>(&timeline.source->kind))
      return range(memory->clip, device, start, end, speed);
  }
  if (start >= end || end > timeline.frames) return fail(kOutsideRecording);
  if (!speed_allowed(speed)) return fail("Choose a playback speed");

  const auto first =
      static_cast<uint32_t>(std::min<uint64_t>(start, std::numeric_limits<uint32_t>::max()));
  auto shared = std::make_shared<Sequence>(sequence::Now{0, first}, true);
  FeedJob job = [timeline, start, end](Producer& producer, const RenderTarget& target) -> Status {
    auto fed = sequence::sequence_feed(producer, target.format, timeline, 0, start, end);
    if (!fed) return fail(std::move(fed.error()));
    return {};
  };
  return queued(device, speed, std::move(shared), std::move(job));
}

Result<Playback> Playback::sequence_of(const quorvel_core::Store& store,
                                       const std::vector<std::string>& lines,
                                       std::string_view device, float speed, uint64_t gap_ms) {
  if (lines.empty()) return fail("Choose recordings to play");
  if (!speed_allowed(speed) || gap_ms > kMaxGapMs) return fail("Choose a playback speed and gap");

  sequence::Queue queue;
  queue.root = store.root;
  for (const auto& id : lines) {
    const auto& all = store.project.lines;
    const auto line = std::find_if(all.begin(), all.end(),
                                   [&](const quorvel_core::Line& l) { return l.id == id; });
    const quorvel_core::Take* take = line == all.end() ? nullptr : line->active();
    if (!take) return fail("Record " + id + " first");
    sequence::Item item;
    item.line_id = id;
    item.take.file = take->file;
    item.take.format = take->format;
    item.take.edits = take->edits;
    queue.items.push_back(std::move(item));
  }

  auto shared = std::make_shared<Sequence>(sequence::Now{0, 0}, false);
  FeedJob job = [queue = std::move(queue), gap_ms](Producer& producer,
                                                   const RenderTarget& target) mutable -> Status {
    // Pushed straight to the device, so the gap lasts the same time at any speed.
    queue.gap = gap_ms * target.device_rate / 1000;
    return queue.render(producer, target.format);
  };
  return queued(device, speed, std::move(shared), std::move(job));
}

}  // namespace quorvel_audio::device
