/*
 * Chooses a device configuration that fits the requested rate and channels, and runs the capture
 * stream through libsoundio, while PulseAudio devices are handed to a separate stream class.
 * Opening prepares the callback state and the stream; starting sets the device going and then
 * launches a watcher thread that polls for device changes. Audio arrives in the read callback,
 * which passes each piece to the shared input functions. Stream errors, a vanished device and a
 * lost backend all end up as the meter's failed flag. Teardown stops the watcher before the
 * stream, because the watcher's callbacks use the stream.
 */
#include "input_stream.hpp"

#include <soundio/soundio.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "quorvel/audio/device.hpp"

namespace quorvel_audio::device {

using quorvel_core::fail;

namespace {

Error library_error(int code) {
  return Error::message(soundio_strerror(code));
}

// A stream's ranges, listed as the device list lists them: PulseAudio converts to any layout, so
// its backend offers every standard layout and the device's own one is what counts there.
struct Offer {
  ConfigRange range;
  // Points into the device, so it is valid only while the device handle is held.
  const SoundIoChannelLayout* layout = nullptr;
};

std::vector<Offer> offers_of(const SoundIoDevice& device) {
  std::vector<const SoundIoChannelLayout*> layouts;
  const bool every_layout_listed =
      device.soundio && device.soundio->current_backend == SoundIoBackendPulseAudio;
  // When PulseAudio reports no current layout, the full list is used after all.
  if (every_layout_listed && device.current_layout.channel_count > 0) {
    layouts.push_back(&device.current_layout);
  } else {
    for (int i = 0; i < device.layout_count; ++i) layouts.push_back(&device.layouts[i]);
  }
  std::vector<Offer> offers;
  for (const auto* layout : layouts)
    for (int i = 0; i < device.sample_rate_count; ++i)
      offers.push_back(
          {{layout->channel_count, device.sample_rates[i].min, device.sample_rates[i].max},
           layout});
  return offers;
}

// The capture time of the newest sample in a buffer: now, less what the stream has not handed
// over yet.
Instant capture_time(SoundIoInStream* stream) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  double latency = 0.0;
  // The negated comparison also catches NaN, which then counts as no latency.
  if (soundio_instream_get_latency(stream, &latency) != SoundIoErrorNone || !(latency > 0.0)) {
    latency = 0.0;
  }
  if (latency > 10.0) latency = 10.0;  // a nonsense latency must not move the clock by hours
  const auto latency_ns = static_cast<int64_t>(latency * 1e9);
  return Instant::from_ns(int64_t{now.tv_sec} * 1000000000 + now.tv_nsec - latency_ns);
}

}  // namespace

std::optional<ConfigRange> pick_input_range(const std::vector<ConfigRange>& ranges, bool has_float,
                                            uint32_t rate, uint32_t channels) {
  if (!has_float) return std::nullopt;
  // Channel 0 asks for the mean of all channels, which still needs a device with at least one.
  const uint32_t needed = channels > 0 ? channels : 1;
  for (const auto& range : ranges) {
    // Negative values are dropped before the unsigned casts, where -1 would turn into 4294967295
    // and pass as a large number.
    if (range.min_rate < 0 || range.channels < 0) continue;
    if (static_cast<uint32_t>(range.min_rate) <= rate &&
        rate <= static_cast<uint32_t>(range.max_rate) &&
        static_cast<uint32_t>(range.channels) >= needed) {
      return range;
    }
  }
  return std::nullopt;
}

