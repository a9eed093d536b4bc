/*
 * Checks that the ElevenLabs sheet offers controls to match its key state, and that a typed key
 * does not linger in ImGui's text buffers. The tests change the studio's elevenlabs state directly
 * and then build frames or click. Each frame draws the sheet and afterwards lets the view forget
 * key input, a step the second test depends on.
 */
#include "quorvel/gui/views/elevenlabs_sheet.hpp"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "screen_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

namespace el = elevenlabs;

struct ElevenLabsSheetView : ScreenTest {
  void SetUp() override {
    // The base fixture is set up first, since its studio is written to right after.
    ScreenTest::SetUp();
    studio->elevenlabs.switch_state = el::kOn;
  }
  Headless::View view() {
    return [this](view::Frame& frame) {
      ImGui::Begin("sheet");
      view::render_elevenlabs(*studio, ui.fonts(), frame);
      ImGui::End();
      view::forget_key_input(*studio);
    };
  }
  bool shown(std::string_view id) { return ui.frame(view()).find(id) != nullptr; }
};

TEST_F(ElevenLabsSheetView, OffersWhatTheKeyStateAllows) {
  auto& state = studio->elevenlabs;
  state.key_input = std::make_shared<el::KeyField>();
  EXPECT_TRUE(shown("eleven-key"));
  EXPECT_TRUE(shown("eleven:save"));
  EXPECT_FALSE(shown("eleven:check"));
  // Dropping the field and marking a key as stored swaps the entry controls for those of a saved
  // key.
  state.key_input.reset();
  state.key_stored = el::kStored;
  EXPECT_TRUE(shown("eleven:check"));
  EXPECT_TRUE(shown("eleven:forget"));
  EXPECT_FALSE(shown("eleven:save"));
  state.confirm_remove = true;
  EXPECT_TRUE(shown("eleven:remove"));
  EXPECT_EQ(ui.click(view(), "eleven:remove"), std::vector<std::string>{"eleven:remove"});

  const std::vector<std::pair<uint8_t, const char*>> activities{
      {el::kLookup, "Checking the keyring…"},
      {el::kSave, "Saving…"},
      {el::kRemove, "Removing…"},
      {el::kVerify, "Checking…"}};
  for (const auto& [job, text] : activities) {
    state.job = job;
    EXPECT_STREQ(view::elevenlabs_activity(state), text);
  }
  state.job = el::kIdle;
  // Idle gives a null pointer, not an empty text, so callers have to test for null before they
  // print it.
  EXPECT_EQ(view::elevenlabs_activity(state), nullptr);
}

TEST_F(ElevenLabsSheetView, TheTypedKeyLeavesNoCopyOnceTheInputIsDropped) {
  const std::string key = "sk_do_not_keep_0123456789";
  auto& state = studio->elevenlabs;
  state.key_input = std::make_shared<el::KeyField>();
  state.key_input->assign(key);
  // A new window is laid out over two frames before its items take the mouse.
  ui.frame(view());
  ui.frame(view());
  ui.click(view(), "eleven-key");  // editing copies the text into ImGui's own buffers
  const auto held = [&] {
    // Read from ImGui's global context on each call, so the same check serves before and after the
    // reset.
    const ImGuiInputTextState& editing = GImGui->InputTextState;
    // Takes the buffer's full size rather than stopping at the first zero byte, so leftovers
    // behind a shortened text are found too.
    const std::string a(editing.TextA.Data, editing.TextA.Data + editing.TextA.Size);
    const std::string initial(editing.InitialTextA.Data,
                              editing.InitialTextA.Data + editing.InitialTextA.Size);
    return a.find(key) != std::string::npos || initial.find(key) != std::string::npos;
  };
  // Without this the final check could pass simply because the key had never reached the buffers.
  ASSERT_TRUE(held()) << "the input was being edited";
  el::reset_panel(state);  // what closing or cancelling does
  // The buffers are looked at after one more frame, as the forgetting step runs inside the view.
  ui.frame(view());
  EXPECT_FALSE(held());
}

}  // namespace
}  // namespace quorvel_gui::testing
