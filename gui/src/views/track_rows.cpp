/*
 * Draws the scrolling list of script lines, with the words of a line on the left and its take on
 * the right. draw_track_list opens the child window, scrolls a requested row into view, places the
 * column divider and then has a clipper ask track_rows for the rows in sight. render_track_row
 * joins left_side to a lane, which holds a full editor for the selected take or a compact block
 * for other takes and a live recording. Rows share one height, because scrolling and clipping
 * compute a row's place as its number times that height.
 */
#include "quorvel/gui/views/track_rows.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/views/listeners.hpp"
#include "quorvel/gui/views/row_editor.hpp"
#include "quorvel/gui/views/waveform.hpp"

namespace quorvel_gui::view {

namespace {

using quorvel_core::Line;

// The lane's share of a take: duration / scale, between 1 % and the whole lane.
float lane_share(uint64_t duration_ms, uint64_t scale_ms) {
  // Without a scale there is nothing to divide by, so the take gets the whole lane.
  if (scale_ms == 0) return 1.0f;
  // On a scale of 12000 ms a take of 3000 ms gets 0.25 of the lane. One of 50 ms would get about
  // 0.004 and is raised to 0.01 so that it stays visible; one of 30000 ms is held at 1.
  const double share = static_cast<double>(duration_ms) / static_cast<double>(scale_ms);
  return static_cast<float>(std::clamp(share, 0.01, 1.0));
}

// Gives two decimals: 1234 ms becomes "1.23 s". Even the largest uint64_t needs 22 characters, so
// the buffer is long enough.
std::string seconds_text(uint64_t ms) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f s", static_cast<double>(ms) / 1000.0);
  return buffer;
}

// Prefers the "line_notes" entry and falls back to the direction when the entry is absent, empty
// or not a string. The result can be empty, which left_side checks before adding a text.
std::string second_line(const Line& line) {
  if (const auto found = line.extra.find("line_notes");
      found != line.extra.end() && found->second.is_string()) {
    // get_ref throws on a value of another type, so the is_string test above has to come first.
    const auto& notes = found->second.get_ref<const std::string&>();
    if (!notes.empty()) return notes;
  }
  return line.direction;
}

// Rows fill the list's width, but are never narrower than 200 px.
float row_width() {
  // The available width is counted from the cursor in the current ImGui window, so the answer
  // depends on where this is called.
  return std::max(ImGui::GetContentRegionAvail().x, 200.0f);
}

// The divider between the script column and the take lanes: an 8 px grip centred on the
// column's edge, over the rows in view (`rows` px high in all). It is placed before the rows so
// that it takes the pointer from them.
struct ColumnEdge {
  float edge = 0;  // the column's edge, in window pixels
  float top = 0;   // and the part of it in view
  float bottom = 0;
  bool active = false;  // under the pointer or being dragged
};
// Draws the grip, lets it handle a drag and returns the edge as it stands afterwards, so that the
// line drawn later matches the rows of the same frame.
ColumnEdge column_divider(const Kit& kit, Studio& studio, float pane, float rows) {
  const ImVec2 view = ImGui::GetWindowPos();
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  // The grip ends at the window's bottom or at the last row, whichever comes first. With the
  // window at y 100 and 600 px high, three rows of 104 px starting at 100 end it at 412, not 700.
  const float bottom = std::min(view.y + ImGui::GetWindowHeight(), cursor.y + rows);
  // With all rows scrolled out above, the default result has equal top and bottom, and
  // draw_track_list then draws no line.
  if (bottom <= view.y) return {};
  const float left = cursor.x;
  const float edge = left + track_script_width(pane, studio.prefs.column);
  Node grip = button(kit, "separator");
  grip.hover_ = 0;
  grip.pressed_ = 0;
  // IsItemDeactivated speaks of the last submitted ImGui item, so this has to run right after the
  // grip's own item. The threshold of 0 makes a drag count from its first pixel, and the
  // horizontal delta ignores purely vertical movement.
  grip.pointer = [&studio, left, pane](const Node& node) {
    // A press alone leaves the split where it is.
    if (node.held && ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0).x != 0) {
      listeners::drag_divider(studio, ImGui::GetIO().MousePos.x, left, pane);
    } else if (ImGui::IsItemDeactivated()) {
      listeners::release_divider(studio);
    }
  };
  // Starting 4 px left of the edge centres the 8 px grip on it.
  draw_at(kit, grip, {edge - 4, view.y}, {8, bottom - view.y});
  // The rows start at the cursor, so it goes back to where it was before the grip was drawn.
  ImGui::SetCursorScreenPos(cursor);
  // A drag this frame has moved the edge already.
  return {left + track_script_width(pane, studio.prefs.column), view.y, bottom,
          grip.hovered || grip.held};
}

