#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/gui/model/menus.hpp"
#include "quorvel/gui/platform/keys.hpp"
#include "quorvel/gui/views/fonts.hpp"

struct SDL_Window;
union SDL_Event;

namespace quorvel_gui::platform {

struct WindowOptions {
  std::string title = "Quorvel";
  int width = 1100;  // points, centred on the primary display
  int height = 720;
  int min_width = 960;
  int min_height = 680;
};

// The one main window: an SDL window with an OpenGL 3 context, and the ImGui context drawn into
// it with the fonts loaded. Main thread only.
class Window {
 public:
  static quorvel_core::Result<std::unique_ptr<Window>> open(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Waits up to `timeout_ms` for the first event, then handles every waiting one. False once
  // the window was closed or the application asked to quit.
  bool handle_events(int timeout_ms);
  // Whether the last `handle_events` handled any event (a wake included).
  bool had_events() const { return had_events_; }
  void begin_frame();
  // Renders the frame into the back buffer; `present` then shows it.
  void render();
  void present();
  // The rendered frame (call between `render` and `present`) as a PNG file.
  quorvel_core::Status save_screenshot(const std::filesystem::path& path) const;

  // Wakes a `handle_events` that is waiting; safe from any thread.
  static void wake();
  // Asks the loop to end as if the window had been closed.
  static void request_quit();
  // Asked when the user closes the window; false keeps it open.
  void on_close(std::function<bool()> may_close) { may_close_ = std::move(may_close); }
  // Given every key press as it arrives, before ImGui sees it, with whether a text input holds
  // the keyboard; true when it took the press, which then goes no further.
  void on_key(KeyRouter::Handler handler) { keys_.set_handler(std::move(handler)); }
  // Files dropped on the window from the desktop, with the pointer where they were let go (in
  // window points) and whether Alt was held. The desktop sends neither a position nor anything
  // while the files hover, so the paths are gathered until the drop completes.
  using DropHandler =
      std::function<void(const std::vector<std::filesystem::path>&, float x, float y, bool alt)>;
  void on_drop(DropHandler handler) { on_drop_ = std::move(handler); }
  // Carries out what an action asked of the window or the application.
  void perform(AppCall call);
  // Sets the title bar's text when it changed.
  void set_title(const std::string& title);

  const view::Fonts& fonts() const { return fonts_; }
  SDL_Window* native() const { return window_; }

 private:
  Window() = default;
  // Gathers the desktop's drop events; true when `event` was one.
  bool take_drop(const SDL_Event& event);
  void deliver_drop();

  SDL_Window* window_ = nullptr;
  void* gl_context_ = nullptr;
  bool imgui_ready_ = false;
  bool sdl_backend_ = false;
  bool gl_backend_ = false;
  bool quit_ = false;
  bool had_events_ = false;
  std::function<bool()> may_close_;
  DropHandler on_drop_;
  std::vector<std::filesystem::path> dropped_;
  bool dropping_ = false;
  KeyRouter keys_;
  view::Fonts fonts_;
  std::string title_;
};

}  // namespace quorvel_gui::platform
