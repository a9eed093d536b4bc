/*
 * Turns a snapshot of the system's audio devices into a JSON list, and resolves a name back to an
 * index in such a snapshot. A device with both directions gives two entries, input first. Listing
 * and lookup by name share one rule: a direction counts only when its ranges were read and are not
 * empty.
 */
#include <algorithm>
#include <array>

#include "quorvel/audio/device.hpp"

namespace quorvel_audio::device {

namespace json = quorvel_core::json;

namespace {

// Only the rates a project's audio format allows are ever offered.
constexpr std::array<int, 3> kListedRates = {44100, 48000, 96000};

const Result<std::vector<ConfigRange>>& ranges_of(const SystemDevice& device, bool input) {
  return input ? device.input_ranges : device.output_ranges;
}

// The default device's name, when there is a default and its name can be read.
const std::string* default_name(const SystemDevices& system,
                                const std::optional<std::size_t>& index) {
  if (!index || *index >= system.devices.size()) return nullptr;
  const auto& name = system.devices[*index].name;
  // The pointer refers into `system`, so it is valid only while that snapshot is alive and
  // unchanged.
  return name ? &*name : nullptr;
}

// A rate is listed when a single range covers it, ends included: 44100 to 48000 yields both of
// those but not 96000.
json::Value rates_of(const std::vector<ConfigRange>& ranges) {
  json::Value rates = json::Value::array();
  for (const int rate : kListedRates) {
    const bool supported = std::any_of(ranges.begin(), ranges.end(), [rate](const ConfigRange& r) {
      return r.min_rate <= rate && rate <= r.max_rate;
    });
    if (supported) rates.push_back(rate);
  }
  return rates;
}

// Channels and rates are gathered independently: one channel at 96000 plus two at 48000 lists both
// rates with 2 channels. No ranges give 0.
int channels_of(const std::vector<ConfigRange>& ranges) {
  int most = 0;
  for (const auto& range : ranges) most = std::max(most, range.channels);
  return most;
}

}  // namespace

Result<json::Value> device_list(const SystemDevices& system) {
  const std::string* default_input = default_name(system, system.default_input);
  const std::string* default_output = default_name(system, system.default_output);

  json::Value entries = json::Value::array();
  for (const auto& device : system.devices) {
    for (const bool input : {true, false}) {
      const auto& ranges = ranges_of(device, input);
      // This comes before the name check, so an unreadable name matters only for a device that
      // would be listed.
      if (!ranges || ranges->empty()) continue;
      // A name that cannot be read fails the whole list: a list with a nameless gap would offer
      // choices that cannot be found again.
      if (!device.name) return quorvel_core::fail(device.name.error());
      const std::string& name = *device.name;
      json::Value entry = json::Value::object();
      // Defaults are matched by name, not index, so two inputs sharing the default's name are both
      // marked.
      entry["default_input"] = input && default_input && *default_input == name;
      entry["default_output"] = !input && default_output && *default_output == name;
      entry["name"] = name;
      entry["direction"] = input ? "input" : "output";
      entry["sample_rates"] = rates_of(*ranges);
      entry["channels"] = channels_of(*ranges);
      entries.push_back(std::move(entry));
    }
  }

  json::Value list = json::Value::object();
  list["ok"] = true;
  list["devices"] = std::move(entries);
  return list;
}

Result<std::size_t> pick_device(const SystemDevices& system, std::string_view name, bool input) {
  // An empty name asks for the direction's default, which is returned by index without looking at
  // its name or ranges.
  if (name.empty()) {
    const auto& index = input ? system.default_input : system.default_output;
    if (!index || *index >= system.devices.size())
      return quorvel_core::fail(std::string(kNoDefaultDeviceMessage));
    return *index;
  }
  for (std::size_t index = 0; index < system.devices.size(); ++index) {
    const auto& device = system.devices[index];
    // An unreadable name never matches. A device with the right name but without the wanted
    // direction is passed over, so an input and an output may share a name; the first usable match
    // wins.
    if (!device.name || *device.name != name) continue;
    const auto& ranges = ranges_of(device, input);
    if (ranges && !ranges->empty()) return index;
  }
  return quorvel_core::fail(std::string(kDeviceUnavailableMessage));
}

}  // namespace quorvel_audio::device
