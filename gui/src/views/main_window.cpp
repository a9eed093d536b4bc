#include "quorvel/gui/views/main_window.hpp"

#include <algorithm>
#include <string>

#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/views/elevenlabs_sheet.hpp"
#include "quorvel/gui/views/kit.hpp"
#include "quorvel/gui/views/palette.hpp"
#include "quorvel/gui/views/path_field.hpp"
#include "quorvel/gui/views/script_list.hpp"
#include "quorvel/gui/views/sheets.hpp"

namespace quorvel_gui::view {

void render_main_window(const Studio& studio, const Fonts& fonts, Frame& frame) {
  forget_key_input(studio);
  const Palette& colours = palette(dark_appearance(studio.appearance));
  apply_palette(colours);
  const Kit kit{fonts, colours, frame};

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(viewport->WorkSize);
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground;
  // The platform clears to the palette's background, so the full-window view draws none.
  ImGui::Begin("Quorvel", nullptr, kFlags);

  Node header = column(step(1));
  header.add(text(kit, studio.store.project.name, 20, 600));
  header.add(text(kit, line_count_text(studio.visible.size()), 13, 400, colours.secondary()));
  draw(kit, header);
  ImGui::Separator();

  Node footer = column(step(1));
  if (!studio.status.empty()) footer.add(text(kit, studio.status, 13, 400, colours.secondary()));

  // The list takes the height the footer leaves; its scroll bar sits beside the rows.
  const float footer_height = footer.children.empty() ? 0 : 48;
  const float list_height =
      std::max(kScriptRowHeight, ImGui::GetContentRegionAvail().y - footer_height);
  draw_script_list(kit, studio, {kScriptRowWidth + ImGui::GetStyle().ScrollbarSize, list_height});
  if (!footer.children.empty()) draw(kit, footer);
  ImGui::End();
  render_sheet(studio, fonts, frame);
  render_path_field(studio, fonts, frame);
}

}  // namespace quorvel_gui::view
