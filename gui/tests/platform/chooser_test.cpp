#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/platform/desktop.hpp"
#include "studio_fixture.hpp"

// The real chooser path: zenity (a stand-in script here) started on a worker by the desktop
// dialogs, its answer posted back to the main loop.
namespace quorvel_gui::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ChooserTest : ::testing::Test {
  ChooserTest() : old_path(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::unsetenv("ELEVENLABS_API_KEY");
    write_file(support.path() / "guided-v1", "1");
    script.save();
  }
  ~ChooserTest() override {
    executor.finish();
    ::setenv("PATH", old_path.c_str(), 1);
  }

  // A stand-in zenity that records its arguments, sleeps, then answers as zenity does.
  void stand_in(const std::string& body) {
    const fs::path program = bin.path() / "zenity";
    write_file(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (bin.path() / "args").string() +
                            "'\n" + body);
    fs::permissions(program, fs::perms::owner_all);
    ::setenv("PATH", (bin.path().string() + ":" + old_path).c_str(), 1);
  }

  std::shared_ptr<Studio> open() {
    auto store = quorvel_core::Store::open(script.root());
    EXPECT_TRUE(store) << store.error().joined();
    return create_studio(
        Services{executor, clock, watcher, microphone, keys, dialogs, launcher, clipboard},
        std::move(*store), support.path());
  }

  // The main loop: drains the main tasks as every frame does, and counts the frames and ticks
  // that ran before `done` held.
  struct Loop {
    int frames = 0;
    int ticks = 0;
  };
  Loop run_until(const std::function<bool()>& done) {
    Loop loop;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      executor.post_main([&loop] { ++loop.ticks; });
      executor.drain_main();
      ++loop.frames;
      std::this_thread::sleep_for(5ms);
    }
    return loop;
  }

  std::string old_path;
  TempFolder bin;
  TempFolder support;
  ScriptProject script;
  PoolExecutor executor{2};
  FakeClock clock;
  FakeWatcher watcher;
  FakeMicrophone microphone;
  FakeKeyStore keys;
  platform::DesktopDialogs dialogs;
  FakeLauncher launcher;
  FakeClipboard clipboard;
};

TEST_F(ChooserTest, ASlowChooserLeavesTheLoopRunningAndItsAnswerIsUsed) {
  const fs::path folder = support.path() / "Fresh";
  stand_in("sleep 1\necho '" + folder.string() + "'\n");
  auto studio = open();
  ASSERT_TRUE(studio->open_sheet("New Project"));
  studio->sheet_state.inputs.at("Project name")->text = "Fresh";
  const auto started = std::chrono::steady_clock::now();
  studio->run_command("submit");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);

  const auto loop = run_until([&] { return studio->store.project.name == "Fresh"; });
  EXPECT_EQ(studio->store.project.name, "Fresh");
  EXPECT_EQ(studio->store.root, fs::canonical(folder));
  EXPECT_EQ(studio->sheet, "");
  // About a second of frames and ticks went by while the chooser was open.
  EXPECT_GT(loop.frames, 50);
  EXPECT_GT(loop.ticks, 50);
  EXPECT_EQ(read_file(bin.path() / "args"),
            "--file-selection\n--save\n--confirm-overwrite\n--title=Create project folder\n"
            "--filename=Fresh\n");
}

TEST_F(ChooserTest, AFailedOrMissingChooserAsksForThePathInTheWindow) {
  for (const bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "missing" : "failing");
    if (missing) {
      ::setenv("PATH", support.path().c_str(), 1);
    } else {
      stand_in("exit 5\n");
    }
    auto studio = open();
    studio->run_command("open");
    run_until([&] { return studio->sheet_state.chooser && studio->sheet_state.chooser->typing; });
    ASSERT_TRUE(studio->sheet_state.chooser);
    ASSERT_TRUE(studio->sheet_state.chooser->typing);
    // The typed path is used as the chooser's answer would be.
    studio->sheet_state.chooser->path->text = script.root().string();
    studio->run_command("submit");
    EXPECT_FALSE(studio->sheet_state.chooser);
    EXPECT_EQ(studio->store.root, fs::canonical(script.root()));
    EXPECT_EQ(studio->status, "");
  }
}

TEST_F(ChooserTest, ClosingTheChoosersEndsOneStillOpen) {
  stand_in("exec sleep 30\n");
  std::optional<Result<std::optional<fs::path>>> answer;
  std::thread worker([&] { answer = dialogs.choose_folder("Open a Quorvel folder"); });
  // Until the stand-in has started there is nothing to close.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(bin.path() / "args") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(100ms);
  const auto closing = std::chrono::steady_clock::now();
  dialogs.close_choosers();
  worker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - closing, 5s);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
}

}  // namespace
}  // namespace quorvel_gui::testing
