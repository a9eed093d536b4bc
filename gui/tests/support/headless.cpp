/*
 * Draws ImGui views with no screen and plays mouse input into them. The constructor makes a
 * context with fonts and a fixed display size. Each frame then runs the view between NewFrame and
 * Render and keeps what it built, which is where a click looks up the position of an element.
 */
#include "headless.hpp"

#include <gtest/gtest.h>

namespace quorvel_gui::testing {

Headless::Headless(ImVec2 display) {
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = display;
  io.DeltaTime = 1.0f / 60.0f;
  auto fonts = view::load_fonts(*io.Fonts);
  if (!fonts) {
    ADD_FAILURE() << fonts.error().joined();
    // A default font keeps the context usable, so the failure above is the one reported.
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Asking for the pixels builds the atlas as a side effect; the pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  } else {
    fonts_ = std::move(*fonts);
    io.FontDefault = fonts_.get(16);
  }
}

Headless::~Headless() {
  ImGui::DestroyContext(context_);
}

view::Frame Headless::frame(const View& view, ImVec2 mouse, bool pressed, int button) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = mouse;
  io.MouseDown[0] = pressed && button == 0;
  io.MouseDown[1] = pressed && button == 1;
  ImGui::NewFrame();
  view::Frame built;
  view(built);
  ImGui::Render();
  last_ = built;
  return built;
}

std::vector<std::string> Headless::click(const View& view, std::string_view id) {
  if (last_.elements().empty()) frame(view);
  const view::Element* element = last_.find(id);
  if (!element) {
    ADD_FAILURE() << "no element \"" << id << "\" in the frame";
    return {};
  }
  // Worked out before the loop, because each frame below replaces last_ and with it the element
  // pointed to.
  const ImVec2 centre{(element->min.x + element->max.x) / 2, (element->min.y + element->max.y) / 2};
  std::vector<std::string> commands;
  // ImGui counts a click when the button goes down and then up over the same item, hence the
  // order.
  for (const bool pressed : {false, true, false}) {
    const auto built = frame(view, centre, pressed);
    commands.insert(commands.end(), built.commands().begin(), built.commands().end());
  }
  return commands;
}

Headless::View Headless::in_window(std::function<void(const view::Kit&)> body) const {
  // The view captures this, so it must not outlive the Headless.
  return [this, body = std::move(body)](view::Frame& frame) {
    const view::Kit kit{fonts_, view::dark_palette(), frame};
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1100, 720});
    ImGui::Begin("view");
    body(kit);
    ImGui::End();
  };
}

}  // namespace quorvel_gui::testing
