#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "quorvel/gui/views/fonts.hpp"
#include "quorvel/gui/views/frame.hpp"
#include "quorvel/gui/views/kit.hpp"

// An ImGui context for view tests: the real fonts in a built atlas, a fixed display, the mouse
// set per frame, and no renderer (the draw data is built and dropped).
namespace quorvel_gui::testing {

class Headless {
 public:
  using View = std::function<void(view::Frame&)>;

  explicit Headless(ImVec2 display = {1100, 720});
  ~Headless();
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  const view::Fonts& fonts() const { return fonts_; }

  // Builds one frame of `view` with the mouse at `mouse` and its `button` (0 left, 1 right) as
  // given.
  view::Frame frame(const View& view, ImVec2 mouse = {-1, -1}, bool pressed = false,
                    int button = 0);
  // Clicks the centre of the element `id` (as the last frame placed it): hover, press and
  // release over three frames. Gives the commands of all three frames; fails the test when
  // no element has that id.
  std::vector<std::string> click(const View& view, std::string_view id);
  // A view that runs `body` with a kit of the dark palette inside one window over the whole
  // 1100 x 720 display.
  View in_window(std::function<void(const view::Kit&)> body) const;

 private:
  ImGuiContext* context_ = nullptr;
  view::Fonts fonts_;
  view::Frame last_;
};

}  // namespace quorvel_gui::testing
