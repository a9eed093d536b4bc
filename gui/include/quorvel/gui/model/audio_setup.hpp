#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"

// Audio Setup's model: the device list as the device layer gives it, read by key, and what the
// sheet shows of the devices, the channel, the sound check and its meter. The sheet's working
// copy is `AudioSetupDraft` (sheet.hpp); `Studio::apply_audio_setup` commits it.
namespace quorvel_gui {

struct Studio;

namespace audio_setup {

using quorvel_core::json::Value;

// Reads the machine's devices into the sheet (an error changes nothing) and brings the
// microphone permission up to date.
quorvel_core::Status device_list(Studio& studio);

// Whether the entry's "direction" is `direction` ("input" or "output").
bool has_direction(const Value& entry, std::string_view direction);
// The entries of that direction, in list order.
std::vector<const Value*> devices_by_direction(const Value& list, std::string_view direction);
// The channel count of the chosen input (the default input for an empty name); none when no
// entry matches or its count is not a whole number.
std::optional<uint64_t> input_device_channels(const Value& list, std::string_view chosen);

// One device row: the menu button's text, whether the choice is missing from the list, and
// the menu's items (the system default first, as an empty name, then the named entries).
struct DeviceMenu {
  std::string kind;  // "input" or "output"
  std::string chosen;
  std::string label;
  bool unavailable = false;
  bool open = false;
  std::vector<std::string> names;
};
DeviceMenu device_menu(const Studio& studio, std::string_view kind);

inline constexpr std::size_t kMaxChannelChips = 256;
inline constexpr const char* kMonoInputWarning =
    "This input is mono. Choose Mono in Recording Format.";
inline constexpr const char* kDeviceUnavailable = "Device unavailable. Choose another or refresh.";
// The input channels offered as chips (1 to N, then 0 for "Mono sum"); empty when the input has
// a single channel or the recording is stereo.
std::vector<std::size_t> channel_chips(const Studio& studio);
// Whether a mono input meets a stereo recording.
bool mono_warning(const Studio& studio);

// The sound check's line of status, in the colour it is drawn in.
enum class Tone { Secondary, Accent, Green, Red, Orange };
struct CheckStatus {
  std::string text;
  Tone tone = Tone::Secondary;
};
bool test_capture_running(const Studio& studio);
bool test_playback_running(const Studio& studio);
CheckStatus check_status(const Studio& studio);
// The test button: command and label; none while the permission is pending or refused.
struct TestButton {
  std::string command;
  std::string label;
};
std::optional<TestButton> test_button(const Studio& studio);

// The level meter: 48 segments from -60 dBFS in steps of 1.25 dB.
inline constexpr int kMeterSegments = 48;
enum class Segment { Off, Green, Amber, Red };
struct Meter {
  std::vector<Segment> segments;
  std::string label;  // "-12.0 dBFS", "−∞ dBFS", or "– dBFS" with no peak to show
};
float level_dbfs(float peak);
float segment_level(int segment);
Meter meter(const Studio& studio);

// "48 kHz · 24-bit · Mono".
std::string format_summary(const quorvel_core::Format& format);

// Plays the finished sound check through the chosen output.
quorvel_core::Status play_sound_check(Studio& studio);

}  // namespace audio_setup
}  // namespace quorvel_gui
