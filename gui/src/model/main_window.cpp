/*
 * Works out what the main window shows from the state of the studio: title, subtitle, toolbar,
 * clock and menus. toolbar_snapshot reduces the studio to plain values and toolbar_items builds
 * the buttons from those alone; the menus are split the same way, with one overload reading the
 * studio and the other taking flags. A click on a toolbar button goes through
 * translate_toolbar_command, which must agree with the labels chosen in toolbar_items. None of
 * these functions changes the studio.
 */
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "quorvel/gui/model/main_window.hpp"
#include "quorvel/gui/model/studio.hpp"

namespace quorvel_gui {

namespace {

using modes::Workspace;

// While one of these two sheets is open, the title is the plain program name, the subtitle is
// empty and the toolbar is hidden.
bool welcome_screen(const Studio& studio) {
  return studio.sheet == "Welcome" || studio.sheet == "Microphone";
}

// Dialogue leaves the switch and shares the final return, so the function has a result for every
// value.
const char* by_studio(Workspace workspace, const char* dialogue, const char* audiobook,
                      const char* podcast) {
  switch (workspace) {
    case Workspace::Audiobook:
      return audiobook;
    case Workspace::Podcast:
      return podcast;
    case Workspace::Dialogue:
      break;
  }
  return dialogue;
}

// samples × 1000 / rate without overflow; 0 at a rate of 0.
uint64_t samples_to_ms(uint64_t samples, uint32_t rate) {
  if (rate == 0) return 0;
  // Multiplying in 64 bits would overflow for large counts, so the product is made in 128. 72000
  // samples at a rate of 48000 give 72000000 / 48000 = 1500 ms.
  const unsigned __int128 ms = static_cast<unsigned __int128>(samples) * 1000u / rate;
  // At rates below 1000 the result can exceed the sample count and no longer fit in 64 bits, so it
  // is capped rather than cut off.
  return ms > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                   : static_cast<uint64_t>(ms);
}

// A row of a menu's table and whether the menu has it this time.
struct Row {
  const char* command;
  const char* symbol;
  const char* title;
  bool present;
};

// Keeps the order of the table and leaves out rows that are not present, instead of showing them
// disabled. `enabled` applies to the whole menu. Entries start unchecked; more_menu sets the mark
// afterwards. N is deduced, so a table can grow without a count to update.
template <std::size_t N>
std::vector<MenuEntry> present_entries(const Row (&rows)[N], bool enabled) {
  std::vector<MenuEntry> entries;
  for (const Row& row : rows) {
    if (row.present) entries.push_back({row.command, row.symbol, row.title, false, enabled});
  }
  return entries;
}

// A recording may have no capture or no meter, so each is tested before use; without them the
// podcast capture decides. The flag is read with an atomic load.
bool recording_paused(const Studio& studio) {
  if (studio.recording && studio.recording->capture && studio.recording->capture->meter) {
    return studio.recording->capture->meter->halted.load();
  }
  return studio.pod_capture && studio.pod_capture->paused;
}

bool episode_chosen(const Studio& studio) {
  return !studio.prefs.episode.empty();
}

}  // namespace

bool practice_project(const Studio& studio) {
  // Comes before the tour test, so without a support folder even a running tour does not count as
  // a practice project.
  if (studio.app_support.empty()) return false;
  // The guided session's project, which holds "First Light.csv" for its first step.
  if (studio.tour) return true;
  std::error_code error;
  // weakly_canonical accepts a path whose last parts do not exist, and this overload reports
  // failure through `error` instead of throwing.
  const auto sample = std::filesystem::weakly_canonical(studio.app_support / "First Light", error);
  // The project's root is only normalized as text here, so "a/../b" compares as "b" without a look
  // at the disk.
  return !error && studio.store.root.lexically_normal() == sample.lexically_normal();
}

std::string window_title(const Studio& studio) {
  return welcome_screen(studio) ? "Quorvel" : studio.store.project.name;
}

std::string window_subtitle(const Studio& studio) {
  if (welcome_screen(studio)) return {};
  // A status message replaces the counts only while status_hint is set and no sheet is open.
  // Otherwise, 12 lines with takes among 40 visible read "12 of 40 recorded".
  if (studio.status_hint && !studio.status.empty() && studio.sheet.empty()) return studio.status;
  const std::size_t recorded = studio.tracks.with_takes;
  const std::size_t shown = studio.visible.size();
  switch (studio.prefs.mode) {
    case Workspace::Podcast:
      return "Podcast";
    case Workspace::Audiobook:
      return "Audiobook · " + std::to_string(recorded) + " of " + std::to_string(shown);
    case Workspace::Dialogue:
      break;
  }
  return std::to_string(recorded) + " of " + std::to_string(shown) + " recorded";
}

// Gathers everything toolbar_items needs, so that the buttons can be worked out from the snapshot
// without the studio.
ToolbarSnapshot toolbar_snapshot(const Studio& studio) {
  ToolbarSnapshot snapshot;
  snapshot.hidden = welcome_screen(studio);
  snapshot.title = window_title(studio);
  snapshot.subtitle = window_subtitle(studio);
  snapshot.workspace = studio.prefs.mode;
  snapshot.episode_chosen = episode_chosen(studio);
  // The same condition as in translate_toolbar_command and the studio overload of more_menu;
  // change them together, or a disabled button and its command will disagree.
  snapshot.blocked = !studio.sheet.empty() || studio.tracks.edit_pending;
  snapshot.recording = studio.recording.has_value();
  snapshot.playing = studio.playback.has_value();
  snapshot.paused = recording_paused(studio);
  const bool podcast = studio.prefs.mode == Workspace::Podcast;
  // A podcast can play without an active take, as long as some line has takes.
  snapshot.can_play = studio.active_take().has_value() || (podcast && studio.tracks.with_takes > 0);
  const quorvel_core::Line* line = studio.selected_line();
  snapshot.can_record = line && !line->archived;
  const std::size_t position = studio.selected_visible_index();
  snapshot.has_previous = position > 0;
  // Adding 1 to the position avoids size() - 1, which would wrap around for an empty list. With 3
  // lines visible, position 1 has a next line and position 2 has none. Recording a podcast turns
  // the button off.
  snapshot.has_next = position + 1 < studio.visible.size() && !(snapshot.recording && podcast);
  snapshot.export_running = studio.export_run.has_value();
  return snapshot;
}

// Some buttons keep their id while icon, label and meaning follow the state: "prev" discards a
// recording, stops playback or goes back a line. Recording is tested before playback, so it wins
// when both are set.
std::vector<ToolbarItem> toolbar_items(const ToolbarSnapshot& s) {
  const Workspace w = s.workspace;
  const bool running = s.recording || s.playing;
  std::vector<ToolbarItem> items;
  items.push_back({"sidebar", "sidebar", "sidebar.left",
                   w == Workspace::Podcast ? "Show Episodes" : "Toggle Sidebar", !s.recording});
  if (s.recording) {
    items.push_back({"prev", "prev", "xmark", "Discard Recording", true});
  } else if (s.playing) {
    items.push_back({"prev", "prev", "stop.fill", "Stop Playback", true});
  } else {
    items.push_back({"prev", "prev", "backward.end.fill",
                     by_studio(w, "Previous Line", "Previous Passage", "Previous Host"),
                     s.has_previous});
  }
  if (!running) {
    items.push_back({"transport", "transport", "play.fill", "Play", s.can_play});
  } else if (s.paused) {
    // Reached only while recording or playing, so `paused` has no effect on an idle toolbar.
    items.push_back({"transport", "transport", "play.fill", "Resume", true});
  } else {
    items.push_back({"transport", "transport", "pause.fill", "Pause", true});
  }
  // The same button starts and stops a recording, and can_record governs both.
  items.push_back({"record", "record", s.recording ? "stop.fill" : "circle.fill",
                   s.recording ? "Stop and Save" : "Record", s.can_record});
  items.push_back({"next", "next", "forward.end.fill",
                   by_studio(w, "Next Line", "Next Passage", "Next Host"), s.has_next});
  items.push_back({"timer", "", "", "Time", true});
  items.push_back({"search", "search", "magnifyingglass",
                   by_studio(w, "Find Lines", "Find Passages", "Find in Transcript"),
                   !s.recording});
  items.push_back({"Import Script", "Import Script", "square.and.arrow.down",
                   w == Workspace::Podcast ? "Import Stereo…" : "Import Script…", !s.recording});
  items.push_back({"Export", "Export", "square.and.arrow.up", "Export Audio…",
                   !s.recording && !s.export_running});
  items.push_back({"more", "", "ellipsis.circle", "More", !s.recording});
  // Done last and for the whole list, so a sheet or a pending edit overrides whatever each button
  // chose above.
  for (auto& item : items) item.enabled = item.enabled && !s.blocked;
  return items;
}

// Turns a button's id into the command for the current state, or nullopt while the toolbar is
// blocked. Ids without a rule here are returned unchanged as commands.
std::optional<std::string> translate_toolbar_command(const Studio& studio, std::string_view id) {
  if (!studio.sheet.empty() || studio.tracks.edit_pending) return std::nullopt;
  if (id == "prev") {
    // The order matches toolbar_items, so the button labelled Discard Recording sends "abort".
    // When nothing runs, "prev" falls through and is sent as it is.
    if (studio.recording) return "abort";
    if (studio.playback) return "play";
  } else if (id == "transport") {
    return studio.recording || studio.playback ? "pause" : "play";
  }
  return std::string(id);
}

// Shows the length of the current segment while recording; otherwise the playhead or the length of
// the active take. Without a meter or a take it is 0.
uint64_t toolbar_time_ms(const Studio& studio) {
  if (studio.recording) {
    const auto& capture = studio.recording->capture;
    if (!capture || !capture->meter) return 0;
    // Loaded once, so that the comparison and the subtraction below use the same number even if
    // the meter moves on in between.
    const uint64_t frames = capture->meter->frames.load();
    // The difference is unsigned and would wrap if the count were below the start of the segment.
    // 96000 frames with a start of 48000 leave 48000, which is 1000 ms at a rate of 48000.
    const uint64_t segment = frames > capture->segment_start ? frames - capture->segment_start : 0;
    return samples_to_ms(segment, capture->format.sample_rate);
  }
  auto take = studio.active_take();
  if (!take) return 0;
  const uint32_t rate = (*take)->format.sample_rate;
  const TakeView& view = studio.take_view;
  // During playback a playhead of 0 is shown as zero time; when idle, 0 means that the length is
  // shown instead.
  if (studio.playback || view.playhead != 0) return samples_to_ms(view.playhead, rate);
  // The loaded audio's length; before it is loaded, the length the take records.
  if (view.total_samples == 0) return (*take)->duration();
  return samples_to_ms(view.total_samples, rate);
}

std::string time_label(uint64_t ms) {
  // Large enough for any value: the highest 64-bit count has 15 digits of minutes, which makes 26
  // characters and the terminator.
  char text[48];
  // 83456 ms gives 1 minute, 83 % 60 = 23 seconds and 456 ms, so "01:23.456" between the spaces.
  // Minutes do not roll over into hours: 3600000 ms reads "60:00.000".
  std::snprintf(
      text, sizeof text, "   %02llu:%02llu.%03llu ", static_cast<unsigned long long>(ms / 60000),
      static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000));
  return text;
}

