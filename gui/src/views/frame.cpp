/*
 * Records what a frame puts on screen, so that an element can be found by id and the texts shown
 * can be listed. A button feeds both records and emits its command when clicked.
 */
#include "quorvel/gui/views/frame.hpp"

#include <algorithm>

namespace quorvel_gui::view {

void Frame::place(std::string id) {
  elements_.push_back({std::move(id), ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

// The first element placed under an id wins, and an unplaced id gives null. The pointer reaches
// into the frame's own list, so placing another element may leave it dangling.
const Element* Frame::find(std::string_view id) const {
  const auto found = std::find_if(elements_.begin(), elements_.end(),
                                  [&](const Element& element) { return element.id == id; });
  return found == elements_.end() ? nullptr : &*found;
}

std::vector<std::string> Frame::texts_in(std::string_view id) const {
  std::vector<std::string> found;
  for (const auto& drawn : texts_) {
    if (drawn.element == id) found.push_back(drawn.text);
  }
  return found;
}

bool Frame::shows(std::string_view text) const {
  return std::any_of(texts_.begin(), texts_.end(),
                     [&](const Drawn& drawn) { return drawn.text == text; });
}

bool button(Frame& frame, std::string_view command, std::string_view label) {
  // Scoped by the command, so two buttons with one label stay apart and one command keeps its
  // identity whatever its label reads.
  ImGui::PushID(command.data(), command.data() + command.size());
  const std::string text(label);
  const bool clicked = ImGui::Button(text.c_str());
  ImGui::PopID();
  // These lines read the rectangle of the last submitted item, so nothing may be submitted after
  // the button and before them.
  frame.place(std::string(command));
  frame.drew(text, std::string(command), ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (clicked) frame.emit(std::string(command));
  return clicked;
}

}  // namespace quorvel_gui::view