// Four grid lines at fifths of the lane, under whatever it holds.
void grid_paint(Node& lane, uint32_t color) {
  // The callback runs when the lane is drawn, after this function has returned, so it keeps its
  // own copy of the colour.
  lane.paint = [color](ImDrawList& list, ImVec2 min, ImVec2 max) {
    for (int i = 1; i < 5; ++i) {
      // In a lane 500 px wide the lines fall at 100, 200, 300 and 400 px. Rounding down keeps them
      // on whole pixels.
      const float x = std::floor(min.x + (max.x - min.x) * static_cast<float>(i) / 5.0f);
      list.AddLine({x, min.y}, {x, max.y}, rgb(color));
    }
  };
}

// Builds the script half of a row: the selection bar, the number, the words with their badges, and
// the record button. The prefix holds the row's number and goes in front of the commands, so a
// press tells which row it belongs to.
Node left_side(const Kit& kit, Studio& studio, const std::string& prefix, std::size_t index,
               const Line& line, bool selected, bool live, bool read_fails, float text_size) {
  const Palette& palette = kit.palette;
  Node side = row(2);
  side.background(0).fill(selected ? palette.highlight() : palette.background());
  if (selected)
    side.add(custom(3, track_row_height(text_size), nullptr))
        .fill(live ? palette.danger() : palette.accent());

  Node number = button(kit, prefix + "choose");
  number.size_to(32, 44);
  number.tooltip = "Drag to reorder · Click to select multiple lines";
  // The number is both a button and a drag handle: a click runs "choose", a drag carries the
  // line's id and text.
  row_drag_source(kit, studio, number, {line.id, line.text});
  if (studio.chosen.contains(line.id)) {
    number.add(text(kit, "✓", 12, 500, palette.accent()));
  } else {
    // The index is the line's place in the whole project, not in the visible list, so a filtered
    // list keeps the project's numbering.
    number.add(text(kit, std::to_string(index + 1), 12, 500,
                    selected ? palette.accent() : palette.tertiary()));
  }
  side.add(std::move(number));

  Node& words = side.add(column(3)).grow().min_width(0);
  Node& top = words.add(row(2)).height(21);
  top.add(text(kit, speaker_name(studio.store.project, line), 13, 600,
               character_color(studio.store.project, line, palette)))
      .truncated();
  if (line.archived) top.add(text(kit, "Archived", 12, 400, palette.secondary()));
  if (line.changed()) {
    top.add(button(kit, prefix + "ack"))
        .add(text(kit, "Script changed", 12, 400, palette.warning()));
  }
  // render_track_row sets this for unselected rows alone, so the badge goes away when its row is
  // selected.
  if (read_fails) {
    Node check = button(kit, prefix + "Check Recording");
    check.add(icon(kit, "triangle-alert", 14, palette.warning()));
    check.add(text(kit, "Check", 12, 400, palette.warning()));
    top.add(std::move(check));
  }
  if (line.status == "approved") top.add(icon(kit, "circle-check", 14, palette.success()));
  if (line.status == "needs_rerecord") top.add(icon(kit, "flag", 13, palette.warning()));
  top.add(spacer());
  // The actions of the working row; the others act on a row after selecting it.
  if (selected) {
    top.add(icon_button(kit, prefix + "edit-row", "pencil", 25, 14, palette.secondary()));
    // One command serves both directions; the icon tells whether a press will archive the line or
    // bring it back.
    top.add(icon_button(kit, prefix + "archive", line.archived ? "undo-2" : "trash", 25, 14,
                        palette.secondary()));
    // The same command that a secondary click on the row emits in draw_track_list.
    top.add(icon_button(kit, prefix + "Line", "ellipsis", 25, 14, palette.secondary()));
  }
  Node& said = words.add(text(kit, line.text, text_size, selected ? 500 : 400, palette.text()));
  // The line height is 1.3 times the text size, and track_row_height leaves room for two such
  // lines.
  said.wrapped(text_size * 1.3f);
  said.lines(selected ? 0 : 2);
  if (const std::string extra = second_line(line); !extra.empty()) {
    words.add(text(kit, extra, 12, 400, palette.secondary())).truncated();
  }

  if (selected || live) {
    Node record = button(kit, prefix + "record");
    record.size_to(30, 30)
        .fill(palette.background())
        .border(live ? palette.danger() : palette.border(), 1);
    record.center_main().rounded(15);
    record.tooltip = live ? "Stop and save" : "Record this line   Space";
    // A 14 px square with radius 7 is a circle; while live it becomes a smaller square with
    // slightly rounded corners.
    record.add(custom(live ? 12 : 14, live ? 12 : 14, nullptr))
        .fill(palette.danger())
        .rounded(live ? 3 : 7);
    side.add(std::move(record));
  }
  return side;
}

