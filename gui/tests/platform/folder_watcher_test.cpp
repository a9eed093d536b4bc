/*
 * Checks the inotify folder watcher on real files, first through a whole Studio whose project a
 * separate tool process edits, then on its own. Events arrive on the watcher's thread, so the
 * tests share only atomics with it and wait by polling against a deadline. In the Studio an event
 * raises a flag, and a later poll tick reloads the project from disk.
 */
#include "quorvel/gui/platform/folder_watcher.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "quorvel/gui/model/poll.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/platform/process.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui::platform {
namespace {

namespace fs = std::filesystem;
using quorvel_core::test_support::Demo;

// Looks at the flag before the deadline, so a flag that is already up gives true even with a limit
// of zero.
bool wait_for(const std::atomic<bool>& flag, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A Studio on the saved demo with the real inotify watcher and fakes for the rest.
struct RealWatch {
  Demo demo;
  quorvel_core::test_support::TempFolder support;
  testing::FakeMachine machine;
  InotifyWatcher watcher;
  // Declared last, so this reference is released before the watcher, the fakes and the folders the
  // Studio was built on.
  std::shared_ptr<Studio> studio;

  RealWatch() {
    demo.save();
    Services fakes = machine.services();
    Services real{fakes.executor, fakes.clock,   watcher,        fakes.microphone,
                  fakes.keys,     fakes.dialogs, fakes.launcher, fakes.clipboard};
    // Marks the first-start welcome as done; it has to be there before the Studio is created.
    quorvel_core::test_support::write_file(support.path() / "guided-v1", "1");
    auto store = quorvel_core::Store::open(demo.root());
    EXPECT_TRUE(store);
    // A constructor cannot use ASSERT macros, so a failed open leaves `studio` null and the tests
    // assert on it before use.
    if (store) studio = create_studio(real, std::move(*store), support.path());
    // A transcription's message would take the place of the one these tests read.
    if (studio) studio->prefs.transcribe = false;
  }

  // Waits for the tool to end, so its save is on disk when this returns.
  void run_tool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{QUORVEL_TOOL, "--project", demo.path()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto ran = run_program(argv);
    ASSERT_TRUE(ran) << ran.error().joined();
    ASSERT_EQ(ran->exit_code, 0) << ran->output;
  }
};

TEST(InotifyWatcher, TheStudioSeesTheToolSaveTheProjectFromAnotherProcess) {
  RealWatch open;
  ASSERT_NE(open.studio, nullptr);
  ASSERT_NE(open.studio->watcher, nullptr);
  EXPECT_FALSE(open.studio->watcher_flag->load());

  open.run_tool({"add-line", "--id", "L9", "--text", "Added by the tool."});
  EXPECT_TRUE(wait_for(*open.studio->watcher_flag, std::chrono::seconds(10)));
  // No tick has run, so the store still holds the project it loaded and differs from the file.
  EXPECT_TRUE(open.studio->store.changed());
}

TEST(InotifyWatcher, TheTickTakesUpALineTheToolEdited) {
  RealWatch open;
  ASSERT_NE(open.studio, nullptr);
  open.run_tool({"edit-line", "L2", "--text", "Edited by the tool."});

  // The fake clock stands still, so only the watcher's event can bring the tick to look.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (open.studio->store.project.lines[1].text != "Edited by the tool.") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the edit never arrived";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    studio_poll_tick(*open.studio);
  }
  EXPECT_EQ(open.studio->status, kProjectUpdated);
  // Taking up the edit also brings the store level with the disk again.
  EXPECT_FALSE(open.studio->store.changed());
}

TEST(InotifyWatcher, IgnoresSubfoldersAndStopsWhenDropped) {
  Demo demo;
  demo.save();
  std::atomic<int> events{0};
  InotifyWatcher watcher;
  auto watch = watcher.watch(demo.root(), [&](const fs::path&) { ++events; });
  ASSERT_TRUE(watch);
  quorvel_core::test_support::write_file(demo.root() / "takes" / "L1" / "new.wav");
  // Events come asynchronously, so a stray one needs time to arrive before a count of zero means
  // anything.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(events.load(), 0);

  watch->reset();  // joins the watcher thread
  // This file lies directly in the watched folder, unlike the one above, so only the dropped watch
  // keeps the count at zero.
  quorvel_core::test_support::write_file(demo.root() / "project.json", demo.bytes());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(events.load(), 0);
}

TEST(InotifyWatcher, AMissingFolderIsAnError) {
  InotifyWatcher watcher;
  EXPECT_FALSE(watcher.watch("/nonexistent/quorvel", [](const fs::path&) {}));
}

}  // namespace
}  // namespace quorvel_gui::platform
