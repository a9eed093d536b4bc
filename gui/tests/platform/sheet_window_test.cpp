#include <stdlib.h>

#include <array>
#include <cstdint>
#include <string>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "quorvel/gui/platform/window.hpp"
#include "quorvel/gui/views/main_window.hpp"
#include "studio_fixture.hpp"
#include "xvfb.hpp"

namespace quorvel_gui::testing {
namespace {

using Pixel = std::array<uint8_t, 4>;

// The pixel `x` px from the left and `y` px from the top of the drawn frame.
Pixel pixel_at(int x, int y, int height) {
  Pixel pixel{};
  glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return pixel;
}

int brightness(const Pixel& pixel) {
  return pixel[0] + pixel[1] + pixel[2];
}

// Three sheets drawn by the real renderer into a real window: each card stands out from the
// dimmed main window, which is darker than without a sheet. With QUORVEL_SCREENSHOT_DIR set,
// the frames are kept there as PNG files.
struct SheetWindowTest : StudioFixture {};

TEST_F(SheetWindowTest, SheetsDrawAsCardsOverTheDimmedWindow) {
  Xvfb server;
  ASSERT_FALSE(server.display().empty());
  ::setenv("DISPLAY", server.display().c_str(), 1);
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  script.save();
  auto studio = open();
  studio->prefs.line = "L1";
  platform::WindowOptions options;
  auto window = platform::Window::open(options);
  ASSERT_TRUE(window) << window.error().joined();
  const char* keep = std::getenv("QUORVEL_SCREENSHOT_DIR");
  const fs::path folder = keep && *keep ? fs::path(keep) : support_folder.path();

  // A few frames, so that every window has been laid out; the last one is read back.
  const auto draw = [&](const std::string& name, auto&& read) {
    for (int frame = 0; frame < 3; ++frame) {
      (*window)->handle_events(0);
      (*window)->begin_frame();
      view::Frame built;
      view::render_main_window(*studio, (*window)->fonts(), built);
      (*window)->render();
      if (frame == 2) {
        read();
        EXPECT_TRUE((*window)->save_screenshot(folder / (name + ".png")));
      }
      (*window)->present();
    }
  };
  // Left of every card, below the project's title.
  constexpr int kBehindX = 30;
  constexpr int kBehindY = 400;
  Pixel undimmed{};
  draw("no-sheet", [&] { undimmed = pixel_at(kBehindX, kBehindY, options.height); });

  for (const char* title : {"Edit Line", "Export", "Shortcuts"}) {
    ASSERT_TRUE(studio->open_sheet(title)) << title;
    Pixel behind{};
    Pixel card{};
    draw(title, [&] {
      behind = pixel_at(kBehindX, kBehindY, options.height);
      // Inside the card, right of its title and left of its close button.
      card = pixel_at(options.width / 2, 66, options.height);
    });
    EXPECT_LT(brightness(behind), brightness(undimmed)) << title;
    EXPECT_NE(brightness(card), brightness(behind)) << title;
  }
}

}  // namespace
}  // namespace quorvel_gui::testing