// The drag preview's text of a line's take: the speaker and the take.
std::string take_drag_label(const Studio& studio, const Line& line,
                            const quorvel_core::Take& take) {
  return speaker_name(studio.store.project, line) + " · " + take.id;
}

// Fills the selected row's lane with a header of controls above the waveform. The commands have no
// row prefix, since just one row at a time gets this editor. The parts are built through
// references into editor, which is moved into the lane as the last step.
void take_editor(const Kit& kit, Studio& studio, Node& lane, const Line& line,
                 const quorvel_core::Take& take, bool playing, float lane_width,
                 uint64_t scale_ms) {
  const Palette& palette = kit.palette;
  Node editor = column(0);
  editor.grow().min_width(0);
  Node& header = editor.add(row(3)).height(28).padding(step(1), 0);
  Node& grip = header.add(button(kit, "move-take"));
  grip.padding(1, 0);
  grip.tooltip = "Drag take to a line · Alt to copy";
  const std::string label = take_drag_label(studio, line, take);
  // The leading false and the two zeros stand for the whole take; the "move-range" handle below
  // passes true and the bounds of the selection.
  region_drag_source(kit, studio, grip, {false, 0, 0, line.id, take.id, label});
  grip.add(icon(kit, "grip-vertical", 15, palette.accent()));
  Node& takes = header.add(button(kit, "Takes"));
  takes.padding(step(1), 0);
  takes.add(text(kit, tracks::take_label(take.id), 13, 500, palette.text()));
  takes.add(icon(kit, "chevron-down", 12, palette.secondary()));
  header.add(icon_button(kit, "play:active", playing ? "square" : "play", 23, 14));
  header.add(spacer());
  const auto& view = studio.take_view;
  const bool ranged = studio.wave.selection.has_value();
  // A selection brings its own drag handle, so the clipboard's handle is shown just while nothing
  // is selected.
  if (!ranged && studio.wave.clipboard) {
    Node& clip = header.add(button(kit, "move-clipboard"));
    clip.tooltip = "Drag the last cut or copy to a line";
    region_drag_source(kit, studio, clip, {false, 0, 0, {}, {}, "Clipboard"});
    clip.add(icon(kit, "grip-vertical", 14, palette.accent()));
    clip.add(text(kit, "Clip", 12, 500, palette.accent()));
  }
  if (ranged) {
    Node& drag = header.add(button(kit, "move-range"));
    region_drag_source(kit, studio, drag,
                       {true, studio.wave.selection->first, studio.wave.selection->second,
                        studio.prefs.line, take.id, label});
    drag.add(icon(kit, "grip-vertical", 14, palette.accent()));
    drag.add(text(kit, "Drag", 12, 500, palette.accent()));
    Node& cut = header.add(button(kit, "cut"));
    cut.height(25).padding(step(1), 0);
    cut.add(icon(kit, "scissors", 14, palette.secondary()));
    cut.add(text(kit, "Cut", 12, 400, palette.text()));
    header.add(button(kit, "trim"))
        .height(25)
        .padding(step(1), 0)
        .add(text(kit, "Trim", 12, 400, palette.text()));
  } else {
    // The scroll buttons appear from a zoom factor of 2, the same limit at which the waveform
    // below takes the whole lane.
    if (waveform::zoom_factor(view.zoom, view.total_samples) >= 2) {
      header.add(icon_button(kit, "left", "chevron-left", 24, 14));
      header.add(icon_button(kit, "right", "chevron-right", 24, 14));
    }
    // The playhead must lie strictly inside the take, since a split at either end would leave one
    // part empty. Playback hides the button.
    if (view.playhead > 0 && view.playhead < view.total_samples && !studio.playback) {
      header.add(icon_button(kit, "split", "scissors", 24, 14));
    }
  }
  header.add(icon_button(kit, "unzoom", "zoom-out", 24, 14));
  header.add(icon_button(kit, "zoom", "zoom-in", 24, 14));
  if (!ranged) header.add(icon_button(kit, "single", "arrow-down", 24, 14));

  Node& holder = editor.add(row(0));
  holder.padding(2, 0);
  Node wave = render_waveform(kit, studio, kRowWaveHeight);
  track_drop_target(kit, studio, wave, studio.prefs.line, true);
  // When not zoomed in, the waveform's width follows the duration on the shared scale, so the
  // lengths of takes can be compared between rows.
  const float share = waveform::zoom_factor(view.zoom, view.total_samples) >= 2
                          ? 1.0f
                          : lane_share(take.duration(), scale_ms);
  // The 4 px are the holder's padding of 2 on both sides. A lane of 604 px and a share of 0.25
  // give 150 px, and the lower limit keeps the width positive in a very narrow lane.
  wave.width(std::max(1.0f, (lane_width - 4) * share));
  holder.add(std::move(wave));
  lane.add(std::move(editor));
}

