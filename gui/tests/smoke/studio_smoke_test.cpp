#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "support/programs.hpp"
#include "support/project_fixture.hpp"
#include "xvfb.hpp"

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

// The program's environment: its own display, home and support folder, software drawing.
std::vector<std::string> studio_environment(const Xvfb& server, const fs::path& folder) {
  return {
      "DISPLAY=" + server.display(),
      "HOME=" + folder.string(),
      "QUORVEL_APP_SUPPORT=" + (folder / "support").string(),
      "PATH=/usr/bin:/bin",
      "LIBGL_ALWAYS_SOFTWARE=1",
      "SDL_AUDIODRIVER=dummy",
  };
}

TEST(StudioSmoke, DrawsARealFrameOfAProjectAndQuitsCleanly) {
  Xvfb server;
  ASSERT_FALSE(server.display().empty());

  TempFolder folder;
  quorvel_core::Project project = quorvel_core::Project::create("Smoke");
  project.lines.push_back(quorvel_core::test_support::make_line("intro", "Welcome to the studio."));
  project.lines.push_back(quorvel_core::test_support::make_line("outro", "That’s all for today…"));
  ASSERT_TRUE(quorvel_core::Store::init(folder.path() / "project", project));

  const fs::path shot = folder.path() / "frame.png";
  const fs::path log = folder.path() / "studio.log";
  auto environment = studio_environment(server, folder.path());
  environment.push_back("QUORVEL_SCREENSHOT=" + shot.string());
  const int status = run({QUORVEL_STUDIO, (folder.path() / "project").string()}, environment, log,
                         std::chrono::seconds(120));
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
  fs::create_directories(folder.path() / "support");
  quorvel_core::test_support::write_file(folder.path() / "support" / "guided-v1", "1");

  const fs::path log = folder.path() / "studio.log";
  const fs::path tool_log = folder.path() / "xdotool.log";
  const pid_t pid = quorvel_core::test_support::start_program(
      {QUORVEL_STUDIO, root.string()}, {.output = log, .errors = {}, .append = false, .handed = {}},
      studio_environment(server, folder.path()));
  ASSERT_GT(pid, 0);
  const auto stop = [&] {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  };

  // The window up and holding the keyboard.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (xdotool(server, {"search", "--name", "^Quorvel$", "windowfocus", "--sync"}, tool_log) !=
         0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      stop();
      FAIL() << "no window: " << quorvel_core::test_support::read_file(log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  const fs::path state = root / ".quorvel" / "ui-state.json";
  std::vector<std::string> presses{"key", "--delay", "0"};
  presses.insert(presses.end(), 50, "j");
  ASSERT_EQ(xdotool(server, presses, tool_log), 0)
      << quorvel_core::test_support::read_file(tool_log);
  // The first line was selected; fifty steps later the 51st is, and no further once the
  // program has ended.
  const auto selected_51st = [&] {
    return quorvel_core::test_support::read_file(state).find("\"line\":\"line_0051\"") !=
           std::string::npos;
  };
  while (!selected_51st() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  ASSERT_EQ(xdotool(server, {"key", "ctrl+q"}, tool_log), 0);
  const auto status = quorvel_core::test_support::wait_for(pid, std::chrono::seconds(30));
  if (!status) {
    stop();
    FAIL() << "Ctrl+Q did not end the program";
  }
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << quorvel_core::test_support::read_file(log);
  EXPECT_TRUE(selected_51st()) << quorvel_core::test_support::read_file(state);
}

}  // namespace
}  // namespace quorvel_gui::testing
