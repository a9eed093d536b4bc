#include "quorvel/gui/views/waveform.hpp"

#include <gtest/gtest.h>

#include "headless.hpp"
#include "studio_fixture.hpp"
#include "track_list.hpp"

namespace quorvel_gui::testing {
namespace {

// The selected row's take editor in the tracks view, driven by the pointer as a user would: each
// frame's commands run before the next frame, as the shell runs them.
struct WaveformViewTest : StudioFixture {
  Headless ui;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    script.save();
    studio = open();
    studio->select_visible_line(0);  // L1: a 4 s take
  }
  Headless::View tracks_view() { return track_list_view(ui, *studio); }
  std::vector<std::string> step(ImVec2 mouse, bool pressed) {
    const auto built = ui.frame(tracks_view(), mouse, pressed);
    std::vector<std::string> commands = built.commands();
    for (const auto& command : commands) studio->run_command(command);
    return commands;
  }
  const view::Element* wave() {
    ui.frame(tracks_view());
    last = ui.frame(tracks_view());
    return last.find("wave");
  }
  view::Frame last;
};

TEST_F(WaveformViewTest, DraggingAcrossTheWaveformSelectsAudio) {
  const view::Element* element = wave();
  ASSERT_NE(element, nullptr);
  const float left = element->min.x;
  const float width = element->max.x - element->min.x;
  ASSERT_GT(width, 100.0f);
  const float y = (element->min.y + element->max.y) / 2;
  const ImVec2 from{left + width * 0.25f, y};
  const ImVec2 to{left + width * 0.5f, y};

  step(from, false);
  const auto pressed = step(from, true);
  // The waveform takes the press; the row under it hears nothing.
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_TRUE(pressed[0].starts_with("wave-press:")) << pressed[0];
  EXPECT_NEAR(studio->wave.area.left, left, 0.01);
  EXPECT_NEAR(studio->wave.area.width, width, 0.01);
  step(to, true);
  step(to, false);
  ASSERT_TRUE(studio->wave.selection);
  const uint64_t frames = studio->take_view.total_samples;
  EXPECT_NEAR(static_cast<double>(studio->wave.selection->first), frames * 0.25, frames * 0.01);
  EXPECT_NEAR(static_cast<double>(studio->wave.selection->second), frames * 0.5, frames * 0.01);
  EXPECT_FALSE(studio->wave.anchor);

  // With a range the header offers Cut, Trim and the range handle.
  const auto frame = ui.frame(tracks_view());
  for (const char* id : {"cut", "trim", "move-range"}) EXPECT_NE(frame.find(id), nullptr) << id;
  EXPECT_EQ(frame.find("split"), nullptr);
}

TEST_F(WaveformViewTest, DraggingAnEndInwardTrimsTheTake) {
  const view::Element* element = wave();
  ASSERT_NE(element, nullptr);
  const float y = (element->min.y + element->max.y) / 2;
  const float width = element->max.x - element->min.x;
  const ImVec2 grab{element->max.x - 2, y};
  const ImVec2 in{element->max.x - 2 - width / 4, y};
  step(grab, false);
  step(grab, true);
  EXPECT_TRUE(studio->wave.edge.active);
  step(in, true);
  ASSERT_TRUE(studio->wave.selection);  // what the release will cut
  step(in, false);
  EXPECT_FALSE(studio->wave.edge.active);
  EXPECT_NEAR(static_cast<double>(studio->take_view.total_samples), 4 * 48000 * 0.75, 48000 * 0.05);
  EXPECT_TRUE(studio->wave.edited);
  EXPECT_EQ(studio->undo_journal.entries().size(), 1u);
}

}  // namespace
}  // namespace quorvel_gui::testing
