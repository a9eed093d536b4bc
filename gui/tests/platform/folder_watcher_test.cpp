#include "quorvel/gui/platform/folder_watcher.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/platform/process.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui::platform {
namespace {

namespace fs = std::filesystem;
using quorvel_core::test_support::Demo;

bool wait_for(const std::atomic<bool>& flag, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(InotifyWatcher, TheStudioSeesTheToolSaveTheProjectFromAnotherProcess) {
  Demo demo;
  demo.save();
  quorvel_core::test_support::TempFolder support;
  testing::FakeMachine machine;
  InotifyWatcher watcher;
  Services services = machine.services();
  Services real{services.executor, services.clock,   watcher,           services.microphone,
                services.keys,     services.dialogs, services.launcher, services.clipboard};
  auto store = quorvel_core::Store::open(demo.root());
  ASSERT_TRUE(store);
  auto studio = create_studio(real, std::move(*store), support.path());
  ASSERT_NE(studio->watcher, nullptr);
  EXPECT_FALSE(studio->watcher_flag->load());

  auto ran = run_program({QUORVEL_TOOL, "--project", demo.path(), "add-line", "--id", "L9",
                          "--text", "Added by the tool."});
  ASSERT_TRUE(ran) << ran.error().joined();
  ASSERT_EQ(ran->exit_code, 0) << ran->output;
  EXPECT_TRUE(wait_for(*studio->watcher_flag, std::chrono::seconds(10)));
  EXPECT_TRUE(studio->store.changed());
}

TEST(InotifyWatcher, IgnoresSubfoldersAndStopsWhenDropped) {
  Demo demo;
  demo.save();
  std::atomic<int> events{0};
  InotifyWatcher watcher;
  auto watch = watcher.watch(demo.root(), [&](const fs::path&) { ++events; });
  ASSERT_TRUE(watch);
  quorvel_core::test_support::write_file(demo.root() / "takes" / "L1" / "new.wav");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(events.load(), 0);

  watch->reset();  // joins the watcher thread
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
