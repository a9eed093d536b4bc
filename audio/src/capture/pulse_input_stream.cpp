// Recording straight from the PulseAudio server (PipeWire's pulse server too). The stream asks the
// source for the latency it wants, so a source hands its audio over in small pieces however long
// it may wait, and a stopped recording waits for the audio captured up to the stop.

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <soundio/soundio.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "input_stream.hpp"

namespace quorvel_audio::device {

using quorvel_core::fail;

namespace {

// The piece the server hands over at a time.
constexpr pa_usec_t kFragmentUsec = 20000;
// How long a stop waits at most for the audio captured before it.
constexpr auto kStopWait = std::chrono::milliseconds(250);

int64_t monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

class PulseInputStream final : public InputStream {
 public:
  static Result<std::unique_ptr<InputStream>> open(const std::string& source, InputState state);
  Status start() override;
  ~PulseInputStream() override;

 private:
  PulseInputStream() = default;
  Error server_error() const;
  // Runs the loop until `ready` holds or the connection or stream went bad; false then.
  template <typename Ready>
  bool wait_for(Ready ready);
  void read_available();

  static void on_context_state(pa_context* context, void* self);
  static void on_stream_state(pa_stream* stream, void* self);
  static void on_read(pa_stream* stream, size_t bytes, void* self);
  static void on_success(pa_stream* stream, int success, void* self);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  InputState state_;
  size_t frame_bytes_ = 0;
  bool started_ = false;
  std::optional<bool> uncorked_;  // whether the server started the stream, once it answered
  // Set before the stream goes, so that its end is not taken for a lost device.
  std::atomic<bool> closing_{false};
  // Capture time of the newest sample handed over.
  std::atomic<int64_t> newest_ns_{INT64_MIN};
};

Error PulseInputStream::server_error() const {
  const int code = context_ ? pa_context_errno(context_) : PA_ERR_CONNECTIONREFUSED;
  return Error::message(pa_strerror(code));
}

template <typename Ready>
bool PulseInputStream::wait_for(Ready ready) {
  while (!ready()) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
    if (stream_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) return false;
    pa_threaded_mainloop_wait(loop_);
  }
  return true;
}

Result<std::unique_ptr<InputStream>> PulseInputStream::open(const std::string& source,
                                                            InputState state) {
  std::unique_ptr<PulseInputStream> self(new PulseInputStream());
  self->state_ = std::move(state);
  self->loop_ = pa_threaded_mainloop_new();
  if (!self->loop_) return fail(std::string(kDeviceUnavailableMessage));
  self->context_ = pa_context_new(pa_threaded_mainloop_get_api(self->loop_), "Quorvel");
  if (!self->context_) return fail(std::string(kDeviceUnavailableMessage));
  pa_context_set_state_callback(self->context_, on_context_state, self.get());
  if (pa_context_connect(self->context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
    return fail(self->server_error());
  }
  if (pa_threaded_mainloop_start(self->loop_) < 0) {
    return fail(std::string(kDeviceUnavailableMessage));
  }

  pa_threaded_mainloop_lock(self->loop_);
  struct Unlock {
    pa_threaded_mainloop* loop;
    ~Unlock() { pa_threaded_mainloop_unlock(loop); }
  } unlock{self->loop_};
  if (!self->wait_for([&] { return pa_context_get_state(self->context_) == PA_CONTEXT_READY; })) {
    return fail(self->server_error());
  }

  pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, self->state_.rate, 0};
  spec.channels =
      static_cast<uint8_t>(std::min<uint16_t>(self->state_.device_channels, PA_CHANNELS_MAX));
  if (!pa_sample_spec_valid(&spec)) return fail(kInputFormatMessage);
  pa_channel_map map;
  pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
  self->stream_ = pa_stream_new(self->context_, "Quorvel recording", &spec, &map);
  if (!self->stream_) return fail(self->server_error());
  pa_stream_set_state_callback(self->stream_, on_stream_state, self.get());
  pa_stream_set_read_callback(self->stream_, on_read, self.get());

  pa_buffer_attr attributes;
  attributes.maxlength = static_cast<uint32_t>(-1);
  attributes.tlength = static_cast<uint32_t>(-1);
  attributes.prebuf = static_cast<uint32_t>(-1);
  attributes.minreq = static_cast<uint32_t>(-1);
  attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec));
  // The source's own channels as they are, so that channel numbers mean the device's; a source
  // that goes away ends the stream rather than moving it to another microphone.
  const auto flags = static_cast<pa_stream_flags_t>(
      PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING |
      PA_STREAM_DONT_MOVE | PA_STREAM_FIX_CHANNELS | PA_STREAM_START_CORKED);
  if (pa_stream_connect_record(self->stream_, source.c_str(), &attributes, flags) < 0) {
    return fail(self->server_error());
  }
  if (!self->wait_for([&] { return pa_stream_get_state(self->stream_) == PA_STREAM_READY; })) {
    return fail(self->server_error());
  }
  const pa_sample_spec* got = pa_stream_get_sample_spec(self->stream_);
  const uint32_t needed = std::max(self->state_.route[0], self->state_.route[1]);
  if (!got || got->format != PA_SAMPLE_FLOAT32NE || got->channels == 0 ||
      got->channels > SOUNDIO_MAX_CHANNELS || got->channels < needed) {
    return fail(kInputFormatMessage);
  }
  self->state_.device_channels = got->channels;
  self->frame_bytes_ = pa_frame_size(got);
  return std::unique_ptr<InputStream>(std::move(self));
}