// Draws a take as one block whose width follows its duration. It serves the takes of unselected
// rows and the running recording of the selected one; the selected row's finished take goes to
// take_editor instead.
void overview(const Kit& kit, Studio& studio, Node& lane, const std::string& prefix,
              std::size_t index, const Line& line, const quorvel_core::Take* take, bool live,
              bool playing, float lane_width, uint64_t scale_ms) {
  const bool dark = kit.palette.dark();
  const bool approved = line.status == "approved";
  uint32_t background = approved ? (dark ? 0x245744 : 0xD2F3E5) : (dark ? 0x214365 : 0xD4E9FD);
  uint32_t border = approved ? (dark ? 0x347056 : 0xACE2CD) : (dark ? 0x31577C : 0xBCD9F4);
  // A recording overrides the fill and the border, while the bars keep the colour chosen by the
  // approval state.
  if (live) {
    background = 0xB43844;
    border = dark ? 0xFF514B : 0xF33835;
  }
  const uint32_t wave = approved ? (dark ? 0x7DE0B6 : 0x187550) : (dark ? 0x83C5FF : 0x1467B7);
  // The recording's own running time is used while live, so the block widens as the recording goes
  // on.
  const uint64_t duration = live ? studio.recording_ms() : (take ? take->duration() : 0);

  tracks::Peaks peaks;
  if (live) {
    // The levels go into a shared vector of their own, which the paint callback below keeps alive
    // until the block is drawn.
    peaks = std::make_shared<const std::vector<float>>(studio.live_levels().levels);
  } else {
    peaks = studio.track_peaks(index);
  }
  // While live the block is a plain column, so it takes no click, and the tests below leave out
  // dropping and dragging too.
  Node region = live ? column(0) : button(kit, prefix + "open-wave");
  region.axis = Node::Axis::Column;
  region.center_main_ = false;
  if (!live) track_drop_target(kit, studio, region, line.id, false);
  if (!live && take) {
    region_drag_source(kit, studio, region,
                       {false, 0, 0, line.id, take->id, take_drag_label(studio, line, *take)});
  }
  region.width(std::max(1.0f, lane_width * lane_share(duration, scale_ms)))
      .height(64)
      .fill(background)
      .border(border, 1);
  std::optional<float> head;
  if (playing && studio.take_view.total_samples > 0) {
    head = static_cast<float>(
        static_cast<double>(studio.take_view.playhead) /
        static_cast<double>(std::max<uint64_t>(1, studio.take_view.total_samples)));
  }
  // Drawing happens after this function has returned, so the callback holds copies and no
  // references to locals.
  region.paint = [peaks, wave, head](ImDrawList& list, ImVec2 min, ImVec2 max) {
    // The peaks may be null, in which case no bars are drawn. The 20 px left free at the bottom
    // are for the play button and label. The shift turns 0xRRGGBB into 0xRRGGBBAA with full
    // opacity: 0x83C5FF becomes 0x83C5FFFF.
    if (peaks)
      paint_bars(list, {min.x + 1, min.y + 4}, {max.x - 1, max.y - 20}, *peaks, wave << 8 | 0xFF,
                 0.88f);
    if (head) {
      const float x = min.x + (max.x - min.x) * std::clamp(*head, 0.0f, 1.0f);
      list.AddLine({x, min.y}, {x, max.y}, rgb(0xFFCFA1), 1.5f);
    }
  };
  // The spacer takes the free height and pushes the label bar to the bottom of the block.
  region.add(spacer());
  if (!live && take) {
    Node& bar = region.add(row(1));
    bar.padding(1, 0);
    bar.add(icon_button(kit, prefix + "play", playing ? "square" : "play", 19, 13, wave));
    bar.add(text(kit, tracks::take_label(take->id) + "   ·   " + seconds_text(take->duration()), 11,
                 400, wave))
        .truncated();
  }
  lane.add(std::move(region));
}

}  // namespace

