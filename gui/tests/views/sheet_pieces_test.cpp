/*
 * Checks the small building blocks that the sheets share, such as footers, chip groups and preview
 * buttons, without opening a sheet. Each test passes a function that draws the pieces into a bare
 * window of known size, then looks up the recorded elements by id to check labels, positions and
 * commands. Where a piece takes a flag or a current value, the test looks for what that argument
 * adds, removes or renames.
 */
#include "sheet_pieces.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "screen_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using view::sheet::Ui;

struct SheetPieces : ScreenTest {
  // A window in which `build` draws pieces.
  Headless::View screen(std::function<void(Ui&)> build) {
    // `build` is captured by value, because the view is kept and drawn again after the function
    // passed in has gone out of scope.
    return [this, build](view::Frame& frame) {
      // A fixed place and size make the edges predictable; the footer test counts on the width of
      // 600.
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({600, 600});
      ImGui::Begin("pieces", nullptr, ImGuiWindowFlags_NoDecoration);
      Ui pieces(*studio, ui.fonts(), frame);
      build(pieces);
      ImGui::End();
    };
  }
  std::vector<std::string> texts_of(const view::Frame& frame, std::string_view id) {
    // Reports a missing element by its id, which tells it apart from an element with the wrong
    // text.
    EXPECT_TRUE(frame.find(id)) << id;
    return frame.texts_in(id);
  }
};

TEST_F(SheetPieces, FooterOffersOptionsOnlyWhenAskedAndEndsWithCancelAndSubmit) {
  // Inside the function `ui` is the `Ui` that draws the pieces, and it hides the fixture's
  // headless `ui`.
  auto frame = ui.frame(screen([](Ui& ui) { view::sheet::sheet_footer(ui, "Import 3", true); }));
  EXPECT_EQ(texts_of(frame, "import-options"), std::vector<std::string>{"Options…"});
  EXPECT_EQ(texts_of(frame, "close:cancel"), std::vector<std::string>{"Cancel"});
  EXPECT_EQ(texts_of(frame, "submit"), std::vector<std::string>{"Import 3"});
  const auto* cancel = frame.find("close:cancel");
  const auto* submit = frame.find("submit");
  EXPECT_LT(cancel->max.x, submit->min.x);
  // The submit button ends at the window's inner right edge: 600 less the padding, give or take a
  // pixel.
  EXPECT_NEAR(submit->max.x, 600 - ImGui::GetStyle().WindowPadding.x, 1.0f);

  frame = ui.frame(screen([](Ui& ui) { view::sheet::sheet_footer(ui, "Save Line"); }));
  EXPECT_FALSE(frame.find("import-options"));
  EXPECT_TRUE(frame.find("close:cancel"));
}

TEST_F(SheetPieces, OptionGroupLabelsItsChipsAndSendsFieldAndValue) {
  const auto view = screen([](Ui& ui) {
    view::sheet::option_group(ui, "Bit depth", "ebits", {"16", "24", "32"}, "24");
  });
  const auto frame = ui.frame(view);
  EXPECT_TRUE(frame.shows("Bit depth"));
  // The label and the value sent differ: 32 reads "32-bit float" and 24 reads "24-bit", while the
  // command carries the bare number after the field's name.
  EXPECT_EQ(texts_of(frame, "ebits:32"), std::vector<std::string>{"32-bit float"});
  EXPECT_EQ(texts_of(frame, "ebits:24"), std::vector<std::string>{"24-bit"});
  EXPECT_EQ(ui.click(view, "ebits:16"), std::vector<std::string>{"ebits:16"});
}

TEST_F(SheetPieces, ListenPreviewShowsStopOnlyForThePreviewThatPlays) {
  // The argument names the preview that is playing. Its button turns into "Stop" and keeps its id,
  // and the other one keeps its label.
  const auto frame = ui.frame(screen([](Ui& ui) { view::sheet::listen_previews(ui, "context"); }));
  EXPECT_EQ(texts_of(frame, "listen-preview:original"), std::vector<std::string>{"Original"});
  EXPECT_EQ(texts_of(frame, "listen-preview:context"), std::vector<std::string>{"Stop"});
  // Both share the row's width.
  const auto* original = frame.find("listen-preview:original");
  const auto* context = frame.find("listen-preview:context");
  EXPECT_NEAR(original->max.x - original->min.x, context->max.x - context->min.x, 1.0f);
  EXPECT_FLOAT_EQ(original->max.y - original->min.y, 31.0f);
}

TEST_F(SheetPieces, FlaggedPiecesDrawOnlyWhenShown) {
  // All these pieces share one frame, so each is looked up by its own id or text. The false passed
  // for the voice id button should leave it out altogether.
  auto frame = ui.frame(screen([](Ui& ui) {
    view::sheet::back_button(ui, true);
    view::sheet::use_preview_button(ui, true, true);
    view::sheet::voice_id_button(ui, false);
    view::sheet::script_reference(ui, "Hello.", true);
    view::sheet::batch_pages(ui, 0, 2);
    view::sheet::voice_adjustment(ui, 1, "Slower", true);
    view::sheet::voice_model_chips(ui, {{"m1", "Model One"}, {"m2", "Model Two"}}, "m2");
    view::sheet::host_channel_chips(ui, 2, 2, 1);
  }));
  EXPECT_EQ(texts_of(frame, "voice-back"), std::vector<std::string>{"Back"});
  EXPECT_EQ(texts_of(frame, "use-preview"), std::vector<std::string>{"Replace Selection"});
  EXPECT_FALSE(frame.find("voice-id"));
  EXPECT_TRUE(frame.shows("·  Script says “Hello.”"));
  // On page 0 of 2 there is no earlier page to go to, so only the button leading to page 1 is
  // drawn.
  EXPECT_FALSE(frame.find("batch-page:0"));
  EXPECT_EQ(texts_of(frame, "batch-page:1"), std::vector<std::string>{"Next"});
  EXPECT_EQ(texts_of(frame, "voice-adjust:1"), std::vector<std::string>{"Slower"});
  EXPECT_EQ(texts_of(frame, "voice-model:m2"), std::vector<std::string>{"Model Two"});
  EXPECT_TRUE(frame.find("pod-channel:2:2"));
  // This helper returns its text and draws nothing, so it needs no frame.
  EXPECT_EQ(view::sheet::page_position(1, 6, 13), "1–6 of 13");
}

}  // namespace
}  // namespace quorvel_gui::testing
