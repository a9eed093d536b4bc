#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"

// The sound library's own types; only code that opens streams needs their definitions.
struct SoundIo;
struct SoundIoDevice;

namespace quorvel_audio::device {

using quorvel_core::Error;
using quorvel_core::Result;

inline constexpr std::string_view kNoDefaultDeviceMessage = "No default audio device";
inline constexpr std::string_view kDeviceUnavailableMessage = "Selected device unavailable";

// A device found for one direction, ready to open a stream on. The device holds the connection to
// the sound system it was found through, so both stay valid for as long as the handle lives.
// Both are empty for a device of a PulseAudio server that lacks any device in the other
// direction: the sound library cannot connect to such a server, so no stream can be opened on
// it, and whoever opens one refuses with kDeviceUnavailableMessage.
struct Handle {
  std::string name;
  bool input = false;
  std::shared_ptr<SoundIo> system;
  std::shared_ptr<SoundIoDevice> device;
};

// The audio devices of the machine: {"ok": true, "devices": [...]}, one entry per device and
// direction. The system is asked afresh at every call; no stream is opened.
Result<quorvel_core::json::Value> devices();

// Whether the PulseAudio server the sound library would use (PipeWire's pulse server counts)
// answers, so a failure to list devices can say what to start.
bool sound_server_reachable();

// The device to open in one direction (`input` set for capture, clear for playback): the system
// default for an empty name, otherwise the first device whose name equals `name` byte for byte and
// that has configurations in that direction.
Result<Handle> find_device(std::string_view name, bool input);

// What the list and the search need to know of the system's devices, apart from the sound library,
// so that both can be worked out for any machine.

// One supported stream configuration range.
struct ConfigRange {
  int channels = 0;
  int min_rate = 0;
  int max_rate = 0;
};

struct SystemDevice {
  Result<std::string> name;
  // Empty when the device has nothing in that direction; an error when the query failed.
  Result<std::vector<ConfigRange>> input_ranges;
  Result<std::vector<ConfigRange>> output_ranges;
};

struct SystemDevices {
  std::vector<SystemDevice> devices;  // in enumeration order
  // Indices into `devices`; empty when the system has no default in that direction.
  std::optional<std::size_t> default_input;
  std::optional<std::size_t> default_output;
};

// The device list of these devices; fails when a listed device's name cannot be read.
Result<quorvel_core::json::Value> device_list(const SystemDevices& system);

// The index of the device `find_device` opens among these devices.
Result<std::size_t> pick_device(const SystemDevices& system, std::string_view name, bool input);

}  // namespace quorvel_audio::device
