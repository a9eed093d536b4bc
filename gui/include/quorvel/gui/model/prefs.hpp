#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel_gui {

namespace modes {
enum class Workspace { Dialogue, Audiobook, Podcast };
std::string_view name(Workspace workspace);
}  // namespace modes

// The interface state kept per project in ".quorvel/ui-state.json"; the Studio uses it directly
// as its live state. Member defaults are the defaults of a project seen for the first time.
struct Prefs {
  modes::Workspace mode = modes::Workspace::Dialogue;
  std::string last_script_line;
  std::string episode;
  std::array<std::string, 2> host_inputs;
  std::array<uint64_t, 2> host_channels{1, 2};
  std::string line;
  float font = 36.0f;
  bool autoscroll = false;
  bool book_transcript = false;
  uint16_t wpm = 150;
  uint64_t context = 3;
  std::string input;
  std::string output;
  uint64_t channel = 1;
  uint64_t gap = 350;
  float speed = 1.0f;
  std::string editor;
  bool auto_advance = false;  // "auto"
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

Prefs default_prefs();

// Reads ".quorvel/ui-state.json" of the project at `root`. Never fails: a missing or unreadable
// file, or one that breaks any rule of its form, gives the defaults; the clamps are applied
// either way.
Prefs read_prefs(const std::filesystem::path& root);

// Reads the text of a ui-state file; false when it breaks a rule (`prefs` is then unchanged).
bool parse_prefs(std::string_view text, Prefs& prefs);

// Brings every bounded member into its range.
void clamp_prefs(Prefs& prefs);

}  // namespace quorvel_gui
