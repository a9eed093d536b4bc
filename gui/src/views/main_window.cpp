#include "quorvel/gui/views/main_window.hpp"

#include <string>

#include "quorvel/gui/model/delivery.hpp"
#include "quorvel/gui/views/export_sheet.hpp"
#include "quorvel/gui/views/path_field.hpp"

namespace quorvel_gui::view {

namespace {

std::string line_count_text(std::size_t count) {
  return count == 1 ? "1 line" : std::to_string(count) + " lines";
}

void text(ImFont* font, const std::string& value) {
  if (font) ImGui::PushFont(font);
  ImGui::TextUnformatted(value.c_str());
  if (font) ImGui::PopFont();
}

}  // namespace

void render_main_window(const Studio& studio, const Fonts& fonts, Frame& frame) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(viewport->WorkSize);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("Quorvel", nullptr, kFlags);

  text(fonts.get(20, 600), studio.store.project.name);
  text(fonts.get(13), line_count_text(studio.visible.size()));
  ImGui::Separator();

  const auto& lines = studio.store.project.lines;
  for (const auto index : studio.visible) {
    if (index >= lines.size()) continue;
    const auto& line = lines[index];
    const bool selected = line.id == studio.prefs.line;
    ImGui::PushID(line.id.c_str());
    if (ImGui::Selectable(line.text.c_str(), selected)) frame.emit("choose:" + line.id);
    ImGui::PopID();
    frame.place("choose:" + line.id);
  }

  if (!studio.sheet.empty()) {
    ImGui::Separator();
    text(fonts.get(16, 600), studio.sheet);
    if (studio.sheet == kExportSheet) render_export_sheet(studio, fonts, frame);
  }
  if (!studio.status.empty()) text(fonts.get(13), studio.status);
  ImGui::End();
  render_path_field(studio, fonts, frame);
  if (studio.render_status().kind == Banner::Kind::ExportProgress && studio.export_run) {
    render_export_progress(*studio.export_run, fonts, frame);
  }
}

}  // namespace quorvel_gui::view
