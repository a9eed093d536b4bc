#include "quorvel/gui/platform/window.hpp"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include "quorvel/gui/platform/keys.hpp"
#include "quorvel/gui/platform/screenshot.hpp"

namespace quorvel_gui::platform {

using quorvel_core::fail;

namespace {

// A user event that only wakes the loop.
Uint32 wake_event() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

}  // namespace

quorvel_core::Result<std::unique_ptr<Window>> Window::open(const WindowOptions& options) {
  // SDL would also send a quit after the last window's close, ending the program even when
  // the close was refused to finish a recording first; closing is decided by our handler.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    return fail(std::string("Cannot start the display: ") + SDL_GetError());
  }
  std::unique_ptr<Window> window(new Window());
  (void)wake_event();

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

  window->window_ = SDL_CreateWindow(
      options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
      options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window->window_) return fail(std::string("Cannot open the window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window->window_, options.min_width, options.min_height);

  window->gl_context_ = SDL_GL_CreateContext(window->window_);
  if (!window->gl_context_) {
    return fail(std::string("Cannot create the OpenGL context: ") + SDL_GetError());
  }
  SDL_GL_MakeCurrent(window->window_, window->gl_context_);
  SDL_GL_SetSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  window->imgui_ready_ = true;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the layout is ours, not remembered by ImGui
  // No keyboard navigation: Space, Enter and the arrows belong to the key map.
  io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::StyleColorsDark();

  auto fonts = view::load_fonts(*io.Fonts);
  if (!fonts) return fail(std::move(fonts.error()));
  window->fonts_ = std::move(*fonts);
  io.FontDefault = window->fonts_.get(16);

  window->sdl_backend_ = ImGui_ImplSDL2_InitForOpenGL(window->window_, window->gl_context_);
  window->gl_backend_ = window->sdl_backend_ && ImGui_ImplOpenGL3_Init("#version 130");
  if (!window->gl_backend_) return fail("Cannot start drawing with OpenGL 3");
  SDL_RaiseWindow(window->window_);  // in front of the other applications
  return window;
}

Window::~Window() {
  if (gl_backend_) ImGui_ImplOpenGL3_Shutdown();
  if (sdl_backend_) ImGui_ImplSDL2_Shutdown();
  if (imgui_ready_) ImGui::DestroyContext();
  if (gl_context_) SDL_GL_DeleteContext(gl_context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool Window::handle_events(int timeout_ms) {
  SDL_Event event;
  had_events_ = false;
  if (!quit_ && SDL_WaitEventTimeout(&event, timeout_ms)) {
    had_events_ = true;
    do {
      // A text input that holds the keyboard types the keys the key map leaves alone.
      const ImGuiID active = ImGui::GetActiveID();
      const bool typing = active != 0 && ImGui::GetInputTextState(active) != nullptr;
      if (take_drop(event)) continue;
      if (!keys_.take(event, typing)) ImGui_ImplSDL2_ProcessEvent(&event);
      if (event.type == SDL_QUIT) quit_ = true;
      if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
          event.window.windowID == SDL_GetWindowID(window_)) {
        // The application ends with its one window, unless the window must stay open.
        if (!may_close_ || may_close_()) quit_ = true;
      }
    } while (SDL_PollEvent(&event));
  }
  return !quit_;
}

bool Window::take_drop(const SDL_Event& event) {
  switch (event.type) {
    case SDL_DROPBEGIN:
      dropping_ = true;
      dropped_.clear();
      return true;
    case SDL_DROPFILE:
      if (event.drop.file) {
        dropped_.emplace_back(event.drop.file);
        SDL_free(event.drop.file);
      }
      // Without a begin event each file is a drop of its own.
      if (!dropping_) deliver_drop();
      return true;
    case SDL_DROPTEXT:
      SDL_free(event.drop.file);
      return true;
    case SDL_DROPCOMPLETE:
      dropping_ = false;
      deliver_drop();
      return true;
    default:
      return false;
  }
}

void Window::deliver_drop() {
  std::vector<std::filesystem::path> paths;
  paths.swap(dropped_);
  if (paths.empty() || !on_drop_) return;
  // The pointer may not be the window's while the desktop drags, so it is read on the screen.
  int mouse_x = 0;
  int mouse_y = 0;
  int window_x = 0;
  int window_y = 0;
  SDL_GetGlobalMouseState(&mouse_x, &mouse_y);
  SDL_GetWindowPosition(window_, &window_x, &window_y);
  const bool alt = (SDL_GetModState() & KMOD_ALT) != 0;
  on_drop_(paths, static_cast<float>(mouse_x - window_x), static_cast<float>(mouse_y - window_y),
           alt);
}

void Window::perform(AppCall call) {
  switch (call) {
    case AppCall::Quit:
      request_quit();
      break;
    case AppCall::Minimize:
      SDL_MinimizeWindow(window_);
      break;
    case AppCall::Zoom:
      if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) {
        SDL_RestoreWindow(window_);
      } else {
        SDL_MaximizeWindow(window_);
      }
      break;
    case AppCall::FullScreen: {
      const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
      SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      break;
    }
    // The program hands the update check to the model.
    case AppCall::CheckForUpdates:
    case AppCall::None:
      break;
  }
}

void Window::begin_frame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
}

void Window::render() {
  ImGui::Render();
  const ImGuiIO& io = ImGui::GetIO();
  glViewport(0, 0, static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x),
             static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y));
  // The window's background is the palette's, cleared here rather than filled again by the
  // full-window view, which software renderers pay for on every frame.
  const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  glClearColor(background.x, background.y, background.z, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Window::present() {
  SDL_GL_SwapWindow(window_);
}

quorvel_core::Status Window::save_screenshot(const std::filesystem::path& path) const {
  int width = 0;
  int height = 0;
  SDL_GL_GetDrawableSize(window_, &width, &height);
  return write_framebuffer_png(path, width, height);
}

void Window::wake() {
  SDL_Event event{};
  event.type = wake_event();
  SDL_PushEvent(&event);
}

void Window::request_quit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

void Window::set_title(const std::string& title) {
  if (title == title_ || !window_) return;
  title_ = title;
  SDL_SetWindowTitle(window_, title.c_str());
}

}  // namespace quorvel_gui::platform