std::vector<MenuEntry> more_menu(Workspace workspace, bool episode_chosen, bool enabled) {
  const bool podcast = workspace == Workspace::Podcast;
  const bool book = workspace == Workspace::Audiobook;
  const bool script = !podcast;
  // The parameter hides the function of the same name in this body. Episode rows need both the
  // podcast workspace and a chosen episode.
  const bool episode = podcast && episode_chosen;
  const Row rows[] = {
      {"workspace:dialogue", "text.bubble", "Dialogue", true},
      {"workspace:audiobook", "book", "Audiobook", true},
      {"workspace:podcast", "mic.badge.plus", "Podcast", true},
      {"", "", "", true},
      {"New Episode", "plus", "New Episode…", podcast},
      {"Episodes", "list.bullet", "Episodes…", podcast},
      {"Host Inputs", "slider.horizontal.3", "Host Inputs…", podcast},
      {"Edit Episode", "pencil", "Edit Episode…", episode},
      {"Episode Notes", "note.text", "Agenda and Notes…", episode},
      {"pod-transcribe", "captions.bubble", "Transcribe Both Hosts", episode},
      {"mode-tracks", "rectangle.split.2x1", "Switch Reading View", script},
      {"conversation", "play.square.stack", "Play Through", script},
      {"Generate", "waveform.badge.plus", "Generate Speech…", script},
      {"Generate Missing Lines", "waveform.path.badge.plus",
       book ? "Generate Missing Passages…" : "Generate Missing Lines…", script},
      {"Review", "play.rectangle", book ? "Review Passages…" : "Review Lines…", script},
      {"Audio Check", "checkmark.circle", "Audio Check…", true},
      {"", "", "", true},
      {"Connect Agent", "terminal", "Connect Agent…", true},
      {"Session", "slider.horizontal.3", "Settings…", true},
      {"Audio Setup", "mic", "Audio Setup…", true},
      {"", "", "", true},
      {"New Project", "doc.badge.plus", "New Project…", true},
      {"open", "folder", "Open Project…", true},
      {"Export Script", "doc.text", "Export Script…", script},
      {"folder", "folder.badge.gearshape", "Show Project in Files", true},
      {"", "", "", true},
      {"Welcome", "sparkles", "Guided Session…", true},
      {"Shortcuts", "keyboard", "Keyboard Shortcuts", true},
  };
  const char* current =
      by_studio(workspace, "workspace:dialogue", "workspace:audiobook", "workspace:podcast");
  std::vector<MenuEntry> entries = present_entries(rows, enabled);
  // Matched by command and not by index, because positions shift when rows are left out. The three
  // workspace rows are always present, so one of them gets the mark.
  for (auto& entry : entries) entry.checked = entry.command == current;
  return entries;
}

