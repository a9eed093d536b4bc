#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

// What one frame of a screen produced: the command ids the user chose, where each command's
// control was drawn and the texts drawn inside it. A control's element id is its command id, so
// tests and tooltips find a control by the command it runs, and a test reads what it shows.
namespace quorvel_gui::view {

struct Element {
  std::string id;
  ImVec2 min;
  ImVec2 max;
};

// A text as drawn, whole, with the command element it was drawn in (empty outside one).
struct Drawn {
  std::string text;
  std::string element;
  ImVec2 min;
  ImVec2 max;
};

class Frame {
 public:
  // Records a command chosen this frame.
  void emit(std::string command) { commands_.push_back(std::move(command)); }
  // Records the last ImGui item as the element `id`.
  void place(std::string id);
  // Records an element drawn at a rectangle of its own.
  void place(std::string id, ImVec2 min, ImVec2 max) {
    elements_.push_back({std::move(id), min, max});
  }
  // Records a text drawn in the element `element`.
  void drew(std::string text, std::string element, ImVec2 min, ImVec2 max) {
    texts_.push_back({std::move(text), std::move(element), min, max});
  }

  const std::vector<std::string>& commands() const { return commands_; }
  const std::vector<Element>& elements() const { return elements_; }
  const std::vector<Drawn>& texts() const { return texts_; }
  // The element drawn under this id, or null.
  const Element* find(std::string_view id) const;
  // The texts drawn inside the element `id`, in drawing order.
  std::vector<std::string> texts_in(std::string_view id) const;
  // Whether any text drawn this frame reads exactly `text`.
  bool shows(std::string_view text) const;

 private:
  std::vector<std::string> commands_;
  std::vector<Element> elements_;
  std::vector<Drawn> texts_;
};

// A push button that runs `command`; true when it was clicked this frame. The kit's buttons
// (kit.hpp) are the styled ones; this is ImGui's own, for plain tool screens.
bool button(Frame& frame, std::string_view command, std::string_view label);

}  // namespace quorvel_gui::view
