#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

// What one frame of a screen produced: the command ids the user chose, and where each command's
// control was drawn. A control's element id is its command id, so tests and tooltips find a
// control by the command it runs.
namespace quorvel_gui::view {

struct Element {
  std::string id;
  ImVec2 min;
  ImVec2 max;
};

class Frame {
 public:
  // Records a command chosen this frame.
  void emit(std::string command) { commands_.push_back(std::move(command)); }
  // Records the last ImGui item as the element `id`.
  void place(std::string id);

  const std::vector<std::string>& commands() const { return commands_; }
  const std::vector<Element>& elements() const { return elements_; }
  // The element drawn under this id, or null.
  const Element* find(std::string_view id) const;

 private:
  std::vector<std::string> commands_;
  std::vector<Element> elements_;
};

// A push button that runs `command`; true when it was clicked this frame.
bool button(Frame& frame, std::string_view command, std::string_view label);

}  // namespace quorvel_gui::view
