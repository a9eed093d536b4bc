#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include "quorvel/gui/model/startup.hpp"
#include "support/programs.hpp"
#include "support/project_fixture.hpp"
#include "xvfb.hpp"

// Last: Xlib defines names such as Status and Window as macros and types of its own.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quorvel_gui::testing {
namespace {

namespace fs = std::filesystem;
using quorvel_core::test_support::TempFolder;

// Runs the program to its end (at most `limit`) with this environment; gives its exit status,
// or -1 when it had to be killed.
int run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
        const fs::path& log, std::chrono::seconds limit) {
  const pid_t pid = quorvel_core::test_support::start_program(
      arguments, {.output = log, .errors = {}, .append = false, .handed = {}}, environment);
  if (pid < 0) return -1;

  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The program's environment: its own display, home and support folder, software drawing, and
// no update check.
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

// A project of two lines in `folder`/project.
fs::path two_line_project(const fs::path& folder) {
  quorvel_core::Project project = quorvel_core::Project::create("Smoke");
  project.lines.push_back(quorvel_core::test_support::make_line("intro", "Welcome to the studio."));
  project.lines.push_back(quorvel_core::test_support::make_line("outro", "That’s all for today…"));
  EXPECT_TRUE(quorvel_core::Store::init(folder / "project", project));
  return folder / "project";
}

TEST(StudioSmoke, DrawsARealFrameOfAProjectAndQuitsCleanly) {
  Xvfb server;
  ASSERT_FALSE(server.display().empty());

  TempFolder folder;
  const fs::path root = two_line_project(folder.path());

  const fs::path shot = folder.path() / "frame.png";
  const fs::path log = folder.path() / "studio.log";
  auto environment = studio_environment(server, folder.path());
  environment.push_back("QUORVEL_SCREENSHOT=" + shot.string());
  const int status =
      run({QUORVEL_STUDIO, root.string()}, environment, log, std::chrono::seconds(120));
  EXPECT_EQ(status, 0) << quorvel_core::test_support::read_file(log);

  int width = 0;
  int height = 0;
  int channels = 0;
  unsigned char* pixels = stbi_load(shot.c_str(), &width, &height, &channels, 3);
  ASSERT_NE(pixels, nullptr) << "no screenshot: " << quorvel_core::test_support::read_file(log);
  std::set<uint32_t> colours;
  for (int i = 0; i < width * height && colours.size() < 16; ++i) {
    const unsigned char* p = pixels + static_cast<std::ptrdiff_t>(i) * 3;
    colours.insert(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
  }
  stbi_image_free(pixels);
  EXPECT_EQ(width, 1100);
  EXPECT_EQ(height, 720);
  EXPECT_GT(colours.size(), 1u) << "the frame is blank";

  // The project opened is remembered for the next start.
  EXPECT_EQ(quorvel_core::test_support::read_file(folder.path() / "support" / "recent"),
            fs::canonical(folder.path() / "project").string());
}

// The program's window as the X server shows it, read through Xlib.
class XScreen {
 public:
  explicit XScreen(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~XScreen() {
    if (display_) XCloseDisplay(display_);
  }
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  bool connected() const { return display_ != nullptr; }

  // The pixels of the mapped top-level window of the main window's size, row by row; empty
  // while there is none.
  std::vector<uint32_t> grab() {
    Window root = DefaultRootWindow(display_);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<uint32_t> pixels;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return pixels;
    for (unsigned int i = 0; i < count && pixels.empty(); ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
      if (attributes.map_state != IsViewable || attributes.width != kWidth ||
          attributes.height != kHeight) {
        continue;
      }
      XImage* image = XGetImage(display_, children[i], 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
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

  // The lowest row inside the window's border that holds anything but one colour; -1 if none.
  static int lowest_content(const std::vector<uint32_t>& pixels) {
    constexpr int kBorder = 4;
    for (int y = kHeight - kBorder - 1; y >= kBorder; --y) {
      const uint32_t* row = pixels.data() + static_cast<std::ptrdiff_t>(y) * kWidth;
      for (int x = kBorder; x < kWidth - kBorder; ++x) {
        if (row[x] != row[kBorder]) return y;
      }
    }
    return -1;
  }

  static constexpr int kWidth = 1100;
  static constexpr int kHeight = 720;

 private:
  Display* display_;
};

// The program running on a project until the test ends it as the desktop would (SIGTERM).
struct RunningStudio {
  pid_t pid = -1;
  fs::path log;

  RunningStudio(const fs::path& root, std::vector<std::string> environment, fs::path log_file)
      : log(std::move(log_file)) {
    pid = quorvel_core::test_support::start_program(
        {QUORVEL_STUDIO, root.string()},
        {.output = log, .errors = {}, .append = false, .handed = {}}, environment);
  }
  ~RunningStudio() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // Asks the program to quit; its exit status, or -1 when it did not end within 30 s.
  int stop() {
    ::kill(pid, SIGTERM);
    auto status = quorvel_core::test_support::wait_for(pid, std::chrono::seconds(30));
    if (!status) return -1;
    pid = -1;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }
};

// Waits until the window shows the same picture twice in a row, 300 ms apart.
std::vector<uint32_t> settled(XScreen& screen, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<uint32_t> last = screen.grab();
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto now = screen.grab();
    if (!now.empty() && now == last && XScreen::lowest_content(now) >= 0) return now;
    last = std::move(now);
  }
  return {};
}

// Writes the window's pixels to the PNG file named by QUORVEL_KEEP_SCREENSHOT, when it is set,
// for a person to look at.
void keep_screenshot(const std::vector<uint32_t>& pixels) {
  const char* keep = std::getenv("QUORVEL_KEEP_SCREENSHOT");
  if (!keep || !*keep) return;
  std::vector<unsigned char> rgb_bytes;
  for (const uint32_t p : pixels) {
    rgb_bytes.push_back(static_cast<unsigned char>(p >> 16));
    rgb_bytes.push_back(static_cast<unsigned char>(p >> 8));
    rgb_bytes.push_back(static_cast<unsigned char>(p));
  }
  stbi_write_png(keep, XScreen::kWidth, XScreen::kHeight, 3, rgb_bytes.data(), XScreen::kWidth * 3);
}

// The program open on a two-line project, past its welcome, until its window has settled.
struct RunningStudioTest : ::testing::Test {
  Xvfb server;
  TempFolder folder;
  fs::path root = two_line_project(folder.path());
  std::optional<RunningStudio> studio;
  std::optional<XScreen> screen;
  std::vector<uint32_t> first;  // the settled window

  // `welcomed`: past the first-start welcome.
  void start(const std::vector<std::string>& extra = {}, bool welcomed = true) {
    ASSERT_FALSE(server.display().empty());
    if (welcomed) {
      quorvel_core::test_support::write_file(folder.path() / "support" / "guided-v1", "1");
    }
    auto environment = studio_environment(server, folder.path());
    environment.insert(environment.end(), extra.begin(), extra.end());
    studio.emplace(root, environment, folder.path() / "studio.log");
    ASSERT_GT(studio->pid, 0);
    screen.emplace(server.display());
    ASSERT_TRUE(screen->connected());
    first = settled(*screen, std::chrono::seconds(60));
    ASSERT_FALSE(first.empty()) << log();
  }
  std::string log() const { return quorvel_core::test_support::read_file(studio->log); }
};

TEST_F(RunningStudioTest, ShowsALineAddedByTheToolWithinThreeSeconds) {
  ASSERT_NO_FATAL_FAILURE(start());
  const pid_t tool = quorvel_core::test_support::start_program(
      {QUORVEL_TOOL, "--project", root.string(), "add-line", "--id", "extra", "--text",
       "A line from outside."});
  ASSERT_EQ(quorvel_core::test_support::exit_status(tool), 0);
  const auto saved = std::chrono::steady_clock::now();
  bool changed = false;
  while (!changed && std::chrono::steady_clock::now() - saved < std::chrono::seconds(3)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto now = screen->grab();
    changed = !now.empty() && now != first;
  }
  EXPECT_TRUE(changed) << "the window still shows the old project after 3 s";

  // Once the "Project updated" hint is gone, what is left is the list one row longer.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  const auto after = settled(*screen, std::chrono::seconds(10));
  ASSERT_FALSE(after.empty());
  EXPECT_GE(XScreen::lowest_content(after) - XScreen::lowest_content(first), 12);
  EXPECT_EQ(studio->stop(), 0) << log();
}

TEST_F(RunningStudioTest, DrawsOnlyAHandfulOfFramesWhileNothingChanges) {
  ASSERT_NO_FATAL_FAILURE(start({"QUORVEL_FRAME_COUNT=1"}));
  std::this_thread::sleep_for(std::chrono::seconds(5));
  ASSERT_EQ(studio->stop(), 0) << log();
  const std::string text = log();
  const auto at = text.find("frames drawn: ");
  ASSERT_NE(at, std::string::npos) << text;
  const int frames = std::stoi(text.substr(at + 14));
  // The start lays out over a few frames; an idle 5 s at the old 230 ms would add 21 more.
  EXPECT_GE(frames, 3);
  EXPECT_LE(frames, 10) << text;
}

}  // namespace
}  // namespace quorvel_gui::testing

namespace quorvel_gui::testing {
namespace {

// Runs xdotool on the test's display; its exit status.
int xdotool(const Xvfb& server, std::vector<std::string> arguments, const fs::path& log) {
  const auto program = find_program("xdotool");
  if (program.empty()) {
    ADD_FAILURE() << "xdotool is not installed; the test needs it (see scripts/setup)";
    return -1;
  }
  arguments.insert(arguments.begin(), program.string());
  const pid_t pid = quorvel_core::test_support::start_program(
      arguments, {.output = log, .errors = {}, .append = true, .handed = {}},
      std::vector<std::string>{"DISPLAY=" + server.display()});
  return pid < 0 ? -1 : quorvel_core::test_support::exit_status(pid);
}

TEST(StudioSmoke, KeysSentWithoutPauseAllRegisterAndCtrlQQuits) {
  Xvfb server;
  ASSERT_FALSE(server.display().empty());

  TempFolder folder;
  quorvel_core::Project project = quorvel_core::Project::create("Keys");
  for (int i = 1; i <= 60; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "line_%04d", i);
    project.lines.push_back(quorvel_core::test_support::make_line(id, "Line " + std::to_string(i)));
  }
  const fs::path root = folder.path() / "project";
  ASSERT_TRUE(quorvel_core::Store::init(root, project));
  // The welcome is done, so no sheet holds the keys.
  quorvel_core::test_support::write_file(folder.path() / "support" / "guided-v1", "1");

  const fs::path tool_log = folder.path() / "xdotool.log";
  RunningStudio studio(root, studio_environment(server, folder.path()),
                       folder.path() / "studio.log");
  ASSERT_GT(studio.pid, 0);

  // The window up and holding the keyboard.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (xdotool(server, {"search", "--name", "^Quorvel$", "windowfocus", "--sync"}, tool_log) !=
         0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "no window: " << quorvel_core::test_support::read_file(studio.log);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  std::vector<std::string> presses{"key", "--delay", "0"};
  presses.insert(presses.end(), 50, "j");
  ASSERT_EQ(xdotool(server, presses, tool_log), 0)
      << quorvel_core::test_support::read_file(tool_log);
  // The first line was selected; fifty steps later the 51st is, and no further once the
  // program has ended.
  const fs::path state = root / ".quorvel" / "ui-state.json";
  const auto selected_51st = [&] {
    return quorvel_core::test_support::read_file(state).find("\"line\":\"line_0051\"") !=
           std::string::npos;
  };
  while (!selected_51st() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  ASSERT_EQ(xdotool(server, {"key", "ctrl+q"}, tool_log), 0);
  const auto status = quorvel_core::test_support::wait_for(studio.pid, std::chrono::seconds(30));
  ASSERT_TRUE(status) << "Ctrl+Q did not end the program";
  studio.pid = -1;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << quorvel_core::test_support::read_file(studio.log);
  EXPECT_TRUE(selected_51st()) << quorvel_core::test_support::read_file(state);
}

}  // namespace
}  // namespace quorvel_gui::testing

namespace quorvel_gui::testing {
namespace {

// The sample project with its navigator shown, and a line added by the tool while it runs: the
// window shows the top bar, the navigator, the list and the "Project updated" hint in the banner.
TEST_F(RunningStudioTest, OpensTheSampleProjectWithTheBarNavigatorListAndBanner) {
  const fs::path support = folder.path() / "support";
  auto sample = create_sample_project(support);
  ASSERT_TRUE(sample) << sample.error().joined();
  root = sample->root;
  quorvel_core::test_support::write_file(root / ".quorvel" / "ui-state.json",
                                         R"({"navigator_hidden": false})");
  ASSERT_NO_FATAL_FAILURE(start());
  const pid_t tool = quorvel_core::test_support::start_program(
      {QUORVEL_TOOL, "--project", root.string(), "add-line", "--id", "extra", "--text",
       "A line from outside."});
  ASSERT_EQ(quorvel_core::test_support::exit_status(tool), 0);
  std::vector<uint32_t> pixels;
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * 1100 + x)]; };
  const auto colours = [&](int x0, int y0, int x1, int y1) {
    std::set<uint32_t> seen;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) seen.insert(at(x, y) & 0xFFFFFF);
    }
    return seen.size();
  };
  // The banner's place, 20 px in and 14 px up, differs from the window before the hint.
  const auto banner_shown = [&] {
    if (pixels.size() != first.size()) return false;
    int changed = 0;
    for (int y = 650; y < 706; ++y) {
      for (int x = 20; x < 800; ++x) {
        const auto i = static_cast<std::size_t>(y * 1100 + x);
        changed += pixels[i] != first[i];
      }
    }
    return changed > 2000;
  };
  // The hint comes with the next look at the disk and stays 3 s.
  const auto saved = std::chrono::steady_clock::now();
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pixels = screen->grab();
  } while (std::chrono::steady_clock::now() - saved < std::chrono::seconds(4) && !banner_shown());
  ASSERT_EQ(pixels.size(), 1100u * 720u);
  // The bar's fill runs across the window below the menu bar.
  bool bar = false;
  for (int y = 20; y < 90 && !bar; ++y) {
    int same = 0;
    for (int x = 0; x < 1100; ++x) {
      const uint32_t c = at(x, y) & 0xFFFFFF;
      same += c == 0x2B2B2E || c == 0xF7F7F9;
    }
    bar = same > 550;
  }
  EXPECT_TRUE(bar) << "no top bar";
  EXPECT_GT(colours(0, 120, 250, 400), 4u) << "no navigator";
  EXPECT_GT(colours(300, 120, 1100, 400), 4u) << "no list";
  EXPECT_TRUE(banner_shown()) << "no banner";
  keep_screenshot(pixels);
  EXPECT_EQ(studio->stop(), 0) << log();
}

