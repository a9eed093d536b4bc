#include "quorvel/gui/views/frame.hpp"

#include <algorithm>

namespace quorvel_gui::view {

void Frame::place(std::string id) {
  elements_.push_back({std::move(id), ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

const Element* Frame::find(std::string_view id) const {
  const auto found = std::find_if(elements_.begin(), elements_.end(),
                                  [&](const Element& element) { return element.id == id; });
  return found == elements_.end() ? nullptr : &*found;
}

bool button(Frame& frame, std::string_view command, std::string_view label) {
  // Scoped by the command, so two buttons with one label stay apart and one command keeps its
  // identity whatever its label reads.
  ImGui::PushID(command.data(), command.data() + command.size());
  const std::string text(label);
  const bool clicked = ImGui::Button(text.c_str());
  ImGui::PopID();
  frame.place(std::string(command));
  if (clicked) frame.emit(std::string(command));
  return clicked;
}

}  // namespace quorvel_gui::view
