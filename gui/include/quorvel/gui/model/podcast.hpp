#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quorvel/audio/split.hpp"
#include "quorvel/core/episodes.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"

// The podcast studio: the current episode's conversation with its search and pages, the tabs and
// the track editing flag of its screen, the inputs the Host Inputs sheet chooses from, and the
// background save that turns two hosts' audio into takes of the episode's track lines.
namespace quorvel_gui {

struct Studio;

namespace podcast {

inline constexpr std::size_t kTurnsPerPage = 36;

inline constexpr const char* kUnknownPodcastCommand = "Unknown podcast command";
inline constexpr const char* kTranscriptChanged = "Transcript changed";
inline constexpr const char* kMissingHost = "Missing host";
inline constexpr const char* kNoSuchHost = "No such host";
inline constexpr const char* kOpenHostInputs = "Open host inputs";
inline constexpr const char* kChooseDevice = "Choose a device";
inline constexpr const char* kUnknownDevice = "Unknown device";
inline constexpr const char* kCheckDevices = "Check your audio devices";
inline constexpr const char* kWaitForSave = "Wait for the previous host tracks to finish saving";
inline constexpr const char* kStartRecordingFirst = "Start recording first";
inline constexpr const char* kPrepareFailed = "Couldn’t prepare the two tracks";
inline constexpr const char* kBothSaved = "Both host tracks saved";
inline constexpr const char* kSavedWithDrops =
    "Two tracks saved. Check dropped frames in the take details.";
inline constexpr const char* kTranscribingHosts = "Transcribing host tracks on this computer";
inline constexpr const char* kStereoTitle = "Choose a stereo file with one host per channel";
inline constexpr const char* kInputsNotReady =
    "Choose a different available microphone or input channel for each host";

// The save of two host tracks on its worker thread "save-hosts". The worker touches only the
// shared state: it writes `result` and then raises `done`, so whoever sees `done` may take the
// result after joining.
struct SaveShared {
  quorvel_audio::split::Progress progress;
  std::atomic<bool> done{false};
  quorvel_core::Result<quorvel_audio::split::HostFiles> result = quorvel_core::fail(kPrepareFailed);
};

struct SaveJob {
  std::filesystem::path root;  // of the project open when the save began
  std::string episode;
  std::shared_ptr<SaveShared> shared;
  std::thread thread;

  SaveJob() = default;
  SaveJob(SaveJob&&) noexcept = default;
  SaveJob& operator=(SaveJob&&) noexcept = default;
  // A job dropped unjoined is waited for, so the worker never outlives what it writes into.
  ~SaveJob() {
    if (thread.joinable()) thread.join();
  }

  bool finished() const { return shared && shared->done.load(std::memory_order_acquire); }
  uint32_t percent() const { return shared ? shared->progress.percent.load() : 0; }
};

struct PodcastState {
  std::vector<quorvel_core::episode::Turn> turns;  // of the current episode, in time order
  std::string turn_query;
  bool search_open = false;
  std::vector<std::size_t> matches;  // turn indices that pass the search
  std::optional<std::size_t> match;  // position in `matches` of the current hit
  uint64_t page = 0;
  bool notes_tab = false;
  bool track_edit = false;
  std::vector<quorvel_core::json::Value> input_devices;  // read when Host Inputs opens
  std::optional<SaveJob> save;
};

// The unsigned decimal of a command argument: an optional "+", then digits, at most 64 bits.
quorvel_core::Result<uint64_t> parse_index(std::string_view text);

// Pages of `count` turns, 36 a page (at least one).
uint64_t page_count(std::size_t count);

// "Take 10" for "t010": the take id without its leading "t" and zeros.
std::string take_label(std::string_view take_id);

// The member `key` of an object, or null.
const quorvel_core::json::Value* member(const quorvel_core::json::Value& value, const char* key);
// A whole number at or above zero, or none.
std::optional<uint64_t> whole_number_of(const quorvel_core::json::Value* value);

// The duration of the active take of a line, or none without a take.
std::optional<uint64_t> active_take_ms(const Studio& studio, std::size_t visible_index);

// The elapsed time the screen and markers show: the two-host recording's, else the playback's.
uint64_t clock_ms(const Studio& studio);

}  // namespace podcast

// Starts the save of the two hosts' audio (a stopped recording, or a stereo file) on its thread.
quorvel_core::Status start_host_save(Studio& studio, quorvel_audio::split::HostPair pair,
                                     std::string episode);
quorvel_core::Status start_stereo_import(Studio& studio, const std::filesystem::path& file);
// The next stopped recording waiting in `recorder.host_pairs`, when no save runs.
quorvel_core::Status start_waiting_host_save(Studio& studio);
// "pod-import": asks for the stereo file.
quorvel_core::Status import_stereo(Studio& studio);
quorvel_core::Status add_episode_marker(Studio& studio);
quorvel_core::Status toggle_episode_playback(Studio& studio);
// Turns of the current episode that pass `turn_query`.
void search_conversation(Studio& studio);
// The tick's step: a finished save is committed; a waiting recording starts its save.
quorvel_core::Status follow_host_save(Studio& studio, bool& redraw);

}  // namespace quorvel_gui
