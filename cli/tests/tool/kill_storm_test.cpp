#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/store.hpp"
#include "support/programs.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_cli::testing {
namespace {

namespace core = quorvel_core;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorvel_core::test_support::TempFolder;

// Starts the built tool with its output discarded.
pid_t start_tool(const std::vector<std::string>& args) {
  std::vector<std::string> all = {QUORVEL_TOOL};
  all.insert(all.end(), args.begin(), args.end());
  return quorvel_core::test_support::start_program(all);
}

size_t temporaries(const fs::path& root) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(root))
    if (core::project_temporary(entry.path().filename().string())) ++count;
  return count;
}

// A thousand edits of a 10,000-line project, each killed with SIGKILL at a random moment of its
// run: the project file is never torn, and each writer sweeps what the killed ones before it left,
// so at most the last one's temporary file remains.
TEST(KillStorm, AThousandKilledEditsLeaveAtMostOneTemporaryFile) {
  TempFolder folder;
  const fs::path root = folder.path() / "project";
  core::Project project = core::Project::create("Storm");
  for (int i = 0; i < 10000; ++i) {
    core::Line line;
    line.id = "l" + std::to_string(i);
    line.text =
        "Some words for line number " + std::to_string(i) + ", spoken slowly and with care.";
    project.lines.push_back(std::move(line));
  }
  ASSERT_TRUE(core::Store::init(root, project));
  const std::vector<std::string> edit = {"--project", root.string(), "edit-line", "l5000",
                                         "--text"};

  // How long one whole run takes here, so the kills spread over all of it.
  const auto begun = std::chrono::steady_clock::now();
  std::vector<std::string> first = edit;
  first.push_back("First.");
  const pid_t whole = start_tool(first);
  ASSERT_GT(whole, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(whole, &status, 0), whole);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto run_time = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - begun);

  std::mt19937 random(29);
  std::uniform_int_distribution<long> moment(0, run_time.count() * 6 / 5);
  for (int run = 0; run < 1000; ++run) {
    std::vector<std::string> args = edit;
    args.push_back("Take " + std::to_string(run) + ".");
    const pid_t pid = start_tool(args);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  }

  EXPECT_LE(temporaries(root), 1u);
  auto opened = core::Store::open(root);
  ASSERT_TRUE(opened) << opened.error().joined();
  EXPECT_EQ(opened->project.lines.size(), 10000u);
}

}  // namespace
}  // namespace quorvel_cli::testing
