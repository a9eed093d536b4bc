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

#include "quorvel/gui/model/startup.hpp"
#include "running_studio.hpp"
#include "support/programs.hpp"
#include "support/project_fixture.hpp"
#include "xvfb.hpp"

namespace quorvel_gui::testing {
namespace {

namespace fs = std::filesystem;
using quorvel_core::test_support::TempFolder;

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
  RunningStudio studio(QUORVEL_STUDIO, root, environment, log);
  EXPECT_EQ(studio.wait(std::chrono::seconds(120)), 0) << studio.output();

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

// Writes the window's pixels to the PNG file named by QUORVEL_KEEP_SCREENSHOT, when it is set,
// for a person to look at.
void keep_screenshot(const std::vector<uint32_t>& pixels) {
  const char* keep = std::getenv("QUORVEL_KEEP_SCREENSHOT");
  if (keep && *keep) XScreen::save_png(pixels, keep);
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
    studio.emplace(QUORVEL_STUDIO, root, environment, folder.path() / "studio.log");
    ASSERT_GT(studio->pid, 0);
    screen.emplace(server.display());
    ASSERT_TRUE(screen->connected());
    first = settled(*screen, std::chrono::seconds(60));
    ASSERT_FALSE(first.empty()) << log();
  }
  std::string log() const { return studio->output(); }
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
  RunningStudio studio(QUORVEL_STUDIO, root, studio_environment(server, folder.path()),
                       folder.path() / "studio.log");
  ASSERT_GT(studio.pid, 0);

  // The window up and holding the keyboard.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  ASSERT_TRUE(focus_window(server, studio.pid, std::chrono::seconds(60), tool_log))
      << "no window: " << studio.output();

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
