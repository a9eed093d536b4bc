#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel_gui {

namespace modes {
enum class Workspace { Dialogue, Audiobook, Podcast };
}  // namespace modes

// The window's preferences for one project, kept in `.quorvel/ui-state.json`. Fields in the
// order of the file's keys.
struct Prefs {
  modes::Workspace mode = modes::Workspace::Dialogue;
  std::string last_script_line;
  std::string episode;
  std::array<std::string, 2> host_inputs;
  std::array<size_t, 2> host_channels = {1, 2};
  std::string line;
  float font = 36.0f;
  bool autoscroll = false;
  bool book_transcript = false;
  uint16_t wpm = 150;
  size_t context = 3;
  std::string input;
  std::string output;
  size_t channel = 1;
  uint64_t gap = 350;
  float speed = 1.0f;
  // A per-user setting: read from and saved to the application-support folder, never taken from
  // a project's file, so a project received from someone else cannot choose what program runs.
  std::string editor;
  bool auto_advance = false;  // the file's "auto" key
  bool transcribe = true;
  bool navigator_hidden = true;
  bool focus_line = true;
  bool prompter = false;
  float column = 0.5f;
  float script_size = 16.0f;
  std::string scope = "Filtered";
  bool show_archived = false;

  bool operator==(const Prefs&) const = default;
};

// The ranges the file reader holds its numbers to; commands that set them clamp the same way.
inline constexpr std::size_t kMinContext = 1;
inline constexpr std::size_t kMaxContext = 7;
inline constexpr std::size_t kMaxInputChannel = 256;
inline constexpr float kMinColumn = 0.32f;
inline constexpr float kMaxColumn = 0.72f;
inline constexpr uint64_t kMaxReviewGap = 2000;
inline constexpr float kMinReviewSpeed = 1.0f;
inline constexpr float kMaxReviewSpeed = 2.0f;

Prefs default_prefs();

// Reads a project's preferences: a missing or damaged `ui-state.json` gives the defaults, never
// an error. `app_support` holds the per-user editor setting and the sample project; pass an
// empty path when it is not known.
Prefs read_prefs(const std::filesystem::path& project_root,
                 const std::filesystem::path& app_support);

// The strict reader of the file's text alone: an object or an array of the values in key order;
// any key of the wrong type, given twice or out of range gives all defaults. Clamps applied.
Prefs parse_prefs(std::string_view text);

// The file's compact text, keys in order, floats in the shortest form that reads back.
std::string prefs_text(const Prefs& prefs);

// The text of a file the window keeps in the project (`relative` under `project_root`), or
// nothing when it is missing or unreadable. A received project decides what stands there, so a
// link, a pipe or a device is never read: it could point anywhere or never end.
std::optional<std::string> read_project_state(const std::filesystem::path& project_root,
                                              std::string_view relative);

// The per-user external editor program, empty when none is set or the file cannot be read.
std::string read_editor(const std::filesystem::path& app_support);

}  // namespace quorvel_gui
