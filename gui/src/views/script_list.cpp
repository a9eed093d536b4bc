/*
 * Draws the scrolling list of script rows and offers small text pieces that other views append to
 * a parent node. draw_script_list opens a child window, answers scroll requests and lets a clipper
 * pick the range in view; script_rows turns that range of positions in studio.visible into lines
 * of the project, and script_row lays out each one. Scroll arithmetic, clipper and filler all
 * count on rows being exactly kScriptRowHeight high. The studio is only read here; buttons carry
 * command strings instead.
 */
#include "quorvel/gui/views/script_list.hpp"

#include <algorithm>

#include "quorvel/gui/model/display.hpp"

namespace quorvel_gui::view {

namespace {

constexpr uint32_t kSelectedRow = 0x245799;
constexpr uint32_t kWhite = 0xFFFFFF;

// The position counts within studio.visible, not within the project's lines. The command keeps it
// zero-based while the label adds one, so the first row shows "1" and carries "go:0".
Node script_row(const Kit& kit, const Studio& studio, std::size_t position, bool selected,
                const quorvel_core::Line& line) {
  const Palette& palette = kit.palette;
  Node row = button(kit, "go:" + std::to_string(position));
  row.size_to(kScriptRowWidth, kScriptRowHeight).padding(step(2), 0).gap(step(2));
  row.center_main_ = false;
  if (selected) row.fill(kSelectedRow);

  row.add(text(kit, std::to_string(position + 1), 11, 400,
               selected ? 0xC3DEFF : palette.pick(0xA2A4AB, 0x71737B)))
      .width(21);
  Node& words = row.add(column(step(1))).grow().min_width(0);
  words
      .add(text(kit, speaker_name(studio.store.project, line), 12, 600,
                selected ? kWhite : character_color(studio.store.project, line, palette)))
      .truncated();
  words
      .add(text(kit, one_line(line.text), 12, 400,
                selected ? 0xE6F0FF : palette.pick(0xC0C0C6, 0x585A61)))
      .truncated();
  // Being chosen is separate from being selected: it only affects the icon, while selection sets
  // the colours.
  const bool chosen = studio.chosen.contains(line.id);
  row.add(icon_button(kit, "choose:" + line.id, row_status_icon(line, chosen), 18, 13,
                      selected ? kWhite : line_status_color(line, palette)));
  return row;
}

}  // namespace

// Takes a half-open range and may return fewer rows than asked: 10 to 20 with 14 visible lines
// gives four.
std::vector<Node> script_rows(const Kit& kit, const Studio& studio, std::size_t first,
                              std::size_t last) {
  std::vector<Node> rows;
  const auto& lines = studio.store.project.lines;
  const std::size_t end = std::min(last, studio.visible.size());
  for (std::size_t position = first; position < end; ++position) {
    const std::size_t index = studio.visible[position];
    // Stops instead of skipping, so the rows returned stay contiguous and the k-th one still
    // belongs at position first + k.
    if (index >= lines.size()) break;
    const auto& line = lines[index];
    // A line is listed once, so its id tells the selected row without a search of the list.
    const bool selected = line.id == studio.prefs.line;
    rows.push_back(script_row(kit, studio, position, selected, line));
  }
  return rows;
}

void draw_script_list(const Kit& kit, const Studio& studio, ImVec2 size) {
  ImGui::BeginChild("script-list", size, false);
  if (studio.visible.empty()) {
    Node empty = column();
    empty.add(colored_text(kit, "No lines in this view", kit.palette.tertiary(), 13));
    empty.padding(step(3), step(3));
    draw(kit, empty);
    ImGui::EndChild();
    return;
  }
  // A row asked for by the model comes into view once, so the user can scroll away again.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID asked = ImGui::GetID("scroll-to");
  // One more than the position, because 0 has to mean no request and is also what an untouched
  // storage slot reads as. The cap keeps the cast and the addition within int.
  const int wanted = studio.scroll_to
                         ? static_cast<int>(std::min<std::size_t>(*studio.scroll_to, 1 << 30)) + 1
                         : 0;
  // The last request is kept across frames, so an unchanged one does nothing. Storing 0 once it is
  // cleared lets the same row be asked for again.
  if (wanted != storage->GetInt(asked, 0)) {
    storage->SetInt(asked, wanted);
    if (wanted > 0) {
      const float top = static_cast<float>(wanted - 1) * kScriptRowHeight;
      const float shown = ImGui::GetWindowHeight();
      // A row already wholly in view causes no movement; otherwise it is centred. With rows 40
      // high in a window of 200, position 10 has its top at 400 and scrolls to 320.
      if (top < ImGui::GetScrollY() || top + kScriptRowHeight > ImGui::GetScrollY() + shown) {
        ImGui::SetScrollY(std::max(0.0f, top - (shown - kScriptRowHeight) / 2));
      }
    }
  }

  // Any spacing between items would make rows lie further apart than the height given to the
  // clipper and used for scrolling above.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(std::min<std::size_t>(studio.visible.size(), 1 << 30)),
                kScriptRowHeight);
  while (clipper.Step()) {
    auto rows = script_rows(kit, studio, static_cast<std::size_t>(clipper.DisplayStart),
                            static_cast<std::size_t>(clipper.DisplayEnd));
    for (auto& row : rows) draw(kit, row);
    // A row that could not be built still takes its place, so the clipper's count holds.
    const int missing = clipper.DisplayEnd - clipper.DisplayStart - static_cast<int>(rows.size());
    if (missing > 0)
      ImGui::Dummy({kScriptRowWidth, kScriptRowHeight * static_cast<float>(missing)});
  }
  clipper.End();
  ImGui::PopStyleVar();
  ImGui::EndChild();
}

void direction_paragraph(const Kit& kit, Node& parent, bool shown, std::string_view direction) {
  if (!shown || direction.empty()) return;
  parent.add(text(kit, direction, 16, 400, kit.palette.pick(0xC0C0C6, 0x585A61)))
      .wrapped(22)
      .centered_text();
}

void script_changed_notice(const Kit& kit, Node& parent, bool shown) {
  if (!shown) return;
  Node notice = button(kit, "ack");
  notice.padding(step(2), step(1));
  notice.add(
      colored_text(kit, "Script changed · Acknowledge", kit.palette.pick(0xFFBE66, 0xAF5900)));
  parent.add(std::move(notice));
}

// Any status but "approved" reads "Pickup", so the caller must pass shown as false for lines that
// are neither.
void status_word(const Kit& kit, Node& parent, bool shown, const quorvel_core::Line& line) {
  if (!shown) return;
  parent.add(colored_text(kit, line.status == "approved" ? "Approved" : "Pickup",
                          line_status_color(line, kit.palette)));
}

void secondary_line(const Kit& kit, Node& parent, std::string_view value) {
  if (value.empty()) return;
  parent.add(colored_text(kit, value, kit.palette.pick(0xA2A4AB, 0x71737B))).truncated();
}

void header_parts(const Kit& kit, Node& parent, const std::vector<std::string>& parts) {
  for (const auto& part : parts) {
    if (!part.empty()) parent.add(colored_text(kit, part, kit.palette.tertiary(), 12));
  }
}

}  // namespace quorvel_gui::view
