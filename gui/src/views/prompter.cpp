/*
 * Builds the prompter: the selected line in large type, with dimmed neighbours above and below it.
 * script_stage gathers the rows into one centred column, and draw_script_stage places that column
 * in the given rectangle. Neighbours are found by position in the filtered list, so they follow
 * the current filter and not the script's full order. Without a selected line the stage offers
 * ways to get one.
 */
#include "quorvel/gui/views/prompter.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/views/palette.hpp"

namespace quorvel_gui::view {

namespace {

constexpr float kDialogueWidth = 700;

Node empty_state(const Kit& kit) {
  Node empty = column(step(3));
  empty.center_cross();
  empty.add(icon(kit, "book-open", 34, kit.palette.tertiary()));
  empty.add(text(kit, "No lines in this view", 23, 700));
  Node& actions = empty.add(row(step(2)));
  actions.add(pill_button(kit, "filter", "Clear filters"));
  actions.add(pill_button(kit, "Add Line", "Add Line"));
  actions.add(primary_button(kit, "Import Script", "Import Script"));
  return empty;
}

// Joins the chapter and scene titles, skipping empty ones so that no separator is left dangling. A
// line with neither gives an empty string, and script_stage then leaves the trail out.
std::string breadcrumb(const quorvel_core::Project& project, const quorvel_core::Line& line) {
  std::vector<std::string> parts;
  if (line.chapter) parts.push_back(section_title(project, *line.chapter));
  if (line.scene) parts.push_back(section_title(project, line.chapter.value_or(""), *line.scene));
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += "   ›   ";
    joined += part;
  }
  return joined;
}

// A round mark in the speaker's colour holding the name's first letter.
Node speaker_mark(const Kit& kit, std::string_view name, uint32_t colour) {
  Node mark = row(0);
  // The low byte 0x33 is the alpha, 51 of 255, so the disc is a 20 percent tint of the colour used
  // for the letter.
  mark.size_to(28, 28).rounded(14).background(colour << 8 | 0x33).center_main();
  std::size_t length = 1;
  if (!name.empty()) {
    const auto lead = static_cast<unsigned char>(name.front());
    // The first byte of a UTF-8 character tells its length: "É" starts with 0xC3 and takes 2
    // bytes. Cutting after one byte would leave broken text. The min below covers a name that ends
    // before its character is complete.
    length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  }
  mark.add(text(kit, name.substr(0, std::min(length, name.size())), 13, 600, colour));
  return mark;
}

}  // namespace

// `position` is signed because the caller subtracts from the selected position and may go below 0.
// Such a position yields a blank row of the same height, so the selected line does not move up
// near the start of the list.
Node context_row(const Kit& kit, const Studio& studio, std::ptrdiff_t position) {
  const auto& lines = studio.store.project.lines;
  const bool inside = position >= 0 && static_cast<std::size_t>(position) < studio.visible.size() &&
                      studio.visible[static_cast<std::size_t>(position)] < lines.size();
  if (!inside) {
    Node placeholder = row();
    return placeholder.height(kContextRowHeight);
  }
  const std::size_t index = studio.visible[static_cast<std::size_t>(position)];
  const auto& line = lines[index];
  Node node = button(kit, "go:" + std::to_string(position));
  node.height(kContextRowHeight).padding(step(3), 0).gap(step(3));
  node.center_main_ = false;
  const Palette& palette = kit.palette;
  node.add(text(kit, std::to_string(index + 1), 12, 400, palette.pick(0xA2A4AB, 0x71737B)));
  node.add(text(kit, speaker_name(studio.store.project, line), 13, 500,
                palette.pick(0xC0C1C6, 0x585961)));
  node.add(text(kit, one_line(line.text), 16, 400, palette.pick(0xA2A4AB, 0x71737B)))
      .truncated()
      .grow()
      .min_width(0);
  return node;
}

Node script_stage(const Kit& kit, const Studio& studio) {
  Node stage = column(step(3) + 1);
  stage.padding(42, 0).center_main();
  const auto* line = studio.selected_line();
  if (!line) {
    stage.center_cross();
    stage.add(empty_state(kit));
    return stage;
  }
  const auto& project = studio.store.project;
  const Palette& palette = kit.palette;
  const auto selected = static_cast<std::ptrdiff_t>(studio.selected_visible_index());
  // A stored setting out of range still gives whole rows: at most three on either side.
  const auto context = static_cast<std::ptrdiff_t>(
      std::clamp<std::size_t>(studio.prefs.context, kMinContext, kMaxContext));
  // The selected line is one of the `context` rows. A context of 5 gives two rows on each side; 4
  // gives one before and two after, since the division rounds down.
  const std::ptrdiff_t before = studio.prefs.focus_line ? 0 : (context - 1) / 2;
  const std::ptrdiff_t after = studio.prefs.focus_line ? 0 : context - 1 - before;

  // Counts down so the farthest neighbour is added first and ends up at the top.
  for (std::ptrdiff_t k = before; k > 0; --k) stage.add(context_row(kit, studio, selected - k));

  if (const std::string trail = breadcrumb(project, *line); !trail.empty()) {
    Node& crumbs = stage.add(column(step(1)));
    crumbs.padding(0, step(3)).center_cross();
    crumbs.add(text(kit, trail, 13, 500, palette.tertiary())).truncated();
  }

  const std::string name = speaker_name(project, *line);
  const uint32_t colour = character_color(project, *line, palette);
  Node& header = stage.add(row(step(2)));
  header.center_main();
  header.add(speaker_mark(kit, name, colour));
  header.add(text(kit, name, 18, 600, colour));
  header.add(icon_button(kit, "Line", "ellipsis"));

  // The clamp bounds a stored font size before it reaches layout. Line height follows it: a size
  // of 40 wraps at 52.
  const float font = std::clamp(studio.prefs.font, 8.0f, 96.0f);
  Node& block = stage.add(column());
  block.center_cross();
  Node& dialogue = block.add(column());
  dialogue.max_width(kDialogueWidth).center_cross();
  dialogue.add(text(kit, line->text, font, 500, palette.pick(0xF4F4F6, 0x1D1D20)))
      .wrapped(font * 1.3f)
      .centered_text();

  Node& badges = stage.add(row(step(2)));
  badges.center_main();
  if (!line->direction.empty()) badges.add(badge(kit, line->direction, palette.secondary()));
  if (line->changed()) badges.add(badge(kit, "Script changed", palette.warning()));
  if (line->status == "needs_rerecord" || line->status == "approved") {
    badges.add(badge(kit, line->status == "approved" ? "Approved" : "Pickup",
                     line_status_color(*line, palette)));
  }
  // An empty row would still take a gap in the column, so it is removed. This works only while the
  // badge row is the last child, hence before the following lines are added; `badges` must not be
  // used afterwards.
  if (badges.children.empty()) stage.children.pop_back();

  for (std::ptrdiff_t k = 1; k <= after; ++k) {
    const std::ptrdiff_t position = selected + k;
    // After the last visible line the rows simply stop, unlike above the selected line, where
    // blanks hold the place.
    if (static_cast<std::size_t>(position) >= studio.visible.size()) break;
    stage.add(context_row(kit, studio, position));
  }
  return stage;
}

void draw_script_stage(const Kit& kit, const Studio& studio, ImVec2 min, ImVec2 size) {
  Node stage = script_stage(kit, studio);
  draw_at(kit, stage, min, size);
}

}  // namespace quorvel_gui::view
