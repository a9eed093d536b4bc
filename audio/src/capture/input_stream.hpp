#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "quorvel/audio/capture.hpp"
#include "quorvel/audio/device.hpp"

struct SoundIoInStream;

namespace quorvel_audio::device {

// The first range, in the device's order, that offers 32-bit float samples, covers `rate` and has
// at least `channels` channels; none when there is no such range.
std::optional<ConfigRange> pick_input_range(const std::vector<ConfigRange>& ranges, bool has_float,
                                            uint32_t rate, uint32_t channels);

// An open input stream of 32-bit floats on a found device, feeding `capture_input_callback`. The
// stream's error callback and a vanished device set `Meter::failed`. Destroying it stops the
// device calling before the callback's state goes.
class InputStream {
 public:
  // Picks the configuration and builds the stream, not started yet.
  static Result<std::unique_ptr<InputStream>> open(Handle device, Format format,
                                                   std::array<uint32_t, 2> route,
                                                   std::shared_ptr<Meter> meter, RingProducer ring);
  Status start();
  ~InputStream();

  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

 private:
  InputStream() = default;
  static void on_read(SoundIoInStream* stream, int frame_count_min, int frame_count_max);
  static void on_error(SoundIoInStream* stream, int error);

  Handle device_;
  SoundIoInStream* stream_ = nullptr;
  InputState state_;
};

}  // namespace quorvel_audio::device
