/*
 * Draws a small window for typing a path while the chooser is in typing mode and has a path field;
 * otherwise it draws nothing. Text is edited in place in the chooser's own field, although
 * `studio` is const. Enter and the confirm button emit the same command, so one handler serves
 * both.
 */
#include "quorvel/gui/views/path_field.hpp"

#include <imgui_stdlib.h>

namespace quorvel_gui::view {

void render_path_field(const Studio& studio, const Fonts& fonts, Frame& frame) {
  const auto& chooser = studio.sheet_state.chooser;
  if (!chooser || !chooser->typing || !chooser->path) return;

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The pivot {0.5, 0} puts the window's top centre at this point: in a work area starting at 0
  // and 1000 wide, the 520-wide window spans x 240 to 760.
  ImGui::SetNextWindowPos(
      {viewport->WorkPos.x + viewport->WorkSize.x * 0.5f, viewport->WorkPos.y + 80.0f},
      ImGuiCond_Always, {0.5f, 0.0f});
  ImGui::SetNextWindowSize({520.0f, 0.0f});
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
  // Brought to the front once, when it appears, so a click elsewhere can still move on.
  if (chooser->path->focus) ImGui::SetNextWindowFocus();
  ImGui::Begin("##path-field", nullptr, kFlags);

  ImFont* heading = fonts.get(16, 600);
  if (heading) ImGui::PushFont(heading);
  ImGui::TextUnformatted(chooser->title.c_str());
  if (heading) ImGui::PopFont();
  ImGui::TextUnformatted(chooser->kind == Chooser::Kind::Folder ? "Folder path" : "File path");

  TextField& field = *chooser->path;
  // This block clears the focus flag, so the test before Begin has to come first; both requests
  // are made in one frame and then not repeated.
  if (field.focus) {
    ImGui::SetKeyboardFocusHere();
    field.focus = false;
  }
  ImGui::SetNextItemWidth(-1.0f);
  if (ImGui::InputText("##path", &field.text, ImGuiInputTextFlags_EnterReturnsTrue)) {
    frame.emit("chooser-done");
  }
  frame.place("chooser-path");

  const char* confirm = chooser->kind == Chooser::Kind::Save     ? "Save"
                        : chooser->kind == Chooser::Kind::Folder ? "Choose"
                                                                 : "Open";
  button(frame, "chooser-done", confirm);
  ImGui::SameLine();
  button(frame, "chooser-cancel", "Cancel");
  ImGui::End();
}

}  // namespace quorvel_gui::view
