#pragma once

#include <soundio/soundio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "quorvel/audio/device.hpp"
#include "quorvel/audio/playback.hpp"
#include "render.hpp"

namespace quorvel_audio::device {

// An output device opened for playback, before any stream exists: its default configuration and
// the rate audio is rendered at for the chosen speed.
struct Output {
  Handle handle;
  SoundIoChannelLayout layout{};
  uint32_t device_rate = 0;
  uint16_t device_channels = 0;
  uint32_t render_rate = 0;
};

// What the device callbacks read: exactly one of the two sources.
struct StreamState {
  std::shared_ptr<Meter> meter;
  std::optional<RangeSource> range;
  std::optional<QueuedSource> queued;
};

struct Stream {
  Handle handle;
  std::unique_ptr<StreamState> state;
  SoundIoOutStream* out = nullptr;

  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  // Stops the device first, so the callbacks are done with the state before it goes.
  ~Stream();
};

struct Feeder {
  std::thread thread;

  Feeder() = default;
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;
  ~Feeder();
};

// Finds the device and reads its default output configuration.
Result<Output> open_output(std::string_view device, float speed);

// Builds the output stream over `state` at the device's own rate and channels.
Result<std::unique_ptr<Stream>> build_stream(Output output, std::unique_ptr<StreamState> state);

Status start_stream(Stream& stream);

}  // namespace quorvel_audio::device
