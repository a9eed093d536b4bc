#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/audio/capture.hpp"
#include "quorvel/audio/device.hpp"

struct SoundIo;
struct SoundIoInStream;

namespace quorvel_audio::device {

// The first range, in the device's order, that offers 32-bit float samples, covers `rate` and has
// at least `channels` channels; none when there is no such range.
std::optional<ConfigRange> pick_input_range(const std::vector<ConfigRange>& ranges, bool has_float,
                                            uint32_t rate, uint32_t channels);

// An open input stream of 32-bit floats on a found device, feeding `capture_input_callback`. The
// stream's error callback and a vanished device set `Meter::failed`; a vanished device's stream is
// also paused, since the sound server would otherwise go on recording from another input.
// Destroying it stops the device calling before the callback's state goes.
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
  static void on_devices_change(SoundIo* system);
  static void on_backend_disconnect(SoundIo* system, int error);
  void lost();

  Handle device_;
  std::string device_id_;
  SoundIoInStream* stream_ = nullptr;
  InputState state_;
  // Looks for the sound system's device notices until the stream goes.
  std::thread watcher_;
  std::mutex watch_mutex_;
  std::condition_variable watch_wake_;
  bool stop_watching_ = false;
};

}  // namespace quorvel_audio::device
