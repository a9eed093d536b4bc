// The recording writer: the ring's only consumer, writing frames into the current segment file and
// handing a file over exactly at the frame a `Switch` names.

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <utility>

#include "quorvel/audio/capture.hpp"

namespace quorvel_audio::device {

using quorvel_core::fail;

namespace {

// Frames moved per pass, and the pause when the ring is empty.
constexpr uint64_t kPassFrames = 256;
constexpr auto kIdleSleep = std::chrono::milliseconds(2);

// Writes one frame into the file unless it is full; the frame is lost when it is.
Status write_frame(RecordingFile& file, Meter& meter, const Frame& frame) {
  if (file.frames >= file.limit) return {};
  const uint16_t channels = file.format.channels;
  const uint16_t bits = file.format.bit_depth;
  for (uint16_t c = 0; c < channels && c < 2; ++c) {
    if (auto written = write_sample(file.writer, bits, frame[c]); !written) return written;
    const float magnitude = std::fabs(frame[c]);
    if (magnitude > file.peak) file.peak = magnitude;  // false for NaN
  }
  ++file.frames;
  if (file.frames >= file.limit) {
    meter.halted.store(true, std::memory_order_release);
    meter.finalizing.store(true, std::memory_order_release);
  }
  const uint64_t cadence = file.format.sample_rate / 2;
  if (cadence > 0 && file.frames % cadence == 0) {
    if (auto flushed = file.writer.flush(); !flushed) return flushed;
  }
  return {};
}

}  // namespace

Result<RecordingFile> recording_writer(RecordingFile file, RingConsumer ring,
                                       std::shared_ptr<Meter> meter,
                                       Channel<Switch>::Receiver switches) {
  uint64_t consumed = 0;
  std::optional<Switch> pending;
  Frame frames[kPassFrames];

  // On an error the pending switch and the current file go (closing their handles releases their
  // locks) and the caller learns of it from the meter and from `close`.
  const auto failed = [&](quorvel_core::Error error) -> Result<RecordingFile> {
    meter->failed.store(true, std::memory_order_release);
    return fail(std::move(error));
  };

  while (true) {
    if (!pending) pending = switches.try_receive();
    if (pending && consumed >= pending->at) {
      RecordingFile old = std::exchange(file, std::move(pending->file));
      meter->finalizing.store(false, std::memory_order_release);
      auto unclaimed = pending->reply.send(std::move(old));
      pending.reset();
      // The caller gave up waiting: the old file is finished here, so it is not lost.
      if (unclaimed) {
        if (auto finished = finish_segment_file(std::move(*unclaimed)); !finished) {
          return failed(std::move(finished.error()));
        }
      }
    }

    uint64_t want = kPassFrames;
    if (pending) want = std::min(want, pending->at - consumed);
    const size_t taken = want > 0 ? ring.pop(frames, static_cast<size_t>(want)) : 0;
    consumed += taken;
    for (size_t i = 0; i < taken; ++i) {
      if (auto written = write_frame(file, *meter, frames[i]); !written) {
        return failed(std::move(written.error()));
      }
    }

    if (ring.empty()) {
      if (meter->done.load(std::memory_order_acquire) && ring.empty()) return file;
      if (!pending) std::this_thread::sleep_for(kIdleSleep);
    }
  }
}

}  // namespace quorvel_audio::device
