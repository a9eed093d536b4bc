#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/gui/model/prefs.hpp"

// The main window's own state, and what its top bar and pop-up menus show, worked out from the
// Studio so that the drawing only draws.
namespace quorvel_gui {

struct Studio;

// The main window screen's state, held by the Studio as `window`.
struct MainWindow {
  bool focus_search = false;             // the search input takes the keyboard next frame
  bool focus_studio = false;             // the window's own focus handle takes it next frame
  std::optional<std::size_t> scroll_to;  // visible row the script and track lists bring into view
  bool native_toolbar = false;           // a toolbar outside the window shows hints itself
};

// The Welcome and Microphone screens' state, held by the Studio as `welcome`.
struct WelcomeScreen {
  bool microphone_from_welcome = false;  // "Microphone" was opened from "Welcome"
};

// Whether the open project is the practice project of the support folder ("First Light"), or
// the guided session's own.
bool practice_project(const Studio& studio);

// The inputs of the top bar's items; two equal snapshots draw the same bar.
struct ToolbarSnapshot {
  std::string title;
  std::string subtitle;
  bool episode_chosen = false;
  bool blocked = false;  // a sheet is open or a track edit is pending
  bool recording = false;
  bool playing = false;
  bool paused = false;
  bool can_play = false;
  bool can_record = false;
  bool has_previous = false;
  bool has_next = false;
  bool export_running = false;
  bool hidden = false;  // the Welcome or Microphone screen takes the window
  modes::Workspace workspace = modes::Workspace::Dialogue;

  bool operator==(const ToolbarSnapshot&) const = default;
};

ToolbarSnapshot toolbar_snapshot(const Studio& studio);

// The window title: "Quorvel" over the Welcome and Microphone screens, else the project name.
std::string window_title(const Studio& studio);
// The subtitle: a brief hint while no sheet is open; "Podcast"; "Audiobook · {} of {}";
// "{} of {} recorded". Empty over the Welcome and Microphone screens.
std::string window_subtitle(const Studio& studio);

// One item of the top bar, in the bar's order. An item without a command is the time display.
struct ToolbarItem {
  std::string_view id;
  std::string_view command;
  std::string_view symbol;
  std::string label;  // also the tooltip
  bool enabled = true;
};

// The items as the snapshot shows them: "sidebar", "prev", "transport", "record", "next",
// "timer", "search", "Import Script", "Export", "more". Every item is disabled while blocked.
std::vector<ToolbarItem> toolbar_items(const ToolbarSnapshot& snapshot);

// What a click on a top bar item runs: nothing while a sheet is open or an edit is pending;
// "prev" becomes "abort" while recording and "play" while playing (which stops it); "transport"
// becomes "pause" while recording or playing, else "play".
std::optional<std::string> translate_toolbar_command(const Studio& studio, std::string_view id);

// The time shown: the recording's length, else the playhead, else the selected take's length,
// in milliseconds (0 where the take's rate is 0).
uint64_t toolbar_time_ms(const Studio& studio);
// "   {mm}:{ss}.{mmm} ", minutes not capped.
std::string time_label(uint64_t ms);

// An entry of a pop-up menu; an empty command is a separator.
struct MenuEntry {
  std::string_view command;
  std::string_view symbol;
  std::string title;
  bool checked = false;
  bool enabled = true;
};

// The "More" menu of the studio: the entries present in it, the current studio checked.
std::vector<MenuEntry> more_menu(modes::Workspace workspace, bool episode_chosen,
                                 bool enabled = true);
// The context menu of a line.
std::vector<MenuEntry> line_menu(bool has_take, bool archived);

// The menus for the Studio as it is: the More menu disabled while recording, a sheet is open or
// an edit is pending; the line menu of the selected line (empty when none is selected).
std::vector<MenuEntry> more_menu(const Studio& studio);
std::vector<MenuEntry> line_menu(const Studio& studio);

}  // namespace quorvel_gui