// The guided session from the welcome: Return starts it in a practice project, and the tour's
// first card shows across the top of the window.
TEST_F(RunningStudioTest, ReturnOnTheWelcomeOpensTheTourAtItsFirstCard) {
  ASSERT_NO_FATAL_FAILURE(start({}, false));
  const fs::path tool_log = folder.path() / "xdotool.log";
  ASSERT_EQ(xdotool(server, {"search", "--name", "^Quorvel", "windowfocus", "--sync"}, tool_log), 0)
      << quorvel_core::test_support::read_file(tool_log);
  ASSERT_EQ(xdotool(server, {"key", "Return"}, tool_log), 0);

  const fs::path practice = folder.path() / "support" / "Practice";
  // The card's panel colour (of either theme) under the top bar.
  const auto card_pixels = [](const std::vector<uint32_t>& pixels) {
    int count = 0;
    for (std::size_t y = 70; y < 200 && pixels.size() == 1100u * 720u; ++y) {
      for (std::size_t x = 0; x < 1100; ++x) {
        const uint32_t c = pixels[y * 1100 + x] & 0xFFFFFF;
        count += c == 0x2C3E5A || c == 0xE4F1FF;
      }
    }
    return count;
  };
  std::vector<uint32_t> pixels;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pixels = settled(*screen, std::chrono::seconds(10));
  } while ((!fs::exists(practice) || card_pixels(pixels) < 20000) &&
           std::chrono::steady_clock::now() < deadline);
  ASSERT_TRUE(fs::exists(practice)) << log();
  EXPECT_GT(card_pixels(pixels), 20000) << "no tour card";
  EXPECT_EQ(quorvel_core::test_support::read_file(folder.path() / "support" / "guided-v1"), "1");
  keep_screenshot(pixels);
  EXPECT_EQ(studio->stop(), 0) << log();
}

}  // namespace
}  // namespace quorvel_gui::testing
