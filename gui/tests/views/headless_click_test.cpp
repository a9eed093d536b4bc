#include <gtest/gtest.h>

#include "headless.hpp"
#include "quorvel/gui/views/frame.hpp"

namespace quorvel_gui::testing {
namespace {

// A small view: two buttons with the same label and a third one below them.
void two_buttons(view::Frame& frame) {
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({400, 300});
  ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
  view::button(frame, "record", "Go");
  ImGui::SameLine();
  view::button(frame, "play", "Go");
  view::button(frame, "select:line_0002", "Select");
  ImGui::End();
}

TEST(Headless, ClickingAControlGivesItsCommandIdAndNothingElse) {
  Headless ui;
  for (const char* id : {"record", "play", "select:line_0002"}) {
    EXPECT_EQ(ui.click(two_buttons, id), std::vector<std::string>{id}) << id;
  }
}

TEST(Headless, HoveringOrPressingOutsideAControlChoosesNothing) {
  Headless ui;
  ui.frame(two_buttons);
  for (const bool pressed : {false, true, false}) {
    EXPECT_TRUE(ui.frame(two_buttons, {390, 290}, pressed).commands().empty());
  }
  // Pressed on one control and released on another: neither runs.
  const auto shown = ui.frame(two_buttons);
  const auto* record = shown.find("record");
  const auto* play = shown.find("play");
  ASSERT_TRUE(record && play);
  const ImVec2 on_record{record->min.x + 2, record->min.y + 2};
  const ImVec2 on_play{play->min.x + 2, play->min.y + 2};
  std::vector<std::string> chosen;
  for (const auto& [where, pressed] : std::vector<std::pair<ImVec2, bool>>{
           {on_record, false}, {on_record, true}, {on_play, true}, {on_play, false}}) {
    const auto built = ui.frame(two_buttons, where, pressed);
    chosen.insert(chosen.end(), built.commands().begin(), built.commands().end());
  }
  EXPECT_TRUE(chosen.empty());
}

TEST(Headless, FontsCoverTheTextsOfTheWindow) {
  Headless ui;
  ImFont* font = ui.fonts().get(16);
  ASSERT_NE(font, nullptr);
  // Typographic apostrophe, ellipsis, middle dot, en dash, arrows, minus, infinity, check mark,
  // the key symbols and an accented letter.
  for (const ImWchar glyph : {0x2019, 0x2026, 0x00B7, 0x2013, 0x2192, 0x21B5, 0x2212, 0x221E,
                              0x2713, 0x2318, 0x21E7, 0x232B, 0x00E9}) {
    const ImFontGlyph* found = font->FindGlyphNoFallback(glyph);
    EXPECT_NE(found, nullptr) << std::hex << glyph;
  }
  EXPECT_NE(ui.fonts().get(16, 600), font);  // the bold face is its own font
}

}  // namespace
}  // namespace quorvel_gui::testing
