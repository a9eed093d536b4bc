/*
 * Shows menus as ImGui popups and builds the rows they contain. A request flag opens a popup for
 * one frame; after that ImGui keeps it open, so draw_popover_menus has to run each frame with both
 * menus' current entries. A chosen row emits its command into the frame, and that is how the popup
 * learns to close.
 */
#include <string>

#include "quorvel/gui/views/main_window.hpp"

namespace quorvel_gui::view {

namespace {

constexpr float kMenuWidth = 260;
constexpr float kEntryHeight = 26;
constexpr float kSeparatorHeight = 9;

// The popup `id` holding `entries`, opened at the pointer when `open` asks for it.
void popover(const Kit& kit, const char* id, bool open, const std::vector<MenuEntry>& entries) {
  if (open && !entries.empty()) {
    ImVec2 at = ImGui::GetMousePos();
    // ImGui reports a large negative position when there is no mouse, so the menu then opens just
    // below the top bar.
    if (at.x < 0 || at.y < 0) at = {step(4), kTopBarHeight};
    ImGui::SetNextWindowPos(at, ImGuiCond_Always);
    ImGui::OpenPopup(id);
  }
  // Must add up the same heights that menu_rows gives its rows: three entries and one separator
  // need 3 * 26 + 9 = 87, plus the padding.
  float height = step(2);
  for (const auto& entry : entries) {
    height += entry.command.empty() ? kSeparatorHeight : kEntryHeight;
  }
  ImGui::SetNextWindowSize({kMenuWidth, height});
  // The window takes its padding at BeginPopup, so the style is popped right after it and before
  // the early return, which keeps ImGui's style stack balanced.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {step(1), step(1)});
  const bool shown = ImGui::BeginPopup(id, ImGuiWindowFlags_NoMove);
  ImGui::PopStyleVar();
  if (!shown) return;
  Node rows = menu_rows(kit, entries);
  // Comparing the command count before and after drawing detects a click in any row without
  // knowing which one it was.
  const std::size_t before = kit.frame.commands().size();
  draw(kit, rows, kMenuWidth - step(2));
  if (kit.frame.commands().size() != before || entries.empty()) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace

Node menu_rows(const Kit& kit, const std::vector<MenuEntry>& entries) {
  const Palette& palette = kit.palette;
  Node rows = column(0);
  for (const auto& entry : entries) {
    if (entry.command.empty()) {
      Node& gap = rows.add(column(0));
      gap.height(kSeparatorHeight).padding(step(2), 4);
      gap.add(Node{}).height(1).fill(palette.border());
      continue;
    }
    // A disabled entry becomes a plain row instead of a button, so it looks like its neighbours
    // but has no command to emit.
    Node item = entry.enabled ? button(kit, entry.command) : row(6);
    item.height(kEntryHeight).padding(step(2), 0).gap(step(2)).center_main_ = false;
    const uint32_t ink = entry.enabled ? palette.text() : palette.tertiary();
    item.add(icon(kit, entry.checked ? "check" : entry.symbol, 15,
                  entry.checked ? palette.accent() : palette.secondary()));
    item.add(text(kit, entry.title, 13, 400, ink)).truncated().grow().min_width(0);
    rows.add(std::move(item));
  }
  return rows;
}

void draw_popover_menus(const Kit& kit, const Studio& studio, const MenuRequests& requests) {
  popover(kit, "more-menu", requests.more, more_menu(studio));
  popover(kit, "line-menu", requests.line, line_menu(studio));
}

}  // namespace quorvel_gui::view
