/*
 * Draws the audio check sheet for one frame: tabs, progress, one page of rows, the pager and the
 * buttons. `render_audio_check` builds one sheet::Ui and passes it with the check's state to the
 * helpers, whose call order is the order of drawing. The state is only read here; tabs, rows and
 * buttons carry string ids such as `check-page:2` that name the choice. Tab counts and row lists
 * both come from `tab_rows`, so they agree.
 */
#include "quorvel/gui/views/audio_check.hpp"

#include <algorithm>
#include <string>

#include "quorvel/gui/model/audio_check.hpp"
#include "quorvel/gui/model/display.hpp"
#include "sheet_pieces.hpp"
#include "sheet_ui.hpp"

namespace quorvel_gui::view {

namespace {

using check::Group;
using check::Tab;

// The colour of a row's issue labels: the tab's, or in All the row's group's.
uint32_t label_colour(const Palette& colours, Tab tab, const check::Row& row) {
  // In Review and Unrecorded the tab decides, whatever group the row has. In All, an unrecorded
  // row gets the accent colour and a clean one the success colour.
  const Group group = tab == Tab::Review       ? Group::Review
                      : tab == Tab::Unrecorded ? Group::Unrecorded
                                               : row.group;
  switch (group) {
    case Group::Review:
      return colours.warning();
    case Group::Unrecorded:
      return colours.accent();
    case Group::Clean:
      return colours.success();
  }
  return colours.secondary();
}

void tabs(sheet::Ui& ui, const check::AudioCheck& state) {
  // Each entry pairs a tab with its id and its visible label. The id for Unrecorded ends in
  // `missing`, so neither text can be derived from the other.
  static const std::pair<Tab, std::pair<const char*, const char*>> kTabs[] = {
      {Tab::Review, {"check-tab:review", "Review"}},
      {Tab::Unrecorded, {"check-tab:missing", "Unrecorded"}},
      {Tab::All, {"check-tab:all", "All"}},
  };
  Node line = row(4);
  line.padding(2, 2).fill(ui.colours.sunken()).rounded(8);
  for (const auto& [tab, names] : kTabs) {
    const std::string label =
        std::string(names.second) + "  " + std::to_string(state.tab_rows(tab).size());
    line.add(chip(ui.kit, names.first, label, state.tab == tab));
  }
  draw(ui.kit, line);
}

void progress(sheet::Ui& ui, const check::AudioCheck& state) {
  ui.text(
      "Checking recordings…  " + std::to_string(state.done) + " of " + std::to_string(state.total),
      13, 400, true);
  // A total of 0 would divide by zero, and 0 by 0 gives NaN, which clamp does not correct. With 3
  // of 12 done the share is 0.25, and a bar 400 wide is filled for 100.
  const float share =
      state.total == 0
          ? 0.0f
          : std::clamp(static_cast<float>(state.done) / static_cast<float>(state.total), 0.0f,
                       1.0f);
  const uint32_t track = ui.colours.sunken();
  const uint32_t fill = ui.colours.accent();
  Node bar =
      custom(ImGui::GetContentRegionAvail().x, 4,
             [share, track, fill](ImDrawList& list, ImVec2 min, ImVec2 max) {
               list.AddRectFilled(min, max, rgb(track), 2.0f);
               list.AddRectFilled(min, {min.x + (max.x - min.x) * share, max.y}, rgb(fill), 2.0f);
             });
  draw(ui.kit, bar);
}

void rows(sheet::Ui& ui, const check::AudioCheck& state) {
  const auto& lines = ui.studio.store.project.lines;
  const auto shown = state.tab_rows(state.tab);
  if (shown.empty()) {
    if (state.tab == Tab::Review) ui.note("No recordings need review");
    if (state.tab == Tab::Unrecorded) ui.note("All lines recorded");
    return;
  }
  const std::size_t first = state.shown_page() * check::kRowsPerPage;
  // The last page may be short: if a page held 50 rows, page index 2 of 120 rows would cover
  // indexes 100 to 119.
  const std::size_t last = std::min(shown.size(), first + check::kRowsPerPage);
  const float width = ImGui::GetContentRegionAvail().x;
  for (std::size_t i = first; i < last; ++i) {
    const check::Row& entry = *shown[i];
    // A row stores an index into the project's lines, not the line itself. An index past the end
    // is skipped instead of read, so a page can show fewer rows than it spans.
    if (entry.line >= lines.size()) continue;
    const auto& line = lines[entry.line];
    Node item = button(ui.kit, "check-line:" + std::to_string(entry.line));
    item.axis = Node::Axis::Column;
    item.gap(2).padding(10, 6).fill(ui.colours.raised());
    item.center_main_ = false;
    Node head = row(0);
    head.add(text(ui.kit, line.id + "   " + one_line(line.text), 13)).truncated().grow();
    item.add(std::move(head));
    Node facts = row(8);
    if (!entry.label.empty()) {
      facts.add(text(ui.kit, entry.label, 12, 500, label_colour(ui.colours, state.tab, entry)))
          .truncated()
          .grow();
    } else {
      facts.add(text(ui.kit, "No issues", 12, 500, ui.colours.success())).grow();
    }
    if (!entry.detail.empty())
      facts.add(text(ui.kit, entry.detail, 12, 400, ui.colours.tertiary()));
    item.add(std::move(facts));
    draw(ui.kit, item, width);
  }
}

void pager(sheet::Ui& ui, const check::AudioCheck& state) {
  const std::size_t pages = state.pages();
  const std::size_t page = state.shown_page();
  Node line = row(8);
  // Ids hold the zero-based target page while the text counts from 1: on page index 1 of 3 it
  // reads `2 of 3`, with the ids `check-page:0` and `check-page:2`.
  if (page > 0) {
    line.add(pill_button(ui.kit, "check-page:" + std::to_string(page - 1), "Previous"));
  }
  line.add(spacer());
  line.add(text(ui.kit, std::to_string(page + 1) + " of " + std::to_string(pages), 12, 400,
                ui.colours.tertiary()));
  line.add(spacer());
  // Adding to `page` avoids `pages - 1`, which would wrap if `pages` were 0.
  if (page + 1 < pages) {
    line.add(pill_button(ui.kit, "check-page:" + std::to_string(page + 1), "Next"));
  }
  draw(ui.kit, line, ImGui::GetContentRegionAvail().x);
}

}  // namespace

void render_audio_check(const Studio& studio, const Fonts& fonts, Frame& frame) {
  if (!studio.audio_check) return;
  const check::AudioCheck& state = *studio.audio_check;
  sheet::Ui ui(studio, fonts, frame);
  tabs(ui, state);
  // The bar goes away once the check has finished or has an error; the rows are drawn in either
  // case.
  if (!state.finished && !state.error) progress(ui, state);
  rows(ui, state);
  if (!state.tab_rows(state.tab).empty()) {
    pager(ui, state);
    ui.caption("Choose a row to open it in the editor.");
  }
  if (const std::size_t count = state.needing_transcription(); count > 0) {
    ui.pill("check-transcribe", "Transcribe " + std::to_string(count) + " Takes", "audio-lines");
  }
  ui.footer({{"close:cancel", "Cancel"}, {"close:check", "Done", true}});
}

}  // namespace quorvel_gui::view
