/*
 * Draws a small progress window for a running export at the bottom left of the display: a title,
 * an optional count, a bar and, where the run allows it, a Cancel button.
 */
#include "quorvel/gui/views/export_progress.hpp"

#include <algorithm>
#include <string>

#include "quorvel/gui/model/delivery.hpp"

namespace quorvel_gui::view {

namespace {

// The value goes to ImGui unformatted, so a percent sign in a title is printed as it is. A null
// font keeps the current one.
void text(ImFont* font, ImU32 colour, const std::string& value) {
  if (font) ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(value.c_str(), value.c_str() + value.size());
  ImGui::PopStyleColor();
  if (font) ImGui::PopFont();
}

}  // namespace

void render_export_progress(const ExportRun& run, const Fonts& fonts, Frame& frame) {
  const auto progress = delivery::export_progress_view(run);
  constexpr float kWidth = 212.0f;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The pivot of 0, 1 makes this point the window's bottom left corner, so the window grows
  // upwards when the Cancel button is present.
  ImGui::SetNextWindowPos(ImVec2(20.0f, display.y - 16.0f), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
  ImGui::SetNextWindowSize(ImVec2(kWidth + 24.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_AlwaysAutoResize;
  if (ImGui::Begin("##export-progress", nullptr, kFlags)) {
    const ImU32 body = ImGui::GetColorU32(ImGuiCol_Text);
    text(fonts.get(13, 600), body, progress.title);
    if (!progress.count.empty()) {
      ImGui::SameLine(kWidth - ImGui::CalcTextSize(progress.count.c_str()).x);
      text(fonts.get(12), body, progress.count);
    }
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(at, ImVec2(at.x + kWidth, at.y + 4.0f),
                        ImGui::GetColorU32(ImGuiCol_FrameBg), 2.0f);
    // The clamp keeps the bar inside its track: a fraction of 0.5 fills 106 of 212 px, and 1.2
    // fills 212.
    const float fill = kWidth * static_cast<float>(std::clamp(progress.fraction, 0.0, 1.0));
    if (fill > 0.0f) {
      draw->AddRectFilled(at, ImVec2(at.x + fill, at.y + 4.0f),
                          ImGui::GetColorU32(ImGuiCol_PlotHistogram), 2.0f);
    }
    // Draw list calls don't move the cursor. The dummy reserves the bar's space so that the button
    // lands below it.
    ImGui::Dummy(ImVec2(kWidth, 4.0f));
    if (progress.cancel) button(frame, "cancel-export", "Cancel");
  }
  // ImGui wants End after every Begin, even one that returned false, so it stands outside the
  // block.
  ImGui::End();
  ImGui::PopStyleVar(2);
}

}  // namespace quorvel_gui::view