// Converts a linear peak to decibels: 1.0 gives "0.0 dB" and 0.5 gives "-6.0 dB". Silence is
// raised to 0.000001, which reads "-120.0 dB", because the logarithm of zero is minus infinity.
std::string level_chip_text(float peak) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f dB",
                20.0 * std::log10(std::max(static_cast<double>(peak), 0.000001)));
  return buffer;
}

// A share of 0.38 in a row of 1000 px gives 380 px. NaN and infinity count as one half, tested
// before the clamp because clamp does not filter out NaN. The divider and the rows both use this
// function, which keeps them aligned.
float track_script_width(float row_width, float share) {
  // Rounded, so that a share the divider gives for 380 px is 380 px.
  return std::round(row_width * std::clamp(std::isfinite(share) ? share : 0.5f, 0.0f, 1.0f));
}

float track_row_height(float text_size) {
  // Up to a text size of about 15 the minimum of 104 px applies: size 14 would need 101.1 px,
  // while size 16 needs 106.4 px.
  return std::max(104.0f, text_size * 2.65f + 64.0f);
}

// Three numberings meet here: n is a row of the list, position a place among the visible lines and
// index a place in the project's lines. They differ when the list is filtered or the new-line
// editor takes up a row.
Node render_track_row(const Kit& kit, Studio& studio, std::size_t n, std::size_t selected,
                      uint64_t scale_ms, float text_size) {
  const float height = track_row_height(text_size);
  const auto position = tracks::row_line(studio.tracks.editor, n);
  const auto& lines = studio.store.project.lines;
  // The tests run in this order because each one needs the value checked before it. A row that
  // fails becomes a blank of full height, so the rows after it keep their places.
  if (!position || *position >= studio.visible.size() ||
      studio.visible[*position] >= lines.size()) {
    Node blank = row(0);
    blank.height(height).grow();
    return blank;
  }
  const std::size_t index = studio.visible[*position];
  const Line& line = lines[index];
  const Palette& palette = kit.palette;
  // Row 4 gets the prefix "track:4:", and its record button then sends "track:4:record".
  const std::string prefix = "track:" + std::to_string(n) + ":";

  const bool is_selected = n == selected;
  const tracks::LiveLevels levels = is_selected ? studio.live_levels() : tracks::LiveLevels{};
  // A paused recording does not count as live, so during a pause the row shows its take or the
  // empty prompt again.
  const bool live = is_selected && studio.recording && !levels.paused;
  const quorvel_core::Take* take = line.active();
  const bool playing = is_selected && studio.playback.has_value();
  const bool read_fails = !is_selected && take && take->transcript &&
                          tracks::cached_read_check(studio.tracks.read_checks, line);

  // The row's click selects its line; the controls inside run their own commands.
  Node frame = button(kit, prefix + "select-row");
  frame.gap_ = 0;
  frame.center_main_ = false;
  frame.hover_ = 0;
  frame.pressed_ = 0;
  frame.radius_ = 0;
  frame.height(height).grow();
  track_row_drop_target(kit, studio, frame, n, line.id);
  const float width = row_width();
  const float left = track_script_width(width, studio.prefs.column);
  Node side = left_side(kit, studio, prefix, index, line, is_selected, live, read_fails, text_size);
  side.width(left).height(height);
  frame.add(std::move(side));

  Node lane = row(0);
  // The lane takes exactly what the script column leaves, so the two widths add up to the row's.
  const float lane_width = width - left;
  lane.width(lane_width)
      .height(height)
      .fill(is_selected ? palette.highlight() : palette.alternate());
  grid_paint(lane, is_selected ? palette.pick(0x324865, 0xDBE8FA) : palette.subtle_border());
  if (live) {
    Node& chip = lane.add(row(0));
    chip.padding(step(1), 1).rounded(4).fill(0x28292D);
    if (levels.clip) {
      chip.add(text(kit, "CLIP", 11, 600, palette.danger()));
    } else {
      chip.add(text(kit, level_chip_text(levels.latest), 11, 500, palette.success()));
    }
  }
  // The order of the cases matters: a selected row that is not live is settled by the first two,
  // so the last one gets unselected takes and the live recording. An unselected line without a
  // take keeps a bare lane with its grid.
  if (is_selected && take && !live) {
    take_editor(kit, studio, lane, line, *take, playing, lane_width, scale_ms);
  } else if (is_selected && !live) {
    Node& empty = lane.add(row(3));
    empty.padding(step(2), 0);
    empty.add(text(kit, "Space to record", 13, 400, palette.secondary())).truncated();
    empty.add(text(kit, "or", 13, 400, palette.tertiary()));
    Node& generate = empty.add(button(kit, "Generate:empty"));
    generate.height(28).padding(step(2), 0).fill(palette.pick(0x323235, 0xFFFFFF));
    generate.add(icon(kit, "audio-lines", 15, palette.accent()));
    generate.add(text(kit, "Generate…", 13, 500, palette.accent()));
  } else if (take || live) {
    overview(kit, studio, lane, prefix, index, line, take, live, playing, lane_width, scale_ms);
  }
  frame.add(std::move(lane));
  return frame;
}

