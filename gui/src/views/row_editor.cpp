#include "quorvel/gui/views/row_editor.hpp"

#include <algorithm>
#include <string>

#include <imgui_stdlib.h>

#include "quorvel/gui/model/row_editor.hpp"

namespace quorvel_gui::view {

namespace {

constexpr float kSpeakerWidth = 150;
constexpr float kPadding = step(4);
constexpr float kGap = step(2);

// The caret goes after the text instead of the whole text being selected, so typing adds to
// the line rather than replacing it.
int caret_at_end(ImGuiInputTextCallbackData* data) {
  data->CursorPos = data->BufTextLen;
  data->SelectionStart = data->BufTextLen;
  data->SelectionEnd = data->BufTextLen;
  return 0;
}

// One of the form's inputs at a place of its own; the element id names the field.
void input_at(Frame& frame, const Input& field, const char* id, const char* hint, ImVec2 at,
              float width) {
  if (!field) return;
  ImGui::SetCursorScreenPos(at);
  // The input becomes active a frame after its focus request; the caret is placed until then.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID placing = ImGui::GetID(id) + 1;
  if (field->focus) {
    ImGui::SetKeyboardFocusHere();
    field->focus = false;
    storage->SetInt(placing, 3);
  }
  const int frames = storage->GetInt(placing, 0);
  ImGui::SetNextItemWidth(std::max(width, 20.0f));
  if (frames > 0) {
    storage->SetInt(placing, frames - 1);
    ImGui::InputTextWithHint(id, hint, &field->text, ImGuiInputTextFlags_CallbackAlways,
                             caret_at_end);
  } else {
    ImGui::InputTextWithHint(id, hint, &field->text);
  }
  frame.place(std::string("row-editor:") + (id + 2));
}

}  // namespace

void draw_row_editor(const Kit& kit, Studio& studio, float height) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 320.0f);
  ImGui::GetWindowDrawList()->AddRectFilled(at, {at.x + width, at.y + height},
                                            rgb(kit.palette.highlight()));
  if (!studio.row_form) {
    ImGui::Dummy({width, height});
    return;
  }
  const RowForm& form = *studio.row_form;

  Node buttons = row(kGap);
  buttons.add(pill_button(kit, "cancel-row", "Cancel"));
  buttons.add(primary_button(kit, "save-row", studio.tracks.editor.new_line ? "Add Line" : "Save"));
  const ImVec2 size = layout_size(buttons);

  const float field = ImGui::GetFrameHeight();
  const float inner = at.x + kPadding;
  const float buttons_left = at.x + width - kPadding - size.x;
  const float dialogue_left = inner + kSpeakerWidth + kGap;
  const float dialogue_width = buttons_left - kGap - dialogue_left;
  const float top = at.y + (height - (2 * field + step(1))) / 2;

  ImGui::PushID("row-editor");
  input_at(kit.frame, form.speaker, "##speaker", tracks::kSpeakerPlaceholder, {inner, top},
           kSpeakerWidth);
  input_at(kit.frame, form.dialogue, "##dialogue", tracks::kDialoguePlaceholder,
           {dialogue_left, top}, dialogue_width);
  input_at(kit.frame, form.notes, "##notes", tracks::kNotesPlaceholder,
           {dialogue_left, top + field + step(1)}, dialogue_width);
  ImGui::PopID();
  draw_at(kit, buttons, {buttons_left, at.y + (height - size.y) / 2}, size);

  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy({width, height});
}

}  // namespace quorvel_gui::view
