// The output stream over libsoundio, shared by range and queued playback.

#include "output.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "quorvel/audio/device.hpp"

namespace quorvel_audio::device {

using quorvel_core::fail;

namespace {

// libsoundio's PulseAudio backend would otherwise ask for a buffer of about two seconds, so that
// the meter and the playhead would run that far ahead of what is heard. A tenth of a second is
// the sound server's own default (four fragments of 25 ms).
constexpr double kBufferSeconds = 0.1;

Error library_error(int code) {
  return Error::message(soundio_strerror(code));
}

void on_write(SoundIoOutStream* out, int /*frame_count_min*/, int frame_count_max) {
  auto* state = static_cast<StreamState*>(out->userdata);
  int left = frame_count_max;
  while (left > 0) {
    int count = left;
    SoundIoChannelArea* areas = nullptr;
    if (soundio_outstream_begin_write(out, &areas, &count) != SoundIoErrorNone) {
      state->meter->failed.store(true, std::memory_order_release);
      return;
    }
    if (count <= 0 || !areas) break;
    const Buffer buffer{areas, out->layout.channel_count, count};
    if (state->range) {
      range_render_callback(*state->range, *state->meter, buffer);
    } else if (state->queued) {
      queued_render_callback(*state->queued, *state->meter, buffer);
    }
    const int ended = soundio_outstream_end_write(out);
    // An underflow only means the device ran dry for a moment; it keeps playing.
    if (ended != SoundIoErrorNone && ended != SoundIoErrorUnderflow) {
      state->meter->failed.store(true, std::memory_order_release);
      return;
    }
    left -= count;
  }
}

// Also how the sound library reports a device that went away. Pausing the stream from here is
// not safe with every backend (PulseAudio calls this with its loop locked), so the callbacks
// play silence from now on instead.
void on_error(SoundIoOutStream* out, int /*error*/) {
  static_cast<StreamState*>(out->userdata)->meter->failed.store(true, std::memory_order_release);
}

void on_underflow(SoundIoOutStream* /*out*/) {}

}  // namespace

uint32_t render_rate(uint32_t device_rate, float speed) {
  const double rate = std::round(static_cast<double>(device_rate) / static_cast<double>(speed));
  if (!(rate >= 0.0)) return 0;  // NaN
  if (rate >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
    return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(rate);
}

Stream::~Stream() {
  if (out) soundio_outstream_destroy(out);
}

Feeder::~Feeder() {
  if (thread.joinable()) thread.join();
}

Result<Output> open_output(std::string_view device, float speed) {
  auto handle = find_device(device, false);
  if (!handle) return fail(std::move(handle.error()));
  // A server the sound library cannot open streams on lists its devices without a handle.
  if (!handle->device) return fail(std::string(kDeviceUnavailableMessage));
  SoundIoDevice& found = *handle->device;
  if (found.probe_error != SoundIoErrorNone) return fail(library_error(found.probe_error));
  if (!soundio_device_supports_format(&found, SoundIoFormatFloat32NE))
    return fail("Choose a floating-point output device");

  Output output;
  if (found.current_layout.channel_count > 0) {
    output.layout = found.current_layout;
  } else if (found.layout_count > 0) {
    output.layout = found.layouts[0];
  } else {
    return fail(library_error(SoundIoErrorIncompatibleDevice));
  }
  int rate = found.sample_rate_current;
  if (rate <= 0) rate = soundio_device_nearest_sample_rate(&found, 48000);
  if (rate <= 0) return fail(library_error(SoundIoErrorIncompatibleDevice));
  output.device_rate = static_cast<uint32_t>(rate);
  output.device_channels = static_cast<uint16_t>(output.layout.channel_count);
  output.render_rate = render_rate(output.device_rate, speed);
  if (output.render_rate == 0) return fail("Invalid playback speed");
  output.handle = std::move(*handle);
  return output;
}

Result<std::unique_ptr<Stream>> build_stream(Output output, std::unique_ptr<StreamState> state) {
  auto stream = std::make_unique<Stream>();
  stream->handle = std::move(output.handle);
  stream->state = std::move(state);
  SoundIoOutStream* out = soundio_outstream_create(stream->handle.device.get());
  if (!out) return fail(library_error(SoundIoErrorNoMem));
  stream->out = out;
  out->format = SoundIoFormatFloat32NE;
  out->sample_rate = static_cast<int>(output.device_rate);
  out->layout = output.layout;
  const SoundIoDevice& device = *stream->handle.device;
  double latency = kBufferSeconds;
  if (device.software_latency_min > latency) latency = device.software_latency_min;
  if (device.software_latency_max > 0.0 && latency > device.software_latency_max)
    latency = device.software_latency_max;
  out->software_latency = latency;
  out->name = "Quorvel playback";
  out->userdata = stream->state.get();
  out->write_callback = on_write;
  out->error_callback = on_error;
  out->underflow_callback = on_underflow;
  if (const int opened = soundio_outstream_open(out); opened != SoundIoErrorNone)
    return fail(library_error(opened));
  if (out->layout_error != SoundIoErrorNone) return fail(library_error(out->layout_error));
  return stream;
}

Status start_stream(Stream& stream) {
  if (const int started = soundio_outstream_start(stream.out); started != SoundIoErrorNone)
    return fail(library_error(started));
  return {};
}

}  // namespace quorvel_audio::device