Result<std::unique_ptr<InputStream>> InputStream::open(Handle device, Format format,
                                                       std::array<uint32_t, 2> route,
                                                       std::shared_ptr<Meter> meter,
                                                       RingProducer ring) {
  SoundIoDevice* raw = device.device.get();
  // A server the sound library cannot open streams on lists its devices without a handle.
  if (!raw) return fail(std::string(kDeviceUnavailableMessage));
  if (raw->probe_error != SoundIoErrorNone) return fail(library_error(raw->probe_error));
  const auto offers = offers_of(*raw);
  std::vector<ConfigRange> ranges;
  for (const auto& offer : offers) ranges.push_back(offer.range);
  // The highest routed channel number is also the number of channels the device must have: stereo
  // {3, 1} needs 3, mono {2, 0} needs 2.
  const uint32_t wanted = format.channels == 2 ? std::max(route[0], route[1]) : route[0];
  const auto picked =
      pick_input_range(ranges, soundio_device_supports_format(raw, SoundIoFormatFloat32NE),
                       format.sample_rate, wanted);
  if (!picked) return fail(kInputFormatMessage);
  const SoundIoChannelLayout* layout = nullptr;
  // The picked range came from this same list, so a match exists and the layout is not null below.
  for (const auto& offer : offers)
    if (offer.range.channels == picked->channels) {
      layout = offer.layout;
      break;
    }
  // on_read() keeps its areas in an array of SOUNDIO_MAX_CHANNELS entries, which a larger layout
  // would overrun.
  if (layout->channel_count > SOUNDIO_MAX_CHANNELS) return fail(kInputFormatMessage);

  InputState state;
  state.meter = std::move(meter);
  state.ring = std::move(ring);
  state.rate = format.sample_rate;
  state.device_channels = static_cast<uint16_t>(layout->channel_count);
  state.routed = format.channels == 2 ? 2 : 1;
  state.route = route;
  if (raw->soundio && raw->soundio->current_backend == SoundIoBackendPulseAudio && raw->id) {
    return open_pulse_input(raw->id, std::move(state));
  }
  return SoundioInputStream::open(std::move(device), *layout, std::move(state));
}

Result<std::unique_ptr<InputStream>> SoundioInputStream::open(Handle device,
                                                              const SoundIoChannelLayout& layout,
                                                              InputState state) {
  std::unique_ptr<SoundioInputStream> self(new SoundioInputStream());
  SoundIoDevice* raw = device.device.get();
  // The handle is kept in the object so that the device, and the layout that refers into it,
  // outlive the stream. From here each early return cleans up through the destructor.
  self->device_ = std::move(device);
  self->state_ = std::move(state);

  self->stream_ = soundio_instream_create(raw);
  if (!self->stream_) return fail(library_error(SoundIoErrorNoMem));
  SoundIoInStream* stream = self->stream_;
  stream->format = SoundIoFormatFloat32NE;
  stream->sample_rate = static_cast<int>(self->state_.rate);
  stream->layout = layout;
  stream->name = "Quorvel recording";
  // Small pieces keep the meter live and the writer well ahead of the device.
  stream->software_latency = 0.02;
  // The object lives on the heap, so this address stays valid when the unique_ptr that owns it is
  // moved.
  stream->userdata = self.get();
  stream->read_callback = on_read;
  stream->error_callback = on_error;
  if (const int opened = soundio_instream_open(stream); opened != SoundIoErrorNone) {
    return fail(library_error(opened));
  }
  // libsoundio can open a stream and still report that the channel layout was not accepted. That
  // counts as a failure here, since routes depend on the channel positions.
  if (stream->layout_error != SoundIoErrorNone) return fail(library_error(stream->layout_error));
  return std::unique_ptr<InputStream>(std::move(self));
}

Status SoundioInputStream::start() {
  if (const int started = soundio_instream_start(stream_); started != SoundIoErrorNone) {
    return fail(library_error(started));
  }
  // The connection is this stream's own, so its notices can come here.
  SoundIo* system = device_.system.get();
  device_id_ = device_.device->id ? device_.device->id : "";
  // Set before the watcher starts, because flushing events runs the callbacks, and these read
  // userdata.
  system->userdata = this;
  system->on_devices_change = on_devices_change;
  system->on_backend_disconnect = on_backend_disconnect;
  watcher_ = std::thread([this, system] {
    std::unique_lock lock(watch_mutex_);
    while (!stop_watching_) {
      // Events are flushed without the lock, so the destructor can set the stop flag while a
      // callback is running. The wait below paces the polling at about 20 ms and ends at once on a
      // stop.
      lock.unlock();
      soundio_flush_events(system);
      lock.lock();
      watch_wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_watching_; });
    }
  });
  return {};
}