Status PulseInputStream::start() {
  pa_threaded_mainloop_lock(loop_);
  pa_operation* uncork = pa_stream_cork(stream_, 0, on_success, this);
  const bool ok = uncork && wait_for([&] { return uncorked_.has_value(); }) && *uncorked_;
  if (uncork) pa_operation_unref(uncork);
  if (ok) started_ = true;
  const Error error = server_error();
  pa_threaded_mainloop_unlock(loop_);
  if (!ok) return fail(error);
  return {};
}

PulseInputStream::~PulseInputStream() {
  const Meter& meter = *state_.meter;
  if (started_ && !meter.halted.load(std::memory_order_acquire)) {
    // What was said before the stop is still on its way from the server.
    const int64_t stop = monotonic_ns();
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    while (newest_ns_.load(std::memory_order_acquire) < stop &&
           !meter.failed.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  closing_.store(true, std::memory_order_release);
  // Once the loop has stopped nothing calls back, and the objects can go from this thread.
  if (loop_) pa_threaded_mainloop_stop(loop_);
  if (stream_) {
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (loop_) pa_threaded_mainloop_free(loop_);
}

void PulseInputStream::read_available() {
  while (pa_stream_readable_size(stream_) > 0) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(stream_, &data, &bytes) < 0) {
      state_.meter->failed.store(true, std::memory_order_release);
      return;
    }
    if (bytes == 0) return;  // nothing buffered after all
    const size_t frames = frame_bytes_ ? bytes / frame_bytes_ : 0;

    // The capture time of the newest sample: now, less what the server still holds.
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &latency, &negative) < 0 || negative) latency = 0;
    if (latency > 10 * PA_USEC_PER_SEC) latency = 10 * PA_USEC_PER_SEC;
    const int64_t captured = monotonic_ns() - static_cast<int64_t>(latency) * 1000;

    if (frames > 0 && input_begin(state_, Instant::from_ns(captured), frames)) {
      BufferLevels levels;
      // A hole in the stream is silence.
      ChannelArea areas[SOUNDIO_MAX_CHANNELS];
      const auto* first = static_cast<const char*>(data);
      for (uint16_t c = 0; c < state_.device_channels; ++c)
        areas[c] = {first + c * sizeof(float), static_cast<int>(frame_bytes_)};
      input_frames(state_, levels, data ? areas : nullptr, frames);
      input_end(state_, levels);
    }
    newest_ns_.store(captured, std::memory_order_release);
    pa_stream_drop(stream_);
  }
}

void PulseInputStream::on_context_state(pa_context* context, void* userdata) {
  auto* self = static_cast<PulseInputStream*>(userdata);
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) &&
      !self->closing_.load(std::memory_order_acquire)) {
    self->state_.meter->failed.store(true, std::memory_order_release);
  }
  pa_threaded_mainloop_signal(self->loop_, 0);
}

void PulseInputStream::on_stream_state(pa_stream* stream, void* userdata) {
  auto* self = static_cast<PulseInputStream*>(userdata);
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) &&
      !self->closing_.load(std::memory_order_acquire)) {
    self->state_.meter->failed.store(true, std::memory_order_release);
  }
  pa_threaded_mainloop_signal(self->loop_, 0);
}

void PulseInputStream::on_read(pa_stream* /*stream*/, size_t /*bytes*/, void* userdata) {
  static_cast<PulseInputStream*>(userdata)->read_available();
}

void PulseInputStream::on_success(pa_stream* /*stream*/, int success, void* userdata) {
  auto* self = static_cast<PulseInputStream*>(userdata);
  self->uncorked_ = success != 0;
  pa_threaded_mainloop_signal(self->loop_, 0);
}

}  // namespace

Result<std::unique_ptr<InputStream>> open_pulse_input(const std::string& source, InputState state) {
  return PulseInputStream::open(source, std::move(state));
}

}  // namespace quorvel_audio::device