std::vector<MenuEntry> line_menu(bool has_take, bool archived) {
  const bool live = !archived;
  // An archived line counts as having no take here, which removes the take rows even when has_take
  // is true. Editing, copying the id, alternates, moving and restoring remain.
  const bool take = live && has_take;
  const Row rows[] = {
      {"edit-row", "pencil", "Edit Dialogue and Notes", true},
      {"Edit Line", "list.bullet", "Line Details…", true},
      {"copy-id", "doc.on.doc", "Copy Line ID", true},
      {"variant", "plus.square.on.square", "Create Alternate", true},
      {"", "", "", true},
      {"record", "record.circle", "Record New Take", live},
      {"Generate", "waveform.badge.plus", "Generate Speech…", live},
      {"file", "square.and.arrow.down", "Import Audio…", live},
      {"Takes", "square.stack", "Choose Take…", take},
      {"transcribe", "text.word.spacing", "Transcribe with On-device speech", take},
      {"single", "square.and.arrow.up", "Export This Line", take},
      {"approve", "checkmark.circle", "Toggle Approval", take},
      {"flag", "flag", "Mark for Pickup", take},
      {"trash", "trash", "Trash Take", take},
      {"", "", "", live},
      {"move:up", "arrow.up", "Move Line Up", true},
      {"move:down", "arrow.down", "Move Line Down", true},
      {"archive", "archivebox", archived ? "Restore Line" : "Archive Line", true},
  };
  // Nothing in this menu is shown disabled; a command that does not apply is simply absent.
  return present_entries(rows, true);
}

// The whole menu is disabled while a recording runs, a sheet is open or an edit is pending.
std::vector<MenuEntry> more_menu(const Studio& studio) {
  const bool blocked = !studio.sheet.empty() || studio.tracks.edit_pending;
  return more_menu(studio.prefs.mode, !studio.prefs.episode.empty(), !studio.recording && !blocked);
}

std::vector<MenuEntry> line_menu(const Studio& studio) {
  const quorvel_core::Line* line = studio.selected_line();
  // Without a selected line the result is an empty list, so callers must cope with a menu that has
  // no entries.
  if (!line) return {};
  return line_menu(studio.active_take().has_value(), line->archived);
}

}  // namespace quorvel_gui
