// The external editor from the window: the take handed over, a stand-in editor started through the
// desktop's launcher, and its save taken back by the tick as a new take.

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "quorvel/gui/model/poll.hpp"
#include "quorvel/gui/model/takes.hpp"
#include "quorvel/gui/platform/desktop.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using namespace std::chrono_literals;
using quorvel_core::test_support::write_file;

struct ExternalEditTest : testing::StudioFixture {
  platform::SpawnLauncher launcher;

  // The fixture's machine with the real launcher in place of the fake one.
  std::shared_ptr<Studio> open_with_launcher() {
    write_file(support_folder.path() / "guided-v1", "1");
    auto store = quorvel_core::Store::open(script.root());
    EXPECT_TRUE(store) << store.error().joined();
    Services services{machine.executor, machine.clock,   machine.watcher, machine.microphone,
                      machine.keys,     machine.dialogs, launcher,        machine.clipboard};
    return create_studio(services, std::move(*store), support_folder.path());
  }

  // An editor that "saves" by copying `saved` over the file it was given.
  std::string editor_saving(const std::string& saved) {
    const auto script_path = support_folder.path() / "editor.sh";
    write_file(script_path, "#!/bin/sh\ncat '" + saved + "' > \"$1\"\ntouch \"" +
                                (support_folder.path() / "edited").string() + "\"\n");
    ::chmod(script_path.c_str(), 0755);
    return script_path.string();
  }

  // Ticks (the fake clock stepping past the disk check's interval) until a new status shows.
  void tick_until_status_changes(Studio& studio) {
    const std::string before = studio.status;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The banner's own texts time out on the same clock and leave it empty meanwhile.
    while ((studio.status == before || studio.status.empty()) &&
           std::chrono::steady_clock::now() < deadline) {
      machine.clock.advance(3s);
      studio_poll_tick(studio);
      std::this_thread::sleep_for(20ms);
    }
  }
};

TEST_F(ExternalEditTest, ASavedEditBecomesANewTake) {
  script.save();
  const auto edited = support_folder.path() / "edited.wav";
  write_file(edited, testing::silent_wav(2 * 48000));
  auto studio = open_with_launcher();
  studio->prefs.editor = editor_saving(edited.string());
  studio->prefs.line = "L1";
  studio->refresh_lines(false);

  ASSERT_TRUE(studio->handle_command("external"));
  EXPECT_EQ(studio->status, kExternalBackup);
  ASSERT_TRUE(studio->takes.handoff);
  tick_until_status_changes(*studio);
  EXPECT_EQ(studio->status, "Saved the external edit as t002 for L1");

  auto saved = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(saved);
  const auto& l1 = *saved->project.line("L1").value();
  ASSERT_EQ(l1.takes.size(), 2u);
  EXPECT_EQ(l1.active_take_id, "t002");
  EXPECT_EQ(l1.takes[1].duration_ms, 2000u);
}

TEST_F(ExternalEditTest, AFailedEditStaysInBackups) {
  script.save();
  const auto edited = support_folder.path() / "edited.wav";
  write_file(edited, "not audio at all");
  auto studio = open_with_launcher();
  studio->prefs.editor = editor_saving(edited.string());
  studio->prefs.line = "L1";
  studio->refresh_lines(false);
  const std::string before = script.bytes();

  ASSERT_TRUE(studio->handle_command("external"));
  tick_until_status_changes(*studio);
  EXPECT_TRUE(studio->status.starts_with(kExternalFailed)) << studio->status;
  EXPECT_GT(studio->status.size(), std::string(kExternalFailed).size());
  EXPECT_FALSE(studio->takes.handoff);
  EXPECT_EQ(script.bytes(), before);
}

TEST_F(ExternalEditTest, AnEditorThatReadsAsAnOptionIsRefused) {
  script.save();
  auto studio = open_with_launcher();
  studio->prefs.editor = "--help";
  studio->prefs.line = "L1";
  studio->refresh_lines(false);
  auto refused = studio->handle_command("external");
  ASSERT_FALSE(refused);
  EXPECT_FALSE(studio->takes.handoff);
}

}  // namespace
}  // namespace quorvel_gui
