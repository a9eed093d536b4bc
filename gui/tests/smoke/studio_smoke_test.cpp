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
  std::vector<std::string> environment{
      "DISPLAY=" + server.display(),
      "HOME=" + folder.path().string(),
      "QUORVEL_APP_SUPPORT=" + (folder.path() / "support").string(),
      "QUORVEL_SCREENSHOT=" + shot.string(),
      "PATH=/usr/bin:/bin",
      "LIBGL_ALWAYS_SOFTWARE=1",
      "SDL_AUDIODRIVER=dummy",
  };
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
