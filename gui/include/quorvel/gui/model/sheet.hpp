#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/audio/export_settings.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/script.hpp"
#include "quorvel/gui/model/script_import.hpp"
#include "quorvel/gui/model/seams.hpp"

// The open sheet's own state: its text inputs by field name, its text areas, what it was opened
// on, and the file chooser it waits for. The sheet's title stays `Studio::sheet`.
namespace quorvel_gui {

// A text input of the window. The Studio holds a handle; the view edits the text in place, and
// `focus` asks the view to give it the keyboard once.
struct TextField {
  std::string text;
  bool focus = false;
};
using Input = std::shared_ptr<TextField>;

inline Input new_input(std::string initial) {
  return std::make_shared<TextField>(TextField{std::move(initial), false});
}

// A line as it was when its sheet opened: its id and the text of its editable fields.
struct LineSnapshot {
  std::string id;
  std::string content;

  bool operator==(const LineSnapshot&) const = default;
};

using script_import::ScriptImport;

// What the Export sheet's summary knows of the files an export would write: still being
// checked, refused with a message, or the plan of the current page.
struct ExportPlan {
  enum class State { Planning, Failed, Ready };
  State state = State::Planning;
  std::string error;
  quorvel_core::json::Value plan;
};

// The settings, folder and scope in force when the Export sheet opened, which Escape puts back.
struct ExportOpening {
  quorvel_audio::export_::Settings settings;
  std::filesystem::path folder;
  std::string scope;
};

// The Export sheet's choices. The folder outlives the sheet: the next export goes where the
// last one was aimed.
struct ExportDraft {
  bool advanced_open = false;
  std::optional<quorvel_audio::export_::Settings> advanced;  // the copy the processing panel edits
  bool processing_tab = false;
  std::string normalize = "Off";  // "Off", "Loudness" or "Peak"
  std::string scope = "Project";  // "Project", "Filtered", "Selection" (or "Line" for one take)
  std::optional<std::filesystem::path> folder;
  uint64_t preview_page = 0;
  std::optional<ExportOpening> opening;
  ExportPlan plan;
  // Replaced by every planning run; a run that finds another token when it ends is dropped.
  uint64_t plan_token = 0;
};

// An audio device as Audio Setup lists it.
struct DeviceEntry {
  std::string name;
  std::size_t channels = 1;
};

// Audio Setup's choices before they are applied.
struct AudioSetupDraft {
  std::string input;
  std::string output;
  std::size_t channel = 1;  // 0 the mono sum of all channels, else that channel
  quorvel_core::Format format;
  std::string device_menu;  // the open device menu, empty when none
  bool details = false;
  bool test_playback = false;  // the playback that runs is the sound check's
  // The entries of the device list as the device layer gives them, read by key.
  quorvel_core::json::Value devices = quorvel_core::json::Value::array();
  std::vector<DeviceEntry> inputs;
  std::vector<DeviceEntry> outputs;
};

// The two host inputs "Host Inputs" is choosing.
struct HostDraft {
  std::array<std::string, 2> devices;
  std::array<std::size_t, 2> channels = {1, 2};
};

// A file or folder chooser the window waits for. It runs off the main thread; when no chooser
// program can be shown the window asks for the path in a field of its own (`typing`).
struct Chooser {
  enum class Kind { File, Folder, Save };
  Kind kind = Kind::File;
  std::string title;
  std::vector<FileFilter> filters;
  std::string suggested;  // the save chooser's file name
  // What the chosen path is for: "open", "import", "new-project", "dest" or "script:{ext}".
  std::string purpose;
  Input path = new_input("");
  bool typing = false;
  uint64_t generation = 0;
};

struct SheetState {
  std::map<std::string, Input> inputs;
  Input text;     // the line sheets' text area; null when the sheet has none
  Input outline;  // the episode sheets' text areas
  Input notes;
  std::optional<ScriptImport> script_import;
  std::optional<LineSnapshot> line_snapshot;
  bool line_details_open = false;
  ExportDraft export_draft;
  AudioSetupDraft audio_setup;
  std::optional<HostDraft> host_draft;
  std::optional<Chooser> chooser;
  uint64_t chooser_generation = 0;
};

}  // namespace quorvel_gui
