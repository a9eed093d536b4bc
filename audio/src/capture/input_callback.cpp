// The device callback's work on one buffer. It runs on the sound system's real-time thread: no
// allocation, no lock, no system call apart from the ring push, nothing that can throw.

#include <cmath>

#include "quorvel/audio/capture.hpp"

namespace quorvel_audio::device {

namespace {

// Frames routed at a time before they are pushed into the ring together.
constexpr size_t kChunkFrames = 256;

inline float sample_at(const ChannelArea& area, size_t frame) {
  float value;
  // Copied bytewise, so the address need not be aligned for a float. The step is in bytes: with
  // two interleaved float channels it is 8, and frame 3 starts at byte 24.
  __builtin_memcpy(&value, area.ptr + static_cast<ptrdiff_t>(frame) * area.step, sizeof value);
  return value;
}

}  // namespace

bool input_begin(InputState& state, Instant captured, uint64_t frames) {
  Meter& meter = *state.meter;
  if (meter.halted.load(std::memory_order_acquire)) {
    // Forgetting the last instant keeps the halted time off the clock: the first buffer afterwards
    // advances it by its own length.
    state.previous.reset();
    return false;
  }
  meter.set_first_instant(captured);
  // A rate of 0 never reaches a stream; the guard keeps the division safe regardless.
  const uint64_t length_ns = state.rate ? frames * 1000000000ull / state.rate : 0;
  uint64_t step = length_ns;
  // The measured distance between buffers wins over the nominal length, so a gap still moves the
  // clock. At 48000 Hz, 480 frames last 10,000,000 ns, but if they were captured 25 ms after the
  // previous buffer the step is 25,000,000.
  if (state.previous && *state.previous < captured) {
    step = static_cast<uint64_t>(captured.total_ns() - state.previous->total_ns());
  }
  state.previous = captured;
  state.clock_ns += step;
  meter.clock_ns.store(state.clock_ns, std::memory_order_relaxed);
  return true;
}

// May run several times for one buffer, adding to the same levels. Null areas are pushed as zeros,
// so a hole keeps its length in the recording.
void input_frames(InputState& state, BufferLevels& levels, const ChannelArea* areas,
                  size_t frames) {
  const uint16_t channels = state.device_channels;
  const bool stereo = state.routed == 2;
  const bool mean = !stereo && state.route[0] == 0;
  // Routes are one-based: mono route 3 reads areas[2], and stereo {2, 1} swaps the first two
  // channels.
  const size_t left = state.route[0] > 0 ? state.route[0] - 1 : 0;
  const size_t right = stereo ? state.route[1] - 1 : 0;
  const float divisor = channels ? static_cast<float>(channels) : 1.0f;

  Frame chunk[kChunkFrames];
  size_t done = 0;
  while (done < frames) {
    const size_t count = frames - done < kChunkFrames ? frames - done : kChunkFrames;
    for (size_t i = 0; i < count; ++i) {
      const size_t frame = done + i;
      Frame routed{0.0f, 0.0f};
      if (areas) {
        if (mean) {
          // Negative zero is the exact identity of addition, so channels that are all -0.0 keep
          // their sign.
          float sum = -0.0f;
          for (uint16_t c = 0; c < channels; ++c) sum += sample_at(areas[c], frame);
          routed[0] = sum / divisor;
        } else {
          routed[0] = sample_at(areas[left], frame);
          if (stereo) routed[1] = sample_at(areas[right], frame);
        }
      }
      for (uint16_t c = 0; c < state.routed; ++c) {
        const float magnitude = std::fabs(routed[c]);
        if (magnitude > levels.peaks[c]) levels.peaks[c] = magnitude;  // false for NaN
        levels.squares += static_cast<double>(routed[c]) * routed[c];
      }
      chunk[i] = routed;
    }
    levels.frames += count;
    levels.pushed += state.ring.push(chunk, count);
    done += count;
  }
}

void input_end(InputState& state, const BufferLevels& levels) {
  Meter& meter = *state.meter;
  float largest = 0.0f;
  for (uint16_t c = 0; c < state.routed; ++c) {
    Meter::raise(meter.peaks[c], levels.peaks[c]);
    if (levels.peaks[c] > largest) largest = levels.peaks[c];
  }
  Meter::raise(meter.peak, largest);
  // The ring may take fewer frames than offered. With 480 offered and 400 pushed, dropped grows by
  // 80 and frames by 400, so frames counts only what the writer can receive.
  if (levels.frames > levels.pushed) {
    meter.dropped.fetch_add(levels.frames - levels.pushed, std::memory_order_relaxed);
  }
  meter.frames.fetch_add(levels.pushed, std::memory_order_release);
  // The squares cover each routed channel, so the mean divides by frames times channels; an empty
  // buffer divides by 1 and gives 0.
  const double count = static_cast<double>(levels.frames) * state.routed;
  meter.rms.store(static_cast<float>(std::sqrt(levels.squares / (count > 0 ? count : 1.0))),
                  std::memory_order_relaxed);
  if (largest >= 0.99999f) meter.clipped.store(true, std::memory_order_relaxed);
}

void capture_input_callback(InputState& state, const ChannelArea* areas, size_t frames,
                            Instant captured) {
  if (!input_begin(state, captured, frames)) return;
  BufferLevels levels;
  input_frames(state, levels, areas, frames);
  input_end(state, levels);
}

}  // namespace quorvel_audio::device
