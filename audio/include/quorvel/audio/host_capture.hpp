#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "quorvel/audio/capture.hpp"
#include "quorvel/audio/meter.hpp"
#include "quorvel/audio/split.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

// Recording a podcast episode's two hosts at once: one two-channel capture when they share a
// device, two one-channel captures when they do not, measured at the stop for the split.
namespace quorvel_audio::device {

inline constexpr const char* kChooseHostInputMessage = "Choose an available input for each host";
inline constexpr const char* kHostChannelMessage = "Choose a single input channel per host";
inline constexpr const char* kSameHostChannelMessage =
    "Assign different channels or choose separate microphones";
inline constexpr const char* kNoAudioHostOneMessage = "No audio from host one";
inline constexpr const char* kNoAudioHostTwoMessage = "No audio from host two";
inline constexpr const char* kHostsApartMessage =
    "The host devices started too far apart. Check your audio devices.";

struct HostRecording;

// The remembered inputs of the two hosts (index as in the episode's hosts and tracks).
struct HostInputs {
  std::array<std::string, 2> devices;  // names as the device list has them; empty: default input
  std::array<uint32_t, 2> channels{};  // channel numbers from 1; 0: none chosen

  // Starts recording both hosts into segments of their track lines, in the project's rate and bit
  // depth. A failed start leaves no capture running and no segment behind.
  Result<HostRecording> start(const quorvel_core::Store& store,
                              const quorvel_core::episode::Episode& episode) const;
  // The two hosts' device names: each chosen name, or the list's default input for an empty one.
  Result<std::array<std::string, 2>> resolve(const quorvel_core::json::Value& device_list) const;
};

struct HostRecording {
  Capture first;                  // host 0, or both hosts on a shared device
  std::optional<Capture> second;  // host 1 on a device of its own
  quorvel_core::episode::Episode episode;

  // Each host's peak (linear) since the previous call; both are reset to 0.
  std::array<float, 2> peaks();
  // Stops both hosts at the same moment. Discarded: both segments are deleted and nothing is
  // returned. Otherwise the hosts' audio, measured for the split; the segments stay until the split
  // has committed the host takes.
  static Result<std::optional<split::HostPair>> stop(HostRecording recording, bool discard);
};

// What a stop measured of one host on a device of its own.
struct HostTiming {
  Instant first;          // capture time of the first buffer
  uint64_t clock_ns = 0;  // device time the callbacks covered
  uint64_t frames = 0;    // frames in its segment
};

struct HostAlignment {
  std::array<uint64_t, 2> offsets{};
  std::array<uint64_t, 2> clocks{};
};

// Start offsets from the two first instants (the earlier host 0) and each host's clock: the frames
// its device time calls for when the recording is longer than ten seconds and the difference is
// more than 2 frames and less than 1 %, otherwise its own frame count.
Result<HostAlignment> align_hosts(const std::array<HostTiming, 2>& hosts, uint32_t rate);

}  // namespace quorvel_audio::device
