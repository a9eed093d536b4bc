// The device list and search over libsoundio: PulseAudio (or PipeWire's pulse server), JACK or
// ALSA, whichever connects first in the library's own order.

#include <soundio/soundio.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "pulse_defaults.hpp"
#include "quorvel/audio/device.hpp"

namespace quorvel_audio::device {

namespace {

using quorvel_core::fail;

// Where a backend reports losing its server while devices are scanned (the library's default
// handler would end the program).
struct Connection {
  int disconnect_error = SoundIoErrorNone;
};

void note_disconnect(SoundIo* system, int error) {
  static_cast<Connection*>(system->userdata)->disconnect_error = error;
}

void ignore_rtprio_warning() {}

Error library_error(int code) {
  return Error::message(soundio_strerror(code));
}

// Both directions of one device; libsoundio lists each direction as a device of its own, paired
// here by id and name.
struct DevicePair {
  std::string id;
  std::string name;
  std::array<std::shared_ptr<SoundIoDevice>, 2> by_direction;  // [0] input, [1] output
};

struct Scan {
  // A PulseAudio server without any device in a direction, which the sound library cannot list
  // (its backend would crash): the server itself is asked instead, and `system` stays empty.
  bool server_only = false;
  std::shared_ptr<SoundIo> system;
  std::vector<DevicePair> pairs;
  SystemDevices devices;  // parallel to `pairs`
};

// A fresh connection: every call asks the system anew so that devices plugged in or removed
// since the last call show up.
Result<std::shared_ptr<SoundIo>> connect(Scan& scan) {
  auto connection = std::make_shared<Connection>();
  SoundIo* raw = soundio_create();
  if (!raw) return fail(library_error(SoundIoErrorNoMem));
  // The connection record lives as long as the library object that points to it.
  std::shared_ptr<SoundIo> system(raw, [connection](SoundIo* s) { soundio_destroy(s); });
  system->userdata = connection.get();
  system->app_name = "Quorvel";
  system->on_backend_disconnect = note_disconnect;
  system->emit_rtprio_warning = ignore_rtprio_warning;

  // The dummy backend is left out: it would offer silent made-up devices as if they were real.
  int last_error = SoundIoErrorBackendUnavailable;
  bool connected = false;
  const int backend_count = soundio_backend_count(raw);
  for (int i = 0; i < backend_count && !connected; ++i) {
    const SoundIoBackend backend = soundio_get_backend(raw, i);
    if (backend == SoundIoBackendDummy) continue;
    if (backend == SoundIoBackendPulseAudio) {
      // A server picks a default in each direction that has any device at all.
      const PulseDefaults defaults = pulse_defaults();
      if (defaults.reachable && (!defaults.has_default_input || !defaults.has_default_output)) {
        scan.server_only = true;
        return std::shared_ptr<SoundIo>();
      }
    }
    last_error = soundio_connect_backend(raw, backend);
    connected = last_error == SoundIoErrorNone;
  }
  if (!connected) return fail(library_error(last_error));
  soundio_flush_events(raw);
  if (connection->disconnect_error != SoundIoErrorNone)
    return fail(library_error(connection->disconnect_error));
  return system;
}

// PulseAudio converts to any layout and rate, so the backend lists every standard layout for every
// device; the device's own channel count is the meaningful one there.
std::vector<ConfigRange> ranges_of(const SoundIoDevice& device, bool every_layout_listed) {
  std::vector<int> channel_counts;
  if (every_layout_listed && device.current_layout.channel_count > 0) {
    channel_counts.push_back(device.current_layout.channel_count);
  } else {
    for (int i = 0; i < device.layout_count; ++i)
      channel_counts.push_back(device.layouts[i].channel_count);
  }
  std::vector<ConfigRange> ranges;
  for (const int channels : channel_counts)
    for (int i = 0; i < device.sample_rate_count; ++i)
      ranges.push_back({channels, device.sample_rates[i].min, device.sample_rates[i].max});
  return ranges;
}

Result<std::vector<ConfigRange>> query_ranges(const std::shared_ptr<SoundIoDevice>& device,
                                              bool every_layout_listed) {
  if (!device) return std::vector<ConfigRange>{};
  if (device->probe_error != SoundIoErrorNone) return fail(library_error(device->probe_error));
  return ranges_of(*device, every_layout_listed);
}

Result<std::string> name_of(const SoundIoDevice& device) {
  if (!device.name) return fail("Could not read the audio device's name");
  return std::string(device.name);
}

Result<Scan> scan() {
  Scan result;
  auto system = connect(result);
  if (!system) return fail(std::move(system.error()));
  if (!*system) {
    auto listed = pulse_devices();
    if (!listed) return fail(std::move(listed.error()));
    result.devices = std::move(*listed);
    return result;
  }
  result.system = *system;
  SoundIo* raw = system->get();

  for (const bool input : {true, false}) {
    const int count = input ? soundio_input_device_count(raw) : soundio_output_device_count(raw);
    if (count < 0) return fail(library_error(SoundIoErrorBackendDisconnected));
    const int default_index =
        input ? soundio_default_input_device_index(raw) : soundio_default_output_device_index(raw);
    for (int i = 0; i < count; ++i) {
      SoundIoDevice* found =
          input ? soundio_get_input_device(raw, i) : soundio_get_output_device(raw, i);
      if (!found) return fail(library_error(SoundIoErrorNoMem));
      // The device keeps its library object alive; it is released before the object goes.
      std::shared_ptr<SoundIoDevice> device(
          found, [keep = *system](SoundIoDevice* d) { soundio_device_unref(d); });
      // Raw devices are the same hardware as their shared counterparts, under the same name, but
      // shut every other program out; only the shared ones are offered.
      if (device->is_raw) continue;
      const std::string id = device->id ? device->id : "";
      const std::string name = device->name ? device->name : "";
      const std::size_t slot = input ? 0 : 1;
      std::size_t index = 0;
      while (index < result.pairs.size() &&
             (result.pairs[index].id != id || result.pairs[index].name != name ||
              result.pairs[index].by_direction[slot]))
        ++index;
      if (index == result.pairs.size()) result.pairs.push_back({id, name, {}});
      result.pairs[index].by_direction[slot] = std::move(device);
      if (i == default_index)
        (input ? result.devices.default_input : result.devices.default_output) = index;
    }
  }

  const bool every_layout_listed = raw->current_backend == SoundIoBackendPulseAudio;
  for (const auto& pair : result.pairs) {
    const auto& any = pair.by_direction[0] ? pair.by_direction[0] : pair.by_direction[1];
    result.devices.devices.push_back({name_of(*any),
                                      query_ranges(pair.by_direction[0], every_layout_listed),
                                      query_ranges(pair.by_direction[1], every_layout_listed)});
  }
  return result;
}

}  // namespace

Result<quorvel_core::json::Value> devices() {
  auto found = scan();
  if (!found) return fail(std::move(found.error()));
  return device_list(found->devices);
}

Result<Handle> find_device(std::string_view name, bool input) {
  auto found = scan();
  if (!found) return fail(std::move(found.error()));
  auto index = pick_device(found->devices, name, input);
  if (!index) return fail(std::move(index.error()));
  const auto& device_name = found->devices.devices[*index].name;
  if (found->server_only) {
    // Found, but the sound library cannot open streams on this server.
    return Handle{device_name ? *device_name : std::string(), input, nullptr, nullptr};
  }
  auto device = found->pairs[*index].by_direction[input ? 0 : 1];
  // A default is always a device of its own direction; a named device was picked for having it.
  if (!device)
    return fail(std::string(name.empty() ? kNoDefaultDeviceMessage : kDeviceUnavailableMessage));
  return Handle{device_name ? *device_name : std::string(), input, found->system,
                std::move(device)};
}

}  // namespace quorvel_audio::device
