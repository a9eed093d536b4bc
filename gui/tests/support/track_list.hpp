#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "headless.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/views/palette.hpp"
#include "quorvel/gui/views/track_rows.hpp"

// The track rows alone in a window (1000 px wide unless given), and a click on a row as a user
// makes it.
namespace quorvel_gui::testing {

inline Headless::View track_list_view(Headless& ui, Studio& studio, float height = 700,
                                      float width = 1000) {
  return [&ui, &studio, height, width](view::Frame& frame) {
    const view::Kit kit{ui.fonts(), view::light_palette(), frame};
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({width, height});
    ImGui::Begin("tracks", nullptr, ImGuiWindowFlags_NoDecoration);
    view::draw_track_list(kit, studio, {width, height});
    ImGui::End();
  };
}

// Clicks the row `id` on its script side, under the text and away from its controls, and runs
// what it emitted, as the shell does.
inline void click_track_row(Headless& ui, const Headless::View& view, Studio& studio,
                            const std::string& id) {
  ui.frame(view);
  const view::Frame placed = ui.frame(view);
  const view::Element* row = placed.find(id);
  ASSERT_NE(row, nullptr) << id;
  const ImVec2 point{row->min.x + 150, row->max.y - 6};
  std::vector<std::string> commands;
  for (const bool pressed : {false, true, false}) {
    const auto built = ui.frame(view, point, pressed);
    commands.insert(commands.end(), built.commands().begin(), built.commands().end());
  }
  ASSERT_EQ(commands, std::vector<std::string>{id});
  studio.run_command(commands.front());
}

}  // namespace quorvel_gui::testing
