#include "render.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel_audio::device {

namespace {

void put(const Buffer& buffer, int channel, int frame, float sample) {
  const SoundIoChannelArea& area = buffer.areas[channel];
  std::memcpy(area.ptr + static_cast<std::ptrdiff_t>(area.step) * frame, &sample, sizeof sample);
}

void silence(const Buffer& buffer) {
  for (int frame = 0; frame < buffer.frames; ++frame)
    for (int channel = 0; channel < buffer.channels; ++channel) put(buffer, channel, frame, 0.0f);
}

// The level of one buffer, gathered sample by sample and published once.
struct Level {
  double sum = 0.0;
  float largest = 0.0f;

  void add(float sample) {
    if (std::isnan(sample)) return;  // a NaN sample changes neither the peak nor the sum
    const float magnitude = std::fabs(sample);
    if (magnitude > largest) largest = magnitude;
    sum += static_cast<double>(sample) * sample;
  }

  void publish(Meter& meter, uint64_t samples) const {
    Meter::raise(meter.peak, largest);
    const double mean = sum / static_cast<double>(samples > 0 ? samples : 1);
    meter.rms.store(static_cast<float>(std::sqrt(mean)), std::memory_order_relaxed);
    if (is_clipped(largest)) meter.clipped.store(true, std::memory_order_relaxed);
  }
};

bool silent(const Meter& meter) {
  // A failed stream stays silent: the device is gone or the stream can no longer be trusted.
  return meter.halted.load(std::memory_order_relaxed) ||
         meter.failed.load(std::memory_order_relaxed);
}

}  // namespace

void range_render_callback(RangeSource& source, Meter& meter, const Buffer& buffer) {
  silence(buffer);
  if (silent(meter)) return;
  if (buffer.frames <= 0 || buffer.channels <= 0) {
    meter.rms.store(0.0f, std::memory_order_relaxed);
    return;
  }
  Level level;
  if (source.position >= source.end) {
    meter.done.store(true, std::memory_order_release);
  } else {
    const float* samples = source.clip->samples.data();
    const uint64_t played_channels = source.clip->channels;
    uint64_t played = 0;
    for (int frame = 0; frame < buffer.frames; ++frame) {
      const float* from = samples + source.position * played_channels;
      for (int channel = 0; channel < buffer.channels; ++channel) {
        const float sample = from[static_cast<uint64_t>(channel) % played_channels];
        put(buffer, channel, frame, sample);
        level.add(sample);
      }
      ++source.position;
      ++played;
      // A buffer that ends on the last frame leaves `done` to the next callback.
      if (frame + 1 == buffer.frames) break;
      if (source.position >= source.end) {
        meter.done.store(true, std::memory_order_release);
        break;
      }
    }
    meter.frames.fetch_add(played, std::memory_order_relaxed);
  }
  level.publish(meter,
                static_cast<uint64_t>(buffer.frames) * static_cast<uint64_t>(buffer.channels));
}

void queued_render_callback(QueuedSource& source, Meter& meter, const Buffer& buffer) {
  silence(buffer);
  if (silent(meter) || meter.done.load(std::memory_order_relaxed)) return;
  sequence_fill(source, meter, buffer);
}

void sequence_fill(QueuedSource& source, Meter& meter, const Buffer& buffer) {
  Level level;
  sequence::Frame frame;
  sequence::Frame last;
  int taken = 0;
  for (; taken < buffer.frames; ++taken) {
    if (!source.consumer.try_pop(frame)) {
      // The feeder may push its last frames just before it ends: the ring is looked at again
      // after learning that it ended.
      if (taken == 0 && source.consumer.producer_gone() && source.consumer.empty())
        meter.done.store(true, std::memory_order_release);
      break;
    }
    for (int channel = 0; channel < buffer.channels; ++channel) {
      const float sample = channel % 2 == 0 ? frame.left : frame.right;
      put(buffer, channel, taken, sample);
      level.add(sample);
    }
    last = frame;
  }
  if (taken > 0)
    source.sequence->now.store(sequence::pack({last.item, last.position}),
                               std::memory_order_release);
  const int64_t samples = static_cast<int64_t>(buffer.frames) * std::max(buffer.channels, 0);
  level.publish(meter, static_cast<uint64_t>(std::max<int64_t>(samples, 0)));
}

}  // namespace quorvel_audio::device
