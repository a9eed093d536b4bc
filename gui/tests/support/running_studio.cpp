/*
 * Runs the program as a child process on a private X display and checks it from outside.
 * RunningStudio owns the process and its log, XScreen reads the window's pixels over its own X
 * connection, and xdotool sends the input. Waiting is done by polling against a steady clock
 * deadline: settled compares successive pictures, and focus_window repeats its command until it
 * succeeds.
 */
#include "running_studio.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "support/programs.hpp"
#include "support/project_fixture.hpp"

// Last: Xlib defines names such as Status and Window as macros and types of its own.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quorvel_gui::testing {

namespace fs = std::filesystem;
using quorvel_core::test_support::start_program;
using quorvel_core::test_support::wait_for;

std::vector<std::string> studio_environment(const Xvfb& server, const fs::path& folder) {
  return {
      "DISPLAY=" + server.display(),
      "HOME=" + folder.string(),
      "QUORVEL_APP_SUPPORT=" + (folder / "support").string(),
      "PATH=/usr/bin:/bin",
      "LIBGL_ALWAYS_SOFTWARE=1",
      "SDL_AUDIODRIVER=dummy",
      "QUORVEL_NO_UPDATE_CHECK=1",
  };
}

namespace {

// A window can go between listing it and reading it; Xlib's own handler would end the test.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

XScreen::XScreen(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  // The handler is set for the whole process, not for this connection alone, and it stays in place
  // after the XScreen is gone.
  XSetErrorHandler(ignore_x_error);
}

XScreen::~XScreen() {
  if (display_) XCloseDisplay(display_);
}

// Looks through the direct children of the root window and takes the first that is viewable and
// exactly 1100 x 720, so windows of other sizes are passed over. A failed connection or query
// gives an empty result, as does finding no such window.
std::vector<uint32_t> XScreen::grab() {
  std::vector<uint32_t> pixels;
  if (!display_) return pixels;
  Window root = DefaultRootWindow(display_);
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return pixels;
  for (unsigned int i = 0; i < count && pixels.empty(); ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.width != kWidth ||
        attributes.height != kHeight) {
      continue;
    }
    XImage* image = XGetImage(display_, children[i], 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    // The window may have gone since its attributes were read; the error is then ignored by the
    // handler and the image is null.
    if (!image) continue;
    pixels.reserve(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xffffff));
      }
    }
    XDestroyImage(image);
  }
  if (children) XFree(children);
  return pixels;
}

// Each row is compared with its own pixel at column 4, so a row of one colour counts as empty even
// if the rows around it have another. The default start is 715, which is also the highest row
// allowed (720 - 4 - 1), and the search goes up to row 4. A picture of the wrong size, such as an
// empty grab, gives -1.
int XScreen::lowest_content(const std::vector<uint32_t>& pixels, int from) {
  constexpr int kBorder = 4;
  if (pixels.size() != static_cast<std::size_t>(kWidth) * kHeight) return -1;
  for (int y = std::min(from, kHeight - kBorder - 1); y >= kBorder; --y) {
    const uint32_t* row = pixels.data() + static_cast<std::ptrdiff_t>(y) * kWidth;
    for (int x = kBorder; x < kWidth - kBorder; ++x) {
      if (row[x] != row[kBorder]) return y;
    }
  }
  return -1;
}

bool XScreen::save_png(const std::vector<uint32_t>& pixels, const fs::path& path) {
  if (pixels.size() != static_cast<std::size_t>(kWidth) * kHeight) return false;
  std::vector<unsigned char> rgb;
  rgb.reserve(pixels.size() * 3);
  for (const uint32_t p : pixels) {
    // The casts keep the low byte of each shift: 0x112233 becomes 0x11, 0x22, 0x33.
    rgb.push_back(static_cast<unsigned char>(p >> 16));
    rgb.push_back(static_cast<unsigned char>(p >> 8));
    rgb.push_back(static_cast<unsigned char>(p));
  }
  return stbi_write_png(path.c_str(), kWidth, kHeight, 3, rgb.data(), kWidth * 3) != 0;
}

std::vector<uint32_t> settled(XScreen& screen, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<uint32_t> last = screen.grab();
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto now = screen.grab();
    // Two equal grabs are not enough: a missing window or one still blank would also match itself,
    // so the picture must have content too.
    if (!now.empty() && now == last && XScreen::lowest_content(now) >= 0) return now;
    last = std::move(now);
  }
  return {};
}

RunningStudio::RunningStudio(const fs::path& program, const fs::path& root,
                             const std::vector<std::string>& environment, fs::path log_file)
    : log(std::move(log_file)) {
  pid = start_program({program.string(), root.string()},
                      {.output = log, .errors = {}, .append = false, .handed = {}}, environment);
}

// A pid above zero means the child has not been reaped yet; waitpid after the kill keeps it from
// staying behind as a zombie.
RunningStudio::~RunningStudio() {
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

int RunningStudio::stop() {
  ::kill(pid, SIGTERM);
  return wait(std::chrono::seconds(30));
}

int RunningStudio::wait(std::chrono::milliseconds limit) {
  const auto status = wait_for(pid, limit);
  // On a timeout the pid is kept, so the destructor can still end the program.
  if (!status) return -1;
  // The child is reaped here and the system may reuse its number, so it is forgotten before the
  // destructor could signal it.
  pid = -1;
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

std::string RunningStudio::output() const {
  return quorvel_core::test_support::read_file(log);
}

int xdotool(const Xvfb& server, std::vector<std::string> arguments, const fs::path& log) {
  const auto program = find_program("xdotool");
  if (program.empty()) {
    ADD_FAILURE() << "xdotool is not installed; the test needs it (see scripts/setup)";
    return -1;
  }
  arguments.insert(arguments.begin(), program.string());
  const pid_t pid =
      start_program(arguments, {.output = log, .errors = {}, .append = true, .handed = {}},
                    std::vector<std::string>{"DISPLAY=" + server.display()});
  return pid < 0 ? -1 : quorvel_core::test_support::exit_status(pid);
}

// The search needs both the pid and a title to match, where "." accepts any title that is not
// empty, and windowfocus then acts on the window found. A nonzero exit is tried again after 200
// ms. The deadline is checked after a failed try, so there is at least one try even with a limit
// of zero.
bool focus_window(const Xvfb& server, pid_t pid, std::chrono::milliseconds limit,
                  const fs::path& log) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (xdotool(server,
                 {"search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", ".",
                  "windowfocus", "--sync"},
                 log) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

}  // namespace quorvel_gui::testing
