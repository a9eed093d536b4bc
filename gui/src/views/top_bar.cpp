/*
 * Builds the strip along the top of the window as one tree of nodes, reading the studio without
 * changing it. top_bar takes a snapshot, derives the toolbar items from it and looks them up by
 * id; an item's enabled flag decides whether its control is a button with a command or a dimmed
 * lookalike. The transport group and the clock come back as finished subtrees that are moved into
 * the bar. Controls are added from left to right, so the order of the add calls is the order on
 * screen.
 */
#include <string>

#include "quorvel/gui/views/main_window.hpp"

namespace quorvel_gui::view {

namespace {

constexpr uint32_t kRecordingRed = 0xF33835;
constexpr uint32_t kRecordingRedDark = 0xFF514B;
constexpr uint32_t kClockBackground = 0x10171C;
constexpr uint32_t kClockText = 0xBBEAFF;
constexpr uint32_t kClockDivider = 0x33414B;
constexpr uint32_t kPositionText = 0xA4CCDF;

// pick takes the dark theme's colour first and the light one second; swapped arguments would still
// compile.
uint32_t red(const Kit& kit) {
  return kit.palette.pick(kRecordingRedDark, kRecordingRed);
}

// Returns a pointer into the caller's vector, valid while that vector lives and keeps its elements
// in place. An unknown id gives nullptr, and the callers below dereference the result at once, so
// an id they ask for has to be in the list.
const ToolbarItem* find_item(const std::vector<ToolbarItem>& items, std::string_view id) {
  for (const auto& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

// A button when enabled; the same look without a command (so no click) when not.
Node item_button(const Kit& kit, const ToolbarItem& item, std::string_view command,
                 std::string_view icon_name, float side = 29, uint32_t colour = 0) {
  if (item.enabled) {
    Node node = icon_button(kit, command, icon_name, side, 16, colour);
    node.tooltip = item.label;
    return node;
  }
  Node node = row(0);
  node.size_to(side, side).center_main();
  node.add(icon(kit, icon_name, 16, kit.palette.tertiary()));
  return node;
}

// The transport group: the line before, play or pause, record, the line after.
Node transport_group(const Kit& kit, const Studio& studio, const std::vector<ToolbarItem>& items) {
  Node group = row(step(1));
  group.padding(step(1), step(1)).rounded(8).border(border_colour(kit), 1).fill(bar_colour(kit));
  // These references point into the vector that top_bar holds, so they must not outlive this call.
  const ToolbarItem& prev = *find_item(items, "prev");
  const ToolbarItem& transport = *find_item(items, "transport");
  const ToolbarItem& record = *find_item(items, "record");
  const ToolbarItem& next = *find_item(items, "next");
  // The command can depend on what the studio is doing; without a translation the item's id serves
  // as the command. For the icon, a recording takes precedence over playback.
  const std::string prev_command = translate_toolbar_command(studio, "prev").value_or("prev");
  group.add(item_button(kit, prev, prev_command,
                        studio.recording  ? "x"
                        : studio.playback ? "square"
                                          : "skip-back"));
  // The paused state is read off the item's label, so rewording "Resume" where the items are made
  // would leave the pause icon showing during a pause.
  const bool paused = transport.label == "Resume";
  const char* transport_icon = studio.recording  ? (paused ? "play" : "pause")
                               : studio.playback ? "square"
                                                 : "play";
  // The fallback here is "play", not the item's id.
  group.add(item_button(kit, transport,
                        translate_toolbar_command(studio, "transport").value_or("play"),
                        transport_icon));

  // A dot in recording red: round while idle, a rounded square while recording.
  const bool recording = studio.recording.has_value();
  const uint32_t dot = record.enabled ? red(kit) : kit.palette.tertiary();
  // Built by hand because its mark is a filled shape, not a named icon. When disabled it becomes a
  // plain row, which carries no command.
  Node recorder = record.enabled ? button(kit, "record") : row(0);
  recorder.size_to(29, 29).center_main();
  recorder.tooltip = recording ? "Stop and save   Space" : "Record   Space";
  Node& mark = recorder.add(Node{});
  // A radius of 8 on a 16 px square gives a full circle. The mark lives inside recorder, so it is
  // styled before recorder is moved into the group.
  mark.size_to(16, 16).fill(dot).rounded(recording ? 3 : 8);
  group.add(std::move(recorder));
  group.add(item_button(kit, next, "next", "skip-forward"));
  return group;
}

// The time of the selected take or the recording, and the selected line's position.
Node clock_box(const Kit& kit, const Studio& studio) {
  Node box = row(step(2));
  box.height(40).padding(step(3), 4).rounded(8).fill(kClockBackground).border(kClockDivider, 1);
  const bool recording = studio.recording.has_value();
  box.add(
      text(kit, time_label(toolbar_time_ms(studio)), 18, 400, recording ? red(kit) : kClockText));
  Node& divider = box.add(Node{});
  divider.size_to(1, 20).fill(kClockDivider);
  const std::size_t count = studio.visible.size();
  // The position counts from one: index 0 of 12 lines shows "1 / 12". An empty list shows "0 / 0"
  // without asking for a selected index.
  const std::size_t position = count == 0 ? 0 : studio.selected_visible_index() + 1;
  Node where = button(kit, "sidebar:position");
  where.padding(step(1), 0).height(28);
  where.add(
      text(kit, std::to_string(position) + " / " + std::to_string(count), 13, 400, kPositionText));
  box.add(std::move(where));
  return box;
}

}  // namespace

// Relies on the More item being the last that toolbar_items returns, while top_bar finds it by id;
// a new item appended after it would change this answer.
bool more_menu_enabled(const Studio& studio) {
  return toolbar_items(toolbar_snapshot(studio)).back().enabled;
}

Node top_bar(const Kit& kit, const Studio& studio, float width) {
  const ToolbarSnapshot snapshot = toolbar_snapshot(studio);
  // The items stay in this local for the whole function, because the find_item results point into
  // it.
  const std::vector<ToolbarItem> items = toolbar_items(snapshot);

  Node bar = row(step(2));
  bar.width(width).height(kTopBarHeight).padding(step(4), 0).fill(bar_colour(kit));
  bar.add(item_button(kit, *find_item(items, "sidebar"), "sidebar", "panel-left"));

  // The project's name and the window's subtitle; a click opens the project's menu.
  const ToolbarItem& more = *find_item(items, "more");
  // The "File" menu answers as the More menu does: not while recording or blocked.
  Node file = more.enabled ? button(kit, "File") : row(step(1));
  file.padding(step(2), 0).height(36).max_width(280).center_main_ = false;
  file.tooltip = "Project menu";
  // A minimum width of 0 lets the column shrink below the width of its texts, which are then
  // truncated.
  Node& names = file.add(column(0)).min_width(0);
  names.add(text(kit, snapshot.title, 14, 600)).truncated();
  names.add(text(kit, snapshot.subtitle, 11, 400, muted(kit))).truncated();
  file.add(icon(kit, "chevron-down", 16, muted(kit)));
  bar.add(std::move(file)).grow().min_width(120);

  bar.add(transport_group(kit, studio, items));
  bar.add(clock_box(kit, studio));
  bar.add(spacer()).grow();

  bar.add(item_button(kit, *find_item(items, "search"), "search", "search"));
  const bool tracks_view = !studio.prefs.prompter;
  // This item is not looked up in the list but made here, so that item_button can apply the same
  // enabled rule to it.
  const ToolbarItem mode{"mode-tracks", "mode-tracks", "", "Switch Reading View",
                         !snapshot.blocked && !snapshot.recording};
  bar.add(item_button(kit, mode, "mode-tracks", tracks_view ? "book-open" : "list"));
  bar.add(item_button(kit, *find_item(items, "Import Script"), "Import Script", "file-input"));
  const ToolbarItem& exporting = *find_item(items, "Export");
  // Export carries a caption beside its icon, so both of its states are laid out here instead of
  // in item_button.
  if (exporting.enabled) {
    Node node = button(kit, "Export");
    node.padding(step(3), 0).height(30).fill(kit.palette.control());
    node.tooltip = exporting.label;
    node.add(icon(kit, "share", 15, kit.palette.secondary()));
    node.add(text(kit, "Export", 13, 500));
    bar.add(std::move(node));
  } else {
    Node node = row(6);
    node.padding(step(3), 0).height(30);
    node.add(icon(kit, "share", 15, kit.palette.tertiary()));
    node.add(text(kit, "Export", 13, 500, kit.palette.tertiary()));
    bar.add(std::move(node));
  }
  // Settings stay available during a recording: unlike the reading view switch, this flag looks at
  // blocked alone.
  const ToolbarItem settings{"Session", "Session", "", "Settings", !snapshot.blocked};
  bar.add(item_button(kit, settings, "Session", "sliders-horizontal"));
  // Last: the More menu's opener, a button of the window's own (it runs no command).
  Node& opener = bar.add(row(0));
  opener.size_to(29, 29).center_main();
  // The opener is the same node in both states; just the icon's colour tells whether the menu is
  // available.
  opener.add(icon(kit, "ellipsis.circle", 16,
                  more.enabled ? kit.palette.pick(0xC0C0C6, 0x585A61) : kit.palette.tertiary()));
  return bar;
}

}  // namespace quorvel_gui::view
