/*
 * Draws the manuscript reader: a header, the passage in a scrolling page, and a bottom area with
 * the take's tools and waveform or a hint to record. draw_reader measures the bottom area first
 * and gives the page what is left. The page and the reader model talk through a shared scroll
 * handle: the model leaves a requested position, and the page reports its real position and sizes
 * back each frame. Buttons emit commands, except the take selector, which sets a flag in
 * MenuRequests.
 */
#include "quorvel/gui/views/reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/reader.hpp"
#include "quorvel/gui/views/palette.hpp"
#include "quorvel/gui/views/waveform.hpp"

namespace quorvel_gui::view {

namespace {

constexpr float kLevelStripHeight = 30;
constexpr std::size_t kLevelBars = 32;
constexpr uint32_t kLevelGreen = 0x34C759;
constexpr uint32_t kLevelOrange = 0xFF9F0A;
constexpr uint32_t kLevelRed = 0xFF453A;

// Either sign is enough: with the queue already empty, a pending deadline still counts as
// reviewing, so the Stop Review button stays available.
bool reviewing(const Studio& studio) {
  return !studio.review_queue.empty() || studio.review_deadline.has_value();
}

// A non-empty string under "line_notes" wins. A missing key, a value of another type or an empty
// string falls back to the line's direction, which may itself be empty.
std::string line_note(const quorvel_core::Line& line) {
  if (const auto found = line.extra.find("line_notes");
      found != line.extra.end() && found->second.is_string()) {
    std::string note = found->second.get<std::string>();
    if (!note.empty()) return note;
  }
  return line.direction;
}

// "Take 3" of "t003": the id less its leading "t".
std::string take_label(const quorvel_core::Take& take) {
  std::string_view id = take.id;
  if (!id.empty() && id.front() == 't') id.remove_prefix(1);
  return "Take " + std::string(id);
}

std::string take_figures(const quorvel_core::Take& take) {
  char peak[32];
  std::snprintf(peak, sizeof peak, "%.1f dBFS", std::isfinite(take.peak_dbfs) ? take.peak_dbfs : 0);
  return duration_text(take.duration()) + "   ·   " + peak;
}

// Decibels of a peak, quieter than -120 dBFS read as -120.
float level_db(float peak) {
  // The floor keeps log10 away from 0 and negative numbers, and non-finite input gets the same
  // floor. 20 * log10(1e-6) is -120.
  const float safe = std::isfinite(peak) ? std::max(peak, 1e-6f) : 1e-6f;
  return 20.0f * std::log10(safe);
}

Node level_bars(const Kit& kit, const Studio& studio) {
  Node bars = row(2);
  const auto& history = studio.recorder.history;
  // Before the history has any entry, the recorder's current level stands in for it.
  const float latest = history.empty() ? studio.recorder.level : history.back();
  // -60 dBFS lights nothing, 0 dBFS everything.
  const float lit = std::clamp((level_db(latest) + 60.0f) / 60.0f, 0.0f, 1.0f);
  // At -15 dBFS `lit` is 45 / 60 = 0.75, which lights 24 of the 32 bars; at -6 dBFS it is 0.9, and
  // 28.8 rounds to 29.
  const auto count = static_cast<std::size_t>(std::lround(lit * static_cast<float>(kLevelBars)));
  for (std::size_t i = 0; i < kLevelBars; ++i) {
    uint32_t colour = kit.palette.pick(0x3C3C40, 0xDEDFE3);
    if (i < count) {
      // In integer arithmetic the limits are 28 and 24, so bars 0 to 23 are green, 24 to 27 orange
      // and 28 to 31 red. Red has to be tested first, because those bars pass the orange test as
      // well.
      colour = i >= kLevelBars * 9 / 10  ? kLevelRed
               : i >= kLevelBars * 3 / 4 ? kLevelOrange
                                         : kLevelGreen;
    }
    bars.add(Node{}).size_to(4, 12).rounded(1).fill(colour);
  }
  return bars;
}

// The meter is always there; the state label appears only while recording, and the review buttons
// only while reviewing. Both groups can show at once.
Node level_strip(const Kit& kit, const Studio& studio) {
  Node strip = row(step(2));
  strip.height(kLevelStripHeight).padding(step(4), 0);
  strip.add(level_bars(kit, studio));
  const bool paused = studio.live_levels().paused;
  if (studio.recording) strip.add(bold_text(kit, paused ? "Paused" : "Recording", 13));
  strip.add(spacer());
  if (reviewing(studio)) {
    Node resume = button(kit, "reset");
    resume.padding(step(2), 0).height(28);
    resume.add(text(kit, "Resume Review", 13));
    strip.add(std::move(resume));
    strip.add(pill_button(kit, "review", "Stop Review"));
  }
  return strip;
}

Node no_take_row(const Kit& kit) {
  Node hint = row(step(2));
  hint.height(44).padding(step(4), 0).center_main();
  hint.add(text(kit, "Press", 13, 400, muted(kit)));
  Node& key = hint.add(row(0));
  key.padding(step(2), 2).rounded(4).border(border_colour(kit), 1);
  key.add(text(kit, "Space", 12, 500));
  hint.add(text(kit, "to record", 13, 400, muted(kit)));
  Node generate = button(kit, "Generate:passage");
  generate.padding(step(2), 0).height(28);
  generate.add(icon(kit, "audio-lines", 15, kit.palette.secondary()));
  generate.add(text(kit, "Generate Voice…", 13));
  hint.add(std::move(generate));
  return hint;
}

Node no_passage(const Kit& kit) {
  Node state = column(step(3));
  state.center_cross().center_main().padding(step(6), step(10));
  state.add(icon(kit, "book-open", 46, kit.palette.tertiary()));
  state.add(text(kit, "Bring in a manuscript", 24, 700));
  state.add(text(kit, "Record a chapter one passage at a time.", 13, 400, muted(kit)));
  Node& actions = state.add(row(step(2)));
  actions.add(pill_button(kit, "Add Line", "New Passage"));
  actions.add(primary_button(kit, "Import Script", "Import Manuscript…"));
  return state;
}

// The page in its own scrolling child: applies what the model asked for, reports what it laid
// out, and tells a hand scroll during a live take.
void draw_page(const Kit& kit, const Studio& studio, const quorvel_core::Line& line, ImVec2 min,
               ImVec2 size) {
  // The handle is reached through a pointer, so it can be written here although `studio` is const.
  reader::ScrollHandle& handle = *studio.reader.scroll;
  ImGui::SetCursorScreenPos(min);
  // The line's id names the child window, so ImGui keeps a separate scroll position for each
  // passage. The same string names the area reported to the frame.
  const std::string id = "page-" + line.id;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::BeginChild(id.c_str(), size, false, ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  // Copied before the reset because the request is needed twice more below: to tell a hand scroll
  // from a requested one, and to store the new position.
  const std::optional<float> requested = handle.request;
  if (requested) {
    ImGui::SetScrollY(*requested);
    handle.request.reset();
  }
  const float width = ImGui::GetContentRegionAvail().x;
  Node page = column(0);
  page.padding(44, 32).center_cross();
  // The 88 is the page's side padding of 44 taken twice, so a narrow window shrinks the text
  // column instead of pushing it past the edge.
  page.add(reader_page(kit, studio, line)).width(std::min(kReaderPageWidth, width - 88));
  const ImVec2 top = ImGui::GetCursorScreenPos();
  draw(kit, page, width);
  kit.frame.place(id, top, {top.x + width, top.y + page.extent.y});

  const float now = ImGui::GetScrollY();
  // The wheel counts at once. A scrollbar drag is recognised by a position that differs from the
  // stored one while the left button is down; frames with a request are left out, since there the
  // page is being moved by the model.
  const bool by_hand =
      ImGui::IsWindowHovered() && (ImGui::GetIO().MouseWheel != 0 ||
                                   (!requested && now != handle.position && ImGui::IsMouseDown(0)));
  // Once `manual` is set the command is no longer emitted, so a long scroll does not keep
  // repeating it.
  if (by_hand && reader::live(studio) && !studio.reader.manual) kit.frame.emit("reader:manual");
  // What was asked for is where the page stands from the next frame on.
  handle.position = requested ? *requested : now;
  handle.viewport = size.y;
  // The passage is the page's only child, and its extent is known here because draw has already
  // laid it out. It excludes the page's own padding.
  handle.item_height = page.children.front().extent.y;
  ImGui::EndChild();
}

}  // namespace

// Builds the bar above the page. Without a selected line or a chapter the title is empty, but the
// controls stay in place.
Node reader_header(const Kit& kit, const Studio& studio) {
  const bool live = reader::live(studio);
  const bool autoscroll = studio.prefs.autoscroll;
  Node header = row(step(2));
  header.height(kReaderHeaderHeight).padding(step(4), 0).fill(bar_colour(kit));
  header.add(icon(kit, "book-open", 16, kit.palette.secondary()));
  const quorvel_core::Line* line = studio.selected_line();
  std::string chapter;
  if (line && line->chapter) chapter = section_title(studio.store.project, *line->chapter);
  header.add(bold_text(kit, chapter, 14)).truncated().min_width(0);
  header.add(spacer());

  const char* label = "Auto-scroll";
  const char* mark = autoscroll ? "circle-check" : "arrow-down";
  // Only a live take with auto-scroll on offers pause or resume; otherwise the button shows the
  // setting itself. All these labels share the command "reader:toggle", so its handler must look
  // at the same state to know what is meant.
  if (live && autoscroll) {
    label = studio.reader.manual ? "Resume Scroll" : "Pause Scroll";
    mark = studio.reader.manual ? "arrow-down" : "circle-check";
  }
  Node toggle = button(kit, "reader:toggle");
  toggle.height(29).padding(step(2), 0);
  toggle.tooltip = "Scroll while recording   S";
  toggle.add(icon(kit, mark, 15, kit.palette.secondary()));
  toggle.add(text(kit, label, 13));
  header.add(std::move(toggle));
  if (studio.recording) {
    header.add(text(kit, "Space to save", 12, 400, muted(kit)));
    header.add(pill_button(kit, "next", "Continue to Next Passage"));
  }
  header.add(icon_button(kit, "smaller", "a-arrow-down"));
  header.add(icon_button(kit, "larger", "a-arrow-up"));
  header.add(icon_button(kit, "Edit Line", "pencil"));
  header.add(pill_button(kit, "export-program", "Export Chapter"));
  return header;
}

// Builds the passage with its counter, word count, optional badge and note. The result has no
// width or padding of its own; draw_page supplies both.
Node reader_page(const Kit& kit, const Studio& studio, const quorvel_core::Line& line) {
  Node content = column(5);
  Node& top = content.add(row(step(2)));
  const std::size_t count = studio.visible.size();
  // Turns a zero-based index into a count from 1: index 2 of 12 reads "Passage 3 of 12". With
  // nothing visible it reads "Passage 0 of 0".
  const std::size_t position = count == 0 ? 0 : studio.selected_visible_index() + 1;
  top.add(text(kit, "Passage " + std::to_string(position) + " of " + std::to_string(count), 13, 600,
               muted(kit)));
  top.add(spacer());
  const std::size_t words = reader::word_count(line.text);
  top.add(
      text(kit, std::to_string(words) + (words == 1 ? " word" : " words"), 13, 400, muted(kit)));
  if (line.changed()) {
    Node& badges = content.add(row(0));
    badges.add(badge(kit, "Script changed", kit.palette.warning()));
  }
  if (const std::string note = line_note(line); !note.empty()) {
    content.add(text(kit, note, 13, 400, kit.palette.secondary())).wrapped();
  }
  const float size = std::clamp(studio.prefs.script_size, 8.0f, 96.0f);
  // Line height is 1.48 times the clamped size, so 20 wraps at 29.6.
  content.add(text(kit, line.text, size, 400, 0, Family::Serif)).wrapped(size * 1.48f);
  return content;
}

Node take_bar(const Kit& kit, const quorvel_core::Take& take) {
  Node bar = row(step(1));
  bar.height(kTakeBarHeight).padding(step(3), 0);
  Node takes = row(6);  // opens the take menu: the window gives it a button of its own
  takes.padding(step(2), 0).height(26).rounded(6).fill(kit.palette.control());
  takes.add(icon(kit, "layers", 14, kit.palette.secondary()));
  takes.add(text(kit, take_label(take), 13, 500));
  takes.add(icon(kit, "chevron-down", 14, kit.palette.secondary()));
  // The take selector must remain the bar's first child, because draw_reader finds it by that
  // position to lay a button over it.
  bar.add(std::move(takes));
  bar.add(icon_button(kit, "file", "plus", 26, 15));
  if (!take.edits.empty()) bar.add(badge(kit, "Edited", kit.palette.accent()));
  if (take.xruns > 0) bar.add(badge(kit, "Dropouts", kit.palette.warning()));
  bar.add(text(kit, take_figures(take), 12, 400, muted(kit))).truncated().min_width(0);
  bar.add(spacer());
  // Pairs of command and icon name, shown in this order from left to right.
  static constexpr std::pair<const char*, const char*> kTools[] = {
      {"left", "chevron-left"}, {"right", "chevron-right"}, {"split", "split"},
      {"trim", "crop"},         {"cut", "scissors"},        {"copy", "copy"},
      {"paste", "clipboard"},   {"delete", "delete"},       {"undo", "undo-2"},
      {"redo", "redo-2"},       {"revert", "history"},      {"unzoom", "zoom-out"},
      {"zoom", "zoom-in"},      {"single", "download"},
  };
  for (const auto& [command, symbol] : kTools) bar.add(icon_button(kit, command, symbol, 26, 15));
  return bar;
}

// Draws the header, page and bottom area into the given rectangle. Without a selected line only
// the header and the start page are drawn. `requests` is written only when the take selector is
// clicked, and is otherwise left as it came.
void draw_reader(const Kit& kit, Studio& studio, ImVec2 min, ImVec2 size, MenuRequests& requests) {
  const float width = size.x;
  Node header = reader_header(kit, studio);
  draw_at(kit, header, min, {width, kReaderHeaderHeight});
  ImDrawList& list = *ImGui::GetWindowDrawList();
  const float below_header = min.y + kReaderHeaderHeight;
  list.AddLine({min.x, below_header - 0.5f}, {min.x + width, below_header - 0.5f},
               rgb(border_colour(kit)));

  const quorvel_core::Line* line = studio.selected_line();
  if (!line) {
    Node empty = no_passage(kit);
    draw_at(kit, empty, {min.x, below_header}, {width, size.y - kReaderHeaderHeight});
    return;
  }

  // The bottom first: the page takes what is left.
  auto take = studio.active_take();
  Node bottom = column(0);
  if (take) {
    bottom.add(take_bar(kit, **take));
    // While recording or reviewing, the level strip goes between the take bar and the waveform;
    // the bar stays first and the waveform last, which the lookups by position below depend on.
    if (studio.recording || reviewing(studio)) bottom.add(level_strip(kit, studio));
    Node& holder = bottom.add(column(0));
    holder.padding(step(3), step(1));
    holder.add(render_waveform(kit, studio, kEditorWaveHeight));
  } else {
    bottom.add(no_take_row(kit));
  }
  // The bottom area may take at most half the height, so tall tools cannot crowd out the text.
  // With a height of 800 and a bottom of 200, the page gets 600 less the header.
  const float bottom_height = std::min(layout_size(bottom, width).y, size.y / 2);
  const float page_height = std::max(1.0f, size.y - kReaderHeaderHeight - bottom_height);
  draw_page(kit, studio, *line, {min.x, below_header}, {width, page_height});

  const float bottom_top = below_header + page_height;
  draw_at(kit, bottom, {min.x, bottom_top}, {width, bottom_height});
  if (take) {
    // The waveform's top border.
    const float wave_top = bottom.children.back().pos.y;
    list.AddLine({min.x, wave_top - 0.5f}, {min.x + width, wave_top - 0.5f},
                 rgb(border_colour(kit)));
    // First child of the bottom area is the take bar, and its first child is the take selector.
    const Node& opener = bottom.children.front().children.front();
    ImGui::SetCursorScreenPos(opener.pos);
    // The selector was drawn as a plain row, so this unseen button on top of it takes the click.
    // ImGui does not accept a zero-sized invisible button, hence the minimum of 1.
    if (ImGui::InvisibleButton(
            "takes", {std::max(1.0f, opener.extent.x), std::max(1.0f, opener.extent.y)})) {
      // Opens the popup that draw_popover_menus shows for `requests.line`.
      requests.line = true;
    }
    kit.frame.place("takes", opener.pos,
                    {opener.pos.x + opener.extent.x, opener.pos.y + opener.extent.y});
  }
  // Drawn after the page and the bottom area, so the dividing line is not covered by what this
  // window drew before it.
  list.AddLine({min.x, bottom_top - 0.5f}, {min.x + width, bottom_top - 0.5f},
               rgb(border_colour(kit)));
}

}  // namespace quorvel_gui::view
