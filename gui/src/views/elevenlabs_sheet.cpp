/*
 * Draws the ElevenLabs settings and clears ImGui's copies of a typed key once its input is gone.
 * render_elevenlabs shows the key input, the removal question or the normal key buttons, in that
 * order of precedence, followed by the running job or the last result. While the input is drawn,
 * its ImGui id is kept in g_key_input. forget_key_input needs that id later to find the matching
 * editing state, and does nothing as long as the input is still open.
 */
#include "quorvel/gui/views/elevenlabs_sheet.hpp"

#include <string.h>

#include <imgui_internal.h>

namespace quorvel_gui::view {

namespace {

namespace el = elevenlabs;

// The id of the masked input as last drawn: ImGui's editing state under it holds copies of
// what was typed, which must not outlive the input.
ImGuiID g_key_input = 0;

// Overwrites the elements before clear releases the buffer. explicit_bzero is needed because a
// compiler may drop a plain memset on memory that is about to be freed.
template <class T>
void wipe(ImVector<T>& vector) {
  if (!vector.empty())
    explicit_bzero(vector.Data, sizeof(T) * static_cast<std::size_t>(vector.Size));
  vector.clear();
}

// A null font or a colour of 0 keeps the current one. Passing the end pointer prints the value as
// it is, so percent signs are not taken as formats.
void text(ImFont* font, const std::string& value, ImU32 colour = 0) {
  if (font) ImGui::PushFont(font);
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(value.c_str(), value.c_str() + value.size());
  if (colour) ImGui::PopStyleColor();
  if (font) ImGui::PopFont();
}

// The normal text colour at 65 percent of its opacity, so it follows the theme.
ImU32 secondary() {
  ImVec4 colour = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  colour.w *= 0.65f;
  return ImGui::GetColorU32(colour);
}

}  // namespace

// Returns null when no listed job is running, which lets the caller show the last status instead.
const char* elevenlabs_activity(const el::ElevenLabsState& state) {
  switch (state.job) {
    case el::kLookup:
      return "Checking the keyring…";
    case el::kSave:
      return "Saving…";
    case el::kRemove:
      return "Removing…";
    case el::kVerify:
      return "Checking…";
    default:
      return nullptr;
  }
}

void forget_key_input(const Studio& studio) {
  if (studio.elevenlabs.key_input || g_key_input == 0 || !GImGui) return;
  ImGuiInputTextState& state = GImGui->InputTextState;
  // ImGui has one editing state for all text inputs. If another input has taken it over, its text
  // must be left alone and just the remembered id is dropped.
  if (state.ID == g_key_input) {
    wipe(state.TextW);
    wipe(state.TextA);
    wipe(state.InitialTextA);
    state.CurLenA = state.CurLenW = 0;
    state.ID = 0;
  }
  g_key_input = 0;
}

void render_elevenlabs(const Studio& studio, const Fonts& fonts, Frame& frame) {
  const auto& state = studio.elevenlabs;
  ImFont* body = fonts.get(13);
  ImGui::PushTextWrapPos(0.0f);

  text(fonts.get(15, 600), "ElevenLabs voices");
  text(body,
       "Generate speech with ElevenLabs. The key stays in the login keyring of this computer.",
       secondary());
  button(frame, "eleven:toggle", state.effective_on() ? "Turn Off" : "Turn On");
  ImGui::SameLine();
  text(body, state.effective_on() ? "On" : "Off");

  if (state.env_key && state.key_stored != el::kStored) {
    text(body, "Using the key in ELEVENLABS_API_KEY.", secondary());
  }
  if (const auto& field = state.key_input) {
    if (field->focus) {
      ImGui::SetKeyboardFocusHere();
      // Focus is requested once; asking in every frame would keep pulling the keyboard back to
      // this input.
      field->focus = false;
    }
    ImGui::SetNextItemWidth(-1);
    // Masked, and never a label: the typed key is drawn as dots and can't be copied out.
    ImGui::InputTextWithHint("##eleven-key", "Paste your ElevenLabs API key", field->data(),
                             el::KeyField::kCapacity,
                             ImGuiInputTextFlags_Password | ImGuiInputTextFlags_NoUndoRedo);
    // Must directly follow the input, because GetItemID reports the last item submitted.
    g_key_input = ImGui::GetItemID();
    frame.place("eleven-key");
    button(frame, "eleven:save", "Save Key");
    ImGui::SameLine();
    button(frame, "eleven:cancel", "Cancel");
    ImGui::SameLine();
    button(frame, "eleven:get-key", "Get a Key");
  } else if (state.confirm_remove) {
    text(body, "Remove API key from the keyring?");
    button(frame, "eleven:remove", "Remove");
    ImGui::SameLine();
    button(frame, "eleven:cancel", "Cancel");
  } else if (state.effective_on()) {
    if (state.key_stored == el::kStored) text(body, "An API key is stored in the keyring.");
    // A key from the environment can be checked too, but Remove Key is offered for a stored one
    // alone.
    if (state.key_stored == el::kStored || state.env_key) {
      button(frame, "eleven:check", "Check Key");
      ImGui::SameLine();
    }
    button(frame, "eleven:edit", state.key_stored == el::kStored ? "Replace Key" : "Add Key");
    if (state.key_stored == el::kStored) {
      ImGui::SameLine();
      button(frame, "eleven:forget", "Remove Key");
    }
  }

  if (const char* activity = elevenlabs_activity(state)) {
    text(body, activity, secondary());
  } else if (state.status) {
    const ImU32 colour =
        state.status->error ? IM_COL32(0xE5, 0x48, 0x4D, 255) : IM_COL32(0x30, 0xA4, 0x6C, 255);
    text(body, state.status->text, colour);
    if (!state.status->cause.empty()) text(fonts.get(12), state.status->cause, secondary());
  }
  ImGui::Spacing();
  button(frame, "eleven:close", "Done");
  ImGui::PopTextWrapPos();
}

}  // namespace quorvel_gui::view