SoundioInputStream::~SoundioInputStream() {
  if (watcher_.joinable()) {
    {
      std::lock_guard lock(watch_mutex_);
      // Changed under the mutex, so the wake-up cannot fall between the watcher's check of the
      // flag and its sleep.
      stop_watching_ = true;
    }
    watch_wake_.notify_all();
    watcher_.join();
  }
  // The device stops calling before the state it calls with goes.
  if (stream_) soundio_instream_destroy(stream_);
}

void SoundioInputStream::lost() {
  soundio_instream_pause(stream_, true);
  state_.meter->failed.store(true, std::memory_order_release);
}

void SoundioInputStream::on_devices_change(SoundIo* system) {
  auto* self = static_cast<SoundioInputStream*>(system->userdata);
  const int count = soundio_input_device_count(system);
  for (int i = 0; i < count; ++i) {
    SoundIoDevice* device = soundio_get_input_device(system, i);
    if (!device) continue;
    // Compared before the unref, which may free the device and its id. Each device fetched from
    // the list carries a reference that has to be given back, match or not.
    const bool same = !device->is_raw && device->id && self->device_id_ == device->id;
    soundio_device_unref(device);
    if (same) return;
  }
  // No listed device has the id seen at the start, so the input is treated as gone; an empty list
  // ends here too.
  self->lost();
}

void SoundioInputStream::on_backend_disconnect(SoundIo* system, int /*error*/) {
  static_cast<SoundioInputStream*>(system->userdata)->lost();
}

void SoundioInputStream::on_read(SoundIoInStream* stream, int /*frame_count_min*/,
                                 int frame_count_max) {
  auto* self = static_cast<SoundioInputStream*>(stream->userdata);
  InputState& state = self->state_;
  // While the meter is halted keep is false, but the loop below still reads and discards the audio
  // so that the device's buffer drains.
  const bool keep = frame_count_max > 0 && input_begin(state, capture_time(stream),
                                                       static_cast<uint64_t>(frame_count_max));
  BufferLevels levels;
  ChannelArea areas[SOUNDIO_MAX_CHANNELS];
  int left = frame_count_max;
  while (left > 0) {
    // Goes in as the frames wanted and comes back as the frames given, which may be fewer; the
    // loop then asks for the rest.
    int count = left;
    SoundIoChannelArea* given = nullptr;
    if (soundio_instream_begin_read(stream, &given, &count) != SoundIoErrorNone) {
      self->state_.meter->failed.store(true, std::memory_order_release);
      break;
    }
    if (count <= 0) break;
    if (keep) {
      if (given) {
        for (uint16_t c = 0; c < state.device_channels; ++c)
          areas[c] = {given[c].ptr, given[c].step};
      }
      input_frames(state, levels, given ? areas : nullptr, static_cast<size_t>(count));
    }
    if (soundio_instream_end_read(stream) != SoundIoErrorNone) {
      self->state_.meter->failed.store(true, std::memory_order_release);
      break;
    }
    left -= count;
  }
  // Runs after an early break as well, so frames already pushed into the ring are still counted in
  // the meter.
  if (keep) input_end(state, levels);
}

// Replaces libsoundio's default error callback, which would abort the program.
void SoundioInputStream::on_error(SoundIoInStream* stream, int /*error*/) {
  static_cast<SoundioInputStream*>(stream->userdata)
      ->state_.meter->failed.store(true, std::memory_order_release);
}

}  // namespace quorvel_audio::device
