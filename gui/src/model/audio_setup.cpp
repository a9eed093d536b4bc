/*
 * Backs the Audio Setup sheet: it reads the device list into a draft, derives the menus, channel
 * chips, status line, button and level meter from the current state, and plays back a sound check.
 * The drawing helpers only read Studio, so the sheet can ask for them again after each change.
 * User choices stay in the draft until they are applied; then the format is validated and saved
 * with the project first, and the device preferences follow only if that succeeded. Device data is
 * untyped JSON, so fields are tested for presence and type before use.
 */
#include "quorvel/gui/model/audio_setup.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "quorvel/audio/device.hpp"
#include "quorvel/audio/playback.hpp"
#include "quorvel/gui/model/recording.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// Audio Setup: the device list read by key, the rows and chips the sheet shows, the sound check's
// status and meter, the playback of the check, and the commit of the working copy.
namespace quorvel_gui {

using quorvel_core::fail;
using quorvel_core::Status;

namespace audio_setup {

namespace {

// This and the next two limits are linear peaks, compared directly with the result of a sound
// check. Through `level_dbfs`, 0.001 is -60 dBFS and 0.032 about -29.9 dBFS.
constexpr float kClipped = 0.9999f;
constexpr float kSilent = 0.001f;
constexpr float kQuiet = 0.032f;
constexpr float kFloorDb = -60.0f;
constexpr float kSegmentDb = 1.25f;
// Without this cap a full-scale peak would mark segment (0 + 60) / 1.25 = 48; with it, (-1 + 60) /
// 1.25 = 47.2 rounds to 47.
constexpr float kMarkerCapDb = -1.0f;

// Points into `entry`, so the result is valid only as long as that JSON value is neither changed
// nor destroyed.
const std::string* name_of(const Value& entry) {
  if (!entry.is_object()) return nullptr;
  const auto name = entry.find("name");
  if (name == entry.end() || !name->is_string()) return nullptr;
  return name->get_ptr<const std::string*>();
}

bool flag(const Value& entry, const char* key) {
  if (!entry.is_object()) return false;
  const auto found = entry.find(key);
  // Only a JSON boolean counts; a number or the string "true" reads as false.
  return found != entry.end() && found->is_boolean() && found->get<bool>();
}

std::optional<uint64_t> channels_of(const Value& entry) {
  const auto found = entry.find("channels");
  if (found == entry.end() || !found->is_number_integer()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<uint64_t>();
  const int64_t count = found->get<int64_t>();
  // A negative count is refused, because the cast below would turn -1 into an enormous number of
  // channels.
  if (count < 0) return std::nullopt;
  return static_cast<uint64_t>(count);
}

std::vector<DeviceEntry> entries_of(const Value& list, std::string_view direction) {
  std::vector<DeviceEntry> entries;
  for (const Value* entry : devices_by_direction(list, direction)) {
    const std::string* name = name_of(*entry);
    if (!name) continue;
    // A device with an unknown channel count is listed with one channel, while a device without a
    // name is left out, since choices are stored by name.
    const uint64_t channels = channels_of(*entry).value_or(1);
    entries.push_back(
        {*name, static_cast<std::size_t>(std::min<uint64_t>(channels, kMaxInputChannel))});
  }
  return entries;
}

// How long the running sound check has recorded.
double seconds_recorded(const Studio& studio) {
  // The caller must have made sure that a capture exists, as `test_capture_running` does.
  const auto& capture = *studio.recording->capture;
  const uint64_t frames = capture.meter->frames.load();
  // The frame counter may be below the segment start, and unsigned subtraction would then wrap to
  // a huge time. With 96000 frames, a start at 48000 and a rate of 48000 the result is 1.0 second.
  const uint64_t recorded = frames >= capture.segment_start ? frames - capture.segment_start : 0;
  // At least 1, so a format without a rate cannot cause a division by zero.
  const uint32_t rate = std::max<uint32_t>(capture.format.sample_rate, 1);
  return static_cast<double>(recorded) / rate;
}

std::string one_decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

Status device_list(Studio& studio) {
  auto listed = quorvel_audio::device::devices();
  // Returns before the draft is touched, so a failed listing keeps the devices shown so far.
  if (!listed) return fail(std::move(listed.error()));
  AudioSetupDraft& draft = studio.sheet_state.audio_setup;
  const auto devices = listed->is_object() ? listed->find("devices") : listed->end();
  // A reply without a `devices` array becomes an empty list, which lets the code below work
  // without a special case.
  draft.devices =
      devices != listed->end() && devices->is_array() ? std::move(*devices) : Value::array();
  draft.inputs = entries_of(draft.devices, "input");
  draft.outputs = entries_of(draft.devices, "output");
  refresh_microphone(studio);
  return {};
}

bool has_direction(const Value& entry, std::string_view direction) {
  if (!entry.is_object()) return false;
  const auto found = entry.find("direction");
  return found != entry.end() && found->is_string() &&
         found->get_ref<const std::string&>() == direction;
}

// The pointers refer into `list`, in its order, and must not be kept after the list is replaced.
std::vector<const Value*> devices_by_direction(const Value& list, std::string_view direction) {
  std::vector<const Value*> found;
  if (!list.is_array()) return found;
  for (const Value& entry : list) {
    if (has_direction(entry, direction)) found.push_back(&entry);
  }
  return found;
}

std::optional<uint64_t> input_device_channels(const Value& list, std::string_view chosen) {
  for (const Value* entry : devices_by_direction(list, "input")) {
    const std::string* name = name_of(*entry);
    // An empty choice stands for the system default and is matched by flag; otherwise the name has
    // to be equal. The first match decides, even if its channel count turns out to be unreadable.
    const bool match = chosen.empty() ? flag(*entry, "default_input") : name && *name == chosen;
    if (match) return channels_of(*entry);
  }
  return std::nullopt;
}

DeviceMenu device_menu(const Studio& studio, std::string_view kind) {
  const AudioSetupDraft& draft = studio.sheet_state.audio_setup;
  const bool input = kind == "input";
  DeviceMenu menu;
  menu.kind = std::string(kind);
  menu.chosen = input ? draft.input : draft.output;
  menu.open = draft.device_menu == kind;
  const auto entries = devices_by_direction(draft.devices, kind);

  const char* default_key = input ? "default_input" : "default_output";
  menu.label = menu.chosen;
  if (menu.chosen.empty()) {
    menu.label = "System Default";
    for (const Value* entry : entries) {
      if (!flag(*entry, default_key)) continue;
      if (const std::string* name = name_of(*entry)) menu.label += " · " + *name;
      // Stops at the first default device. If that one has no name, the label remains plain
      // "System Default".
      break;
    }
    // The default can be used as long as there is some device in this direction; a named choice
    // needs its own device to be present.
    menu.unavailable = entries.empty();
  } else {
    menu.unavailable = std::none_of(entries.begin(), entries.end(), [&](const Value* entry) {
      const std::string* name = name_of(*entry);
      return name && *name == menu.chosen;
    });
  }

  // The first item is an empty name, the same value the draft uses for the system default.
  menu.names.emplace_back();
  for (const Value* entry : entries) {
    if (const std::string* name = name_of(*entry)) menu.names.push_back(*name);
  }
  return menu;
}

std::vector<std::size_t> channel_chips(const Studio& studio) {
  const AudioSetupDraft& draft = studio.sheet_state.audio_setup;
  const auto channels = input_device_channels(draft.devices, draft.input);
  std::vector<std::size_t> chips;
  // Chips make sense only where one of several channels is to be recorded, so a stereo format, a
  // single-channel device and an unknown channel count give none.
  if (!channels || *channels <= 1 || draft.format.channels != 1) return chips;
  const auto count = static_cast<std::size_t>(std::min<uint64_t>(*channels, kMaxChannelChips));
  for (std::size_t channel = 1; channel <= count; ++channel) chips.push_back(channel);
  // Closes the list with 0, which cannot clash with a channel because those start at 1. If the
  // limit allows it, a device with 4 channels gives 1, 2, 3, 4, 0.
  chips.push_back(0);
  return chips;
}

bool mono_warning(const Studio& studio) {
  const AudioSetupDraft& draft = studio.sheet_state.audio_setup;
  const auto channels = input_device_channels(draft.devices, draft.input);
  // An unknown channel count raises no warning.
  return channels && *channels == 1 && draft.format.channels == 2;
}

bool test_capture_running(const Studio& studio) {
  // All three parts are needed: `test_recording` alone does not prove there is a capture, and the
  // callers dereference it.
  return studio.test_recording && studio.recording && studio.recording->capture;
}

bool test_playback_running(const Studio& studio) {
  return studio.sheet_state.audio_setup.test_playback && studio.playback.has_value();
}

CheckStatus check_status(const Studio& studio) {
  // The order sets the priority: a running test hides the microphone state, and that in turn hides
  // the result of an earlier check.
  if (test_capture_running(studio)) {
    return {"Recording  ·  " + one_decimal(seconds_recorded(studio)) + " s", Tone::Red};
  }
  if (test_playback_running(studio)) return {"Playing your test…", Tone::Accent};
  if (studio.microphone == kMicrophonePending) {
    return {"Waiting for microphone access…", Tone::Secondary};
  }
  if (studio.microphone == kMicrophoneRefused) return {"Microphone access is off.", Tone::Orange};
  if (const auto& result = studio.recorder.sound_check_result) {
    if (result->peak >= kClipped) return {"Clipped. Lower the input gain.", Tone::Red};
    // Must come before the quiet test, because a peak under 0.001 is also under 0.032. A peak of
    // 0.02 passes this line and is reported as quiet.
    if (result->peak < kSilent) return {"No signal. Check your input and channel.", Tone::Orange};
    if (result->peak < kQuiet) return {"Quiet signal. Try moving closer.", Tone::Orange};
    return {"Sound check complete", Tone::Green};
  }
  return {"Record three seconds and hear them back.", Tone::Secondary};
}

std::optional<TestButton> test_button(const Studio& studio) {
  // No button while microphone access is pending or refused, since a test could not record then.
  if (studio.microphone != kMicrophoneUnknown && studio.microphone != kMicrophoneGranted) {
    return std::nullopt;
  }
  if (test_playback_running(studio)) return TestButton{"test-stop", "Stop Playback"};
  if (test_capture_running(studio)) return TestButton{"test", "Stop & Listen"};
  if (studio.recorder.sound_check_result) return TestButton{"test", "Test Again"};
  return TestButton{"test", "Test Input"};
}

float level_dbfs(float peak) {
  const float floor = 0.000001f;
  // The floor keeps log10 away from zero and limits the result to -120 dBFS. NaN is tested
  // separately because std::max would hand it through. A peak of 0.5 gives about -6.0.
  return 20.0f * std::log10(std::isnan(peak) ? floor : std::max(peak, floor));
}

float segment_level(int segment) {
  return static_cast<float>(segment) * kSegmentDb + kFloorDb;
}

Meter meter(const Studio& studio) {
  Meter shown;
  shown.segments.assign(kMeterSegments, Segment::Off);
  const auto colour = [](float level) {
    if (level >= -5.0f) return Segment::Red;
    if (level >= -12.0f) return Segment::Amber;
    return Segment::Green;
  };
  std::optional<float> peak;
  if (test_capture_running(studio)) {
    const float live = level_dbfs(studio.recorder.level);
    for (int i = 0; i < kMeterSegments; ++i) {
      // Each lit segment is coloured by its own level, not by the live one: at -20 dBFS segments 0
      // to 32 light up, all green.
      if (segment_level(i) <= live) shown.segments[i] = colour(segment_level(i));
    }
    peak = studio.recorder.peak_hold;
  } else if (const auto& result = studio.recorder.sound_check_result) {
    peak = result->peak;
  }
  if (!peak) {
    shown.label = "– dBFS";
    return shown;
  }
  // Finds the segment nearest to the peak. For 0.5, about -6.02 dBFS, (60 - 6.02) / 1.25 = 43.2
  // rounds to segment 43 at -6.25 dBFS, which turns amber. A peak of 0.0001 is -80 dBFS and gives
  // position -16, so no marker is drawn.
  const float marked = std::min(level_dbfs(*peak), kMarkerCapDb);
  const float position = std::round((marked - kFloorDb) / kSegmentDb);
  if (position >= 0 && position < kMeterSegments) {
    const int segment = static_cast<int>(position);
    if (std::fabs(segment_level(segment) - marked) <= kSegmentDb / 2) {
      shown.segments[segment] = colour(segment_level(segment));
    }
  }
  // The label uses the peak without the marker's cap. Exact zero is handled apart, because
  // `level_dbfs` would report its floor of -120.0.
  shown.label = *peak == 0.0f ? "−∞ dBFS" : one_decimal(level_dbfs(*peak)) + " dBFS";
  return shown;
}

std::string format_summary(const quorvel_core::Format& format) {
  // The shortest decimal of the rate in kHz: 44.1, 48, 96.
  std::string rate = std::to_string(format.sample_rate / 1000);
  if (const uint32_t rest = format.sample_rate % 1000; rest != 0) {
    std::string fraction = std::to_string(rest);
    // Restores the leading zeros that the number lost: 11025 leaves 25, which becomes "025" and
    // then "11.025". For 44100 the rest "100" is trimmed to "1", giving "44.1". As the rest is not
    // zero, the trimming stops at a digit.
    fraction.insert(0, 3 - fraction.size(), '0');
    while (fraction.back() == '0') fraction.pop_back();
    rate += "." + fraction;
  }
  return rate + " kHz · " + std::to_string(format.bit_depth) + "-bit · " +
         (format.channels == 1 ? "Mono" : "Stereo");
}

Status play_sound_check(Studio& studio) {
  const auto& clip = studio.recorder.sound_check_clip;
  // Having no recorded clip is not an error; the call simply does nothing.
  if (!clip) return {};
  // While the sheet is open the draft's output is used, so a device can be heard before the choice
  // is applied.
  const std::string& output = studio.sheet == kAudioSetupSheet
                                  ? studio.sheet_state.audio_setup.output
                                  : studio.prefs.output;
  // Created before the old playback is dropped, so a device that fails to open leaves the old one
  // running.
  auto opened = quorvel_audio::device::Playback::create(*clip, output, 0, 1.0f);
  if (!opened) return fail(std::move(opened.error()));
  studio.playback.reset();  // the old stream stops before the new one is kept
  studio.playback = Playback{std::move(*opened), {}, std::nullopt};
  studio.sheet_state.audio_setup.test_playback = true;
  return {};
}

}  // namespace audio_setup

Status refresh_audio_devices(Studio& studio) {
  return audio_setup::device_list(studio);
}

Status Studio::apply_audio_setup() {
  const AudioSetupDraft& draft = sheet_state.audio_setup;
  if (auto checked = draft.format.check(); !checked) return checked;
  // An unchanged format leaves the project file alone.
  if (draft.format != store.project.audio) {
    const auto before = store.project.audio;
    store.project.audio = draft.format;
    if (auto saved = commit(); !saved) {
      // The project in memory goes back to its former format, so it does not differ from the file
      // that could not be saved.
      store.project.audio = before;
      return saved;
    }
  }
  // Reached only after the format was accepted and, if changed, saved. An earlier failure leaves
  // all preferences as they were.
  prefs.input = draft.input;
  prefs.channel = draft.channel;
  prefs.output = draft.output;
  prefs.editor = input_value("Editor app");
  stop_playback();
  refresh_lines(false);
  return {};
}

}  // namespace quorvel_gui
