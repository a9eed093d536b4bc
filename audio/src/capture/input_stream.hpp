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
struct SoundIoChannelLayout;

namespace quorvel_audio::device {

// The first range, in the device's order, that offers 32-bit float samples, covers `rate` and has
// at least `channels` channels; none when there is no such range.
std::optional<ConfigRange> pick_input_range(const std::vector<ConfigRange>& ranges, bool has_float,
                                            uint32_t rate, uint32_t channels);

// An open input stream of 32-bit floats on a found device, feeding `capture_input_callback`. A
// stream error or a vanished device sets `Meter::failed` and ends the input, since the sound server
// would otherwise go on recording from another one. Destroying it stops the device calling before
// the callback's state goes.
class InputStream {
 public:
  // Picks the configuration and builds the stream, not started yet.
  static Result<std::unique_ptr<InputStream>> open(Handle device, Format format,
                                                   std::array<uint32_t, 2> route,
                                                   std::shared_ptr<Meter> meter, RingProducer ring);
  virtual Status start() = 0;
  virtual ~InputStream() = default;

  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

 protected:
  InputStream() = default;
};

// A stream straight on the PulseAudio server, for the source named `source`, whose `channels`
// channels arrive as they are. The sound library's own PulseAudio stream asks the source for no
// latency, so a source left at its longest hands over seconds at once and the end of a recording
// is still inside the server when it stops.
Result<std::unique_ptr<InputStream>> open_pulse_input(const std::string& source, InputState state);

// Through the sound library, for the backends other than PulseAudio.
class SoundioInputStream final : public InputStream {
 public:
  static Result<std::unique_ptr<InputStream>> open(Handle device,
                                                   const SoundIoChannelLayout& layout,
                                                   InputState state);
  Status start() override;
  ~SoundioInputStream() override;

 private:
  SoundioInputStream() = default;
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
