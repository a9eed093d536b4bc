/*
 * Turns the two configured host inputs into running captures and reads their levels. start lists
 * the devices, lets resolve settle one name per host and then compares the names. Equal names
 * share one two-channel capture on the episode's first track; different names get a mono capture
 * each, on the first and second track. The optional second capture in HostRecording tells the two
 * cases apart, and peaks relies on it to find each host's level.
 */
#include <utility>

#include "quorvel/audio/device.hpp"
#include "quorvel/audio/host_capture.hpp"

namespace quorvel_audio::device {

using quorvel_core::fail;

Result<std::array<std::string, 2>> HostInputs::resolve(
    const quorvel_core::json::Value& device_list) const {
  std::optional<std::string> fallback;
  if (device_list.is_object() && device_list.contains("devices") &&
      device_list["devices"].is_array()) {
    for (const auto& entry : device_list["devices"]) {
      if (!entry.is_object() || !entry.contains("default_input")) continue;
      if (entry["default_input"] != true) continue;
      if (entry.contains("name") && entry["name"].is_string()) {
        fallback = entry["name"].get<std::string>();
      }
      // The first entry marked default ends the search, even if its name is missing or not a
      // string; then there is no fallback.
      break;
    }
  }
  std::array<std::string, 2> names;
  for (size_t i = 0; i < 2; ++i) {
    if (!devices[i].empty()) {
      names[i] = devices[i];
    } else if (fallback) {
      names[i] = *fallback;
    } else {
      return fail(kChooseHostInputMessage);
    }
  }
  return names;
}

Result<HostRecording> HostInputs::start(const quorvel_core::Store& store,
                                        const quorvel_core::episode::Episode& episode) const {
  auto list = device::devices();
  if (!list) return fail(std::move(list.error()));
  auto names = resolve(*list);
  if (!names) return fail(std::move(names.error()));
  if (channels[0] == 0 || channels[1] == 0) return fail(kHostChannelMessage);
  const quorvel_core::Format audio = store.project.audio;

  // The comparison uses resolved names, so an empty entry and one that names the default input
  // outright also share a capture.
  if ((*names)[0] == (*names)[1]) {
    if (channels[0] == channels[1]) return fail(kSameHostChannelMessage);
    // Channel 1 of the segment is host 0, channel 2 host 1.
    auto shared =
        Capture::routed(store.root, episode.tracks[0], {audio.sample_rate, 2, audio.bit_depth},
                        (*names)[0], {channels[0], channels[1]});
    if (!shared) return fail(std::move(shared.error()));
    return HostRecording{std::move(*shared), std::nullopt, episode};
  }

  const quorvel_core::Format mono{audio.sample_rate, 1, audio.bit_depth};
  // The unused second route slot gets 0, a value the check above refuses for a host.
  auto first = Capture::routed(store.root, episode.tracks[0], mono, (*names)[0], {channels[0], 0});
  if (!first) return fail(std::move(first.error()));
  auto second = Capture::routed(store.root, episode.tracks[1], mono, (*names)[1], {channels[1], 0});
  if (!second) {
    // Host 0's recording goes with the failed start, segment and all.
    if (auto stopped = first->stop(true); !stopped) return fail(std::move(stopped.error()));
    return fail(std::move(second.error()));
  }
  return HostRecording{std::move(*first), std::move(*second), episode};
}

std::array<float, 2> HostRecording::peaks() {
  const float host0 = Meter::take(first.meter->peaks[0]);
  // With a shared capture, host 1 is the segment's second channel, hence index 1.
  const float host1 =
      second ? Meter::take(second->meter->peaks[0]) : Meter::take(first.meter->peaks[1]);
  return {host0, host1};
}

}  // namespace quorvel_audio::device
