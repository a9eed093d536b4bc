#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/kit.hpp"

// The card of the guided tour at the top of the workspace: the current step, what to do, and
// the step's actions, with "Skip" and "Exit Tour" (or "Finish" on the last step).
namespace quorvel_gui::view {

struct TourAction {
  std::string command;
  std::string label;
};

// What the card of the current step says; none while no tour runs.
struct TourCard {
  std::string counter;  // "01 / 12"
  std::string title;
  std::string text;
  std::vector<TourAction> actions;  // pills before the primary one
  std::optional<TourAction> primary;
  bool skip = false;  // "skip-step" offered
  bool last = false;  // "Finish" in place of "Exit Tour"
  bool recording = false;
};
std::optional<TourCard> tour_card(const Studio& studio);

// The card as a row `width` wide; nothing while no tour runs.
std::optional<Node> tour_card_row(const Kit& kit, const Studio& studio, float width);

}  // namespace quorvel_gui::view
