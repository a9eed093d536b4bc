/*
 * Draws the status banner as a rounded card at the bottom left of the main viewport, in an ImGui
 * window of its own. The card is built first, then measured at its final width, and the window is
 * sized to fit before the card is drawn into it.
 */
#include <algorithm>
#include <string>

#include "quorvel/gui/views/main_window.hpp"
#include "quorvel/gui/views/window_pieces.hpp"

namespace quorvel_gui::view {

namespace {

constexpr float kBannerLeft = 20;
constexpr float kBannerBottom = 14;
constexpr float kBannerMaxWidth = 790;

}  // namespace

void draw_banner(const Kit& kit, const Studio& studio) {
  const Banner banner = studio.render_status();
  // Leaves before a window is begun, so an idle studio shows no empty banner.
  if (banner.kind == Banner::Kind::None) return;

  const Palette& palette = kit.palette;
  Node card = row(step(3));
  card.padding(step(4), step(2)).min_width(0).rounded(10).shadowed();
  card.fill(palette.pick(0x2B2B2E, 0xFFFFFF)).border(palette.pick(0x3C3C40, 0xDEDFE3), 1);
  if (banner.kind == Banner::Kind::ExportProgress) {
    export_running(kit, card, true);
  } else {
    card.add(text(kit, banner.text, 13, 400)).wrapped(18).grow().min_width(0);
    if (banner.show_folder) card.add(pill_button(kit, "show-exports", "Show Folder"));
    card.add(icon_button(kit, "dismiss-message", "x", 22, 14));
  }

  // Laid over everything else in a window of its own, so that it stays above an open sheet.
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // A work area 800 wide gives 800 - 40 = 760; from 830 upwards the width stays at 790. The inner
  // max stops a tiny viewport from producing a negative width.
  const float width =
      std::min(kBannerMaxWidth, std::max(0.0f, viewport->WorkSize.x - 2 * kBannerLeft));
  ImGui::SetNextWindowPos({viewport->WorkPos.x + kBannerLeft,
                           viewport->WorkPos.y + viewport->WorkSize.y - kBannerBottom},
                          ImGuiCond_Always, {0, 1});
  // The text wraps, so the height depends on the width and has to be measured with it.
  const float height = layout_size(card, width).y;
  ImGui::SetNextWindowSize({width, height});
  ImGui::SetNextWindowBgAlpha(0);
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBackground;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("status-banner", nullptr, kFlags);
  // Begin has already taken the padding and border size, so both can be popped before the card is
  // drawn.
  ImGui::PopStyleVar(2);
  draw(kit, card, width);
  ImGui::End();
}

}  // namespace quorvel_gui::view