// Builds the rows from first up to but not including last, cut off at the number of rows. The
// selected line is translated into a row number once, so the rows can simply compare it with their
// own.
std::vector<Node> track_rows(const Kit& kit, Studio& studio, std::size_t first, std::size_t last,
                             float text_size) {
  std::vector<Node> rows;
  const std::size_t count = tracks::row_count(studio.tracks.editor, studio.visible.size());
  const std::size_t selected =
      tracks::line_row(studio.tracks.editor, studio.selected_visible_index());
  for (std::size_t n = first; n < std::min(last, count); ++n) {
    rows.push_back(render_track_row(kit, studio, n, selected, studio.tracks.scale_ms, text_size));
  }
  return rows;
}

// Returns the width measured inside the child window, the same one that the divider works with.
// BeginChild needs its EndChild on every path, so there is no early return in between.
float draw_track_list(const Kit& kit, Studio& studio, ImVec2 size, float text_size) {
  ImGui::BeginChild("track-list", size, false);
  const float pane = row_width();
  const float height = track_row_height(text_size);
  const std::size_t count = tracks::row_count(studio.tracks.editor, studio.visible.size());
  // The selected row comes into view once when the model asks (after a selection, a move, a
  // save or a drop), at its row under the new-line editor.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The storage belongs to the child window and lasts between frames, which is how a request
  // already carried out is recognised.
  const ImGuiID asked = ImGui::GetID("reveal");
  // Stored as the row plus one, so 0 can mean that nothing is asked: row 0 is kept as 1. The cap
  // keeps the number within an int.
  const std::size_t wanted =
      studio.window.scroll_to && count > 0
          ? std::min<std::size_t>(tracks::line_row(studio.tracks.editor, *studio.window.scroll_to),
                                  1 << 30) +
                1
          : 0;
  // Acts just on a change, so the user can scroll away while the request still stands. Its end is
  // stored as 0, and a later request for the same row then scrolls again.
  if (static_cast<int>(wanted) != storage->GetInt(asked, 0)) {
    storage->SetInt(asked, static_cast<int>(wanted));
    if (wanted > 0) {
      const float top = static_cast<float>(wanted - 1) * height;
      const float shown = ImGui::GetWindowHeight();
      if (top < ImGui::GetScrollY() || top + height > ImGui::GetScrollY() + shown) {
        // A row that is not fully in view is centred. Row 20 at 104 px starts at 2080; in a window
        // of 520 px the offset is 208, which scrolls to 1872. The first rows would give a negative
        // value and stop at 0.
        ImGui::SetScrollY(std::max(0.0f, top - (shown - height) / 2));
      }
    }
  }

  // Any spacing between items would add to the row height and put the rows out of step with the
  // clipper and the scroll position.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  const ColumnEdge divider = column_divider(kit, studio, pane, static_cast<float>(count) * height);
  ImGuiListClipper clipper;
  // Passing the height spares the clipper from measuring a first row. The cap lets the count fit
  // its int.
  clipper.Begin(static_cast<int>(std::min<std::size_t>(count, 1 << 30)), height);
  while (clipper.Step()) {
    const auto first = static_cast<std::size_t>(clipper.DisplayStart);
    auto rows =
        track_rows(kit, studio, first, static_cast<std::size_t>(clipper.DisplayEnd), text_size);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Position and width are read before the row is drawn, because drawing moves the cursor and
      // the bottom line still needs them.
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const float row_width = ImGui::GetContentRegionAvail().x;
      const auto& editor = studio.tracks.editor;
      Node& row = rows[i];
      // The open editor takes the place of the node built for this row and gets the same height,
      // so the rows below stay put.
      if (editor.open && editor.row == first + i) {
        draw_row_editor(kit, studio, height);
      } else {
        draw(kit, row, row_width);
        // A secondary click anywhere on the row asks for its line's menu.
        if (row.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right) &&
            row.command.ends_with(":select-row")) {
          // "select-row" has 10 characters, so cutting them off "track:4:select-row" leaves the
          // prefix "track:4:" and the command becomes "track:4:Line".
          kit.frame.emit(row.command.substr(0, row.command.size() - 10) + "Line");
        }
      }
      // Drawn after the row, so the line lies on top of the row's last pixel.
      ImGui::GetWindowDrawList()->AddLine({at.x, at.y + height - 1},
                                          {at.x + row_width, at.y + height - 1},
                                          rgb(kit.palette.border()));
    }
  }
  clipper.End();
  ImGui::PopStyleVar();
  // The divider's line goes over the rows it lies on: the last pixel column of the script side
  // (ImGui centres a line half a pixel in). Its cursor wins over the rows' hand.
  if (divider.active) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  if (divider.bottom > divider.top) {
    const float x = divider.edge - 1;
    ImGui::GetWindowDrawList()->AddLine(
        {x, divider.top}, {x, divider.bottom},
        rgb(divider.active ? kit.palette.accent() : kit.palette.border()));
  }
  ImGui::EndChild();
  return pane;
}

// The card has a fixed size, so a long label is truncated and does not widen it.
Node take_drag_preview(const Kit& kit, std::string_view label) {
  Node card = row(step(2));
  card.size_to(290, 42).padding(3, 0).rounded(10).fill(kit.palette.pick(0x323235, 0xFFFFFF));
  card.add(icon(kit, "grip-vertical", 14, kit.palette.accent()));
  card.add(text(kit, label, 13, 400, kit.palette.text())).truncated().grow().min_width(0);
  return card;
}

}  // namespace quorvel_gui::view
