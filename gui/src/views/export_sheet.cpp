/*
 * Draws the export sheet from a summary made by the delivery model, and the progress window of a
 * running export. render_export_sheet goes from top to bottom: format, folder, planned files,
 * manifests, audio settings and a warning. The summary's area selects one of four views for the
 * plan, and the model has already put together most of the texts. Both functions start from the
 * model's view of the current state, so nothing is remembered here between frames.
 */
#include "quorvel/gui/views/export_sheet.hpp"

#include <algorithm>
#include <string>

#include "quorvel/gui/model/delivery.hpp"

namespace quorvel_gui::view {

namespace {

// Judges the theme by the window background: a sum above 1.5 means the channels average more than
// half. A background of 0.95 per channel sums to 2.85 and is light, 0.1 sums to 0.3 and is dark.
bool light_theme() {
  const ImVec4 background = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
  return background.x + background.y + background.z > 1.5f;
}

void text(ImFont* font, ImU32 colour, const std::string& value) {
  if (font) ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(value.c_str(), value.c_str() + value.size());
  ImGui::PopStyleColor();
  if (font) ImGui::PopFont();
}

}  // namespace

void render_export_sheet(const Studio& studio, const Fonts& fonts, Frame& frame) {
  const auto summary = delivery::export_summary(studio);
  const bool light = light_theme();
  const ImU32 body = ImGui::GetColorU32(ImGuiCol_Text);
  // Grey and orange are chosen per theme, darker on a light background and lighter on a dark one,
  // to stay readable.
  const ImU32 grey = light ? IM_COL32(0x58, 0x59, 0x61, 255) : IM_COL32(0xC0, 0xC0, 0xC6, 255);
  const ImU32 orange = light ? IM_COL32(0xAF, 0x59, 0x00, 255) : IM_COL32(0xFF, 0xBE, 0x66, 255);

  text(fonts.get(13), body, summary.format);

  // Folder row: the label in a 105 px column, the folder's last two names, "Choose…".
  const float row_x = ImGui::GetCursorPosX();
  text(fonts.get(13, 600), body, "Folder");
  // The offset is added to the row's own start, so the column holds wherever the sheet's content
  // begins.
  ImGui::SameLine(row_x + 105.0f);
  text(fonts.get(13), body, summary.folder);
  frame.place("export-folder");
  if (ImGui::IsItemHovered()) {
    // The tooltip gives the full path of the drafted folder, or of the studio's export folder when
    // the draft names none.
    const auto folder = studio.sheet_state.export_draft.folder.value_or(studio.exports_dir);
    // The path is passed as an argument, because a percent sign in a folder name would otherwise
    // be read as a format.
    ImGui::SetTooltip("%s", folder.string().c_str());
  }
  ImGui::SameLine();
  button(frame, "dest", "Choose…");

  // The plan area keeps its height while the plan changes under it.
  ImGui::BeginGroup();
  const float area_top = ImGui::GetCursorPosY();
  using Area = delivery::Summary::Area;
  switch (summary.area) {
    case Area::Planning:
      text(fonts.get(13), grey, summary.message);
      break;
    case Area::Failed:
      // A failure message can be long, so it wraps at the right edge of the content.
      ImGui::PushTextWrapPos(0.0f);
      text(fonts.get(13), orange, summary.message);
      ImGui::PopTextWrapPos();
      break;
    case Area::Empty:
      text(fonts.get(13, 600), body, "No recordings here");
      text(fonts.get(12), grey, "Choose a different scope or record a take first.");
      break;
    case Area::Files:
      text(fonts.get(13, 600), body, summary.message);
      if (summary.previous) {
        button(frame, "preview-page:prev", "‹");
        ImGui::SameLine();
      }
      if (!summary.pager.empty()) {
        text(fonts.get(12), grey, summary.pager);
        ImGui::SameLine();
      }
      if (summary.next) button(frame, "preview-page:next", "›");
      // Without a next button the pager row ends in an open SameLine. NewLine closes it, or the
      // first file would land beside the pager.
      if (summary.previous || summary.next || !summary.pager.empty()) ImGui::NewLine();
      for (std::size_t i = 0; i < summary.files.size(); ++i) {
        const auto& file = summary.files[i];
        ImGui::PushID(static_cast<int>(i));
        text(fonts.get(13), body, file.path);
        if (file.exists) {
          ImGui::SameLine();
          text(fonts.get(12), grey, "Existing");
        }
        ImGui::PopID();
      }
      break;
  }
  const float used = ImGui::GetCursorPosY() - area_top;
  // A plan that used 40 px gets a filler of 70, which keeps the controls below from jumping. A
  // plan of 110 px or more gets none and may push them down.
  if (used < 110.0f) ImGui::Dummy(ImVec2(1.0f, 110.0f - used));
  ImGui::EndGroup();

  if (!summary.manifests.empty()) text(fonts.get(12), grey, summary.manifests);
  button(frame, "advanced", "Audio Settings  ›");
  if (!summary.warning.empty()) text(fonts.get(13), orange, summary.warning);
}

void render_export_progress(const ExportRun& run, const Fonts& fonts, Frame& frame) {
  const auto progress = delivery::export_progress_view(run);
  constexpr float kWidth = 212.0f;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // Anchored by its bottom left corner, 20 px from the left and 16 px above the bottom of the
  // display.
  ImGui::SetNextWindowPos(ImVec2(20.0f, display.y - 16.0f), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
  // A height of 0 leaves the height to the content; the width is fixed at 236.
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
    // A fraction outside 0 to 1 is clamped, so the filled part can't be longer than the track:
    // 0.25 fills 53 px.
    const float fill = kWidth * static_cast<float>(std::clamp(progress.fraction, 0.0, 1.0));
    // Nothing is drawn over the track before there is progress to show.
    if (fill > 0.0f) {
      draw->AddRectFilled(at, ImVec2(at.x + fill, at.y + 4.0f),
                          ImGui::GetColorU32(ImGuiCol_PlotHistogram), 2.0f);
    }
    // Advances the layout past the bar, which was painted straight into the draw list.
    ImGui::Dummy(ImVec2(kWidth, 4.0f));
    if (progress.cancel) button(frame, "cancel-export", "Cancel");
  }
  ImGui::End();
  // Takes back the rounding and border pushed above; the count must match the number of pushes.
  ImGui::PopStyleVar(2);
}

}  // namespace quorvel_gui::view
