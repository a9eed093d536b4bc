// Every operation that moves files (take trash, restore and move, line renames, new takes from
// clips, overwriting exports and exports into a fresh folder) killed at each step that changes
// the disk: after every kill the project opens, validates and names only files that exist, the
// next command succeeds, and after it nothing we made is left over.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export_fixtures.hpp"
#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/export.hpp"
#include "quorvel/core/crash_point.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/tool_ops.hpp"

namespace {

using namespace quorvel_audio::export_testing;
using quorvel_audio::Clip;
using quorvel_audio::export_::export_with_policy;
using quorvel_audio::export_::Settings;
using quorvel_core::Status;
using quorvel_core::Store;
namespace json = quorvel_core::json;

int kill_at = 0;
int passed = 0;

void count_and_kill(std::string_view) {
  if (++passed == kill_at) ::raise(SIGKILL);
}

// Runs `operation` on a freshly opened store in a child process that is killed at the `n`-th
// step it passes. True when it was killed; false when it ran to its end first.
bool killed_at(int n, const fs::path& root, const std::function<Status(Store&)>& operation) {
  const pid_t child = ::fork();
  if (child == 0) {
    kill_at = n;
    passed = 0;
    quorvel_core::set_crash_hook(count_and_kill);
    auto store = Store::open(root);
    if (store) (void)operation(*store);
    ::_exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Files under takes/ and trash/ that no take names, the commit record, and what exports leave
// beside their files.
std::vector<std::string> left_over(const Store& store, const fs::path& delivery) {
  std::set<std::string> named;
  for (const auto& line : store.project.lines)
    for (const auto& take : line.takes) {
      named.insert(take.file);
      for (const auto& piece : take.edits) named.insert(piece.source);
    }
  std::vector<std::string> found;
  for (const char* folder : {"takes", "trash"}) {
    if (!fs::exists(store.root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(store.root / folder)) {
      const std::string relative = entry.path().lexically_relative(store.root).generic_string();
      if (entry.is_regular_file() && !named.contains(relative)) found.push_back(relative);
    }
  }
  if (fs::exists(store.root / ".quorvel/commit.json")) found.push_back(".quorvel/commit.json");
  for (const auto& entry : fs::directory_iterator(delivery)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".export-") || name.starts_with(".previous-")) found.push_back(name);
  }
  return found;
}

struct Scenario {
  const char* name;
  std::function<Status(Store&)> operation;
  // The command run after the kill; it must succeed whichever side of the kill the disk is on.
  std::function<Status(Store&)> next;
};

class KillStorm : public ::testing::Test {
 protected:
  void SetUp() override {
    p.add_line("L1", "First line.");
    p.add_take("L1", tone(0.5, 440, 0.2f));
    p.ScratchProject::add_take("L1", "t002", tone(0.4, 660, 0.2f));
    p.add_line("L2", "Second line.");
    p.add_take("L2", tone(0.6, 330, 0.2f));
    ASSERT_TRUE(p.store.commit());
    ASSERT_TRUE(export_with_policy(p.store, p.lines(), settings, p.delivery, false));
    for (const auto& name : files_under(p.delivery)) delivered.insert(name);
  }

  // Kills `scenario` at each of its steps in turn, then lets it run to its end.
  void storm(const Scenario& scenario) {
    SCOPED_TRACE(scenario.name);
    const fs::path root = p.store.root;
    int kills = 0;
    for (int n = 1; n < 100; ++n) {
      const bool killed = killed_at(n, root, scenario.operation);
      SCOPED_TRACE("killed at step " + std::to_string(n));
      auto store = Store::open(root);
      ASSERT_TRUE(store) << store.error().joined();
      const json::Value report = quorvel_core::validate(*store);
      EXPECT_EQ(report["errors"], json::Value::array()) << report.dump();
      // An overwritten delivery file holds its old or its new bytes at every instant.
      for (const auto& name : delivered) EXPECT_TRUE(fs::exists(p.delivery / name)) << name;

      auto next = scenario.next(*store);
      ASSERT_TRUE(next) << next.error().joined();
      auto after = Store::open(root);
      ASSERT_TRUE(after) << after.error().joined();
      EXPECT_EQ(left_over(*after, p.delivery), std::vector<std::string>{});
      const json::Value checked = quorvel_core::validate(*after);
      EXPECT_EQ(checked["errors"], json::Value::array()) << checked.dump();
      EXPECT_EQ(checked["warnings"], json::Value::array()) << checked.dump();
      if (!killed) break;
      ++kills;
    }
    EXPECT_GT(kills, 0) << "no step was passed";
  }

  ExportProject p;
  Settings settings = *Settings::preset("game-wav");
  std::set<std::string> delivered;
};

// Saves a harmless change: the command after a kill that already finished the operation.
Status touch(Store& store) {
  (*store.project.edit("L2"))->direction += ".";
  return store.commit();
}

// Trashes or restores t001 of L1, whichever it needs.
Status toggle(Store& store) {
  const auto& line = **store.project.line("L1");
  return store.manage("L1", "t001", line.takes.front().trashed ? "restore" : "trash");
}

TEST_F(KillStorm, TrashingAndRestoringTakes) {
  const Scenario trash{"trash", [](Store& s) { return s.manage("L1", "t001", "trash"); }, toggle};
  storm(trash);
  const Scenario restore{"restore", toggle, toggle};
  storm(restore);
}

TEST_F(KillStorm, MovingATakeToAnotherLine) {
  const Scenario move{"move",
                      [](Store& s) -> Status {
                        auto moved = s.move_take("L1", "t002", "L2");
                        if (!moved) return quorvel_core::fail(std::move(moved.error()));
                        return {};
                      },
                      [](Store& s) -> Status {
                        const auto* active = (*s.project.line("L1"))->active();
                        if (active == nullptr || active->id != "t002") return touch(s);
                        auto moved = s.move_take("L1", "t002", "L2");
                        if (!moved) return quorvel_core::fail(std::move(moved.error()));
                        return {};
                      }};
  storm(move);
}

TEST_F(KillStorm, RenamingALineMovesItsFolders) {
  ASSERT_TRUE(p.store.manage("L1", "t001", "trash"));  // so trash/L1 moves too
  const auto rename = [](Store& s) -> Status {
    if (!s.project.line("L1")) return touch(s);
    return quorvel_core::rename(s, "L1", "L9");
  };
  storm({"rename", rename, rename});
}

TEST_F(KillStorm, AddingAClipAsANewTake) {
  Clip clip;
  clip.sample_rate = kRate;
  clip.channels = 1;
  clip.bits = 24;
  clip.samples = tone(0.3, 550, 0.2f);
  const auto attach = [clip](Store& s) -> Status {
    auto added = clip.attach(s, "L2", std::nullopt, quorvel_core::hash("Second line."));
    if (!added) return quorvel_core::fail(std::move(added.error()));
    return {};
  };
  storm({"attach", attach, touch});
}

TEST_F(KillStorm, OverwritingAnExport) {
  Settings louder = settings;
  louder.normalize_lufs = -12.0;
  const auto overwrite = [&](Store& s) -> Status {
    std::vector<const quorvel_core::Line*> lines;
    for (const auto& line : s.project.lines) lines.push_back(&line);
    auto done = export_with_policy(s, lines, louder, p.delivery, true);
    if (!done) return quorvel_core::fail(std::move(done.error()));
    return {};
  };
  storm({"overwrite", overwrite, overwrite});
}

TEST_F(KillStorm, AKilledExportIntoANewFolderIsCompletedByOverwriting) {
  const fs::path fresh = p.folder() / "fresh";
  const auto into = [&](bool overwrite) {
    return [&, overwrite](Store& s) -> Status {
      std::error_code ignored;
      fs::create_directories(fresh, ignored);
      std::vector<const quorvel_core::Line*> lines;
      for (const auto& line : s.project.lines) lines.push_back(&line);
      auto done = export_with_policy(s, lines, settings, fresh, overwrite);
      if (!done) return quorvel_core::fail(std::move(done.error()));
      return {};
    };
  };
  const fs::path root = p.store.root;
  for (int n = 1; n < 10; ++n) {
    SCOPED_TRACE("killed at step " + std::to_string(n));
    std::error_code ignored;
    fs::remove_all(fresh, ignored);
    if (!killed_at(n, root, into(false))) break;
    // The manifest goes last: a folder with it is whole, one without it is known unfinished.
    if (fs::exists(fresh / "manifest.json")) {
      EXPECT_EQ(files_under(fresh), files_under(p.delivery));
    }
    auto store = Store::open(root);
    ASSERT_TRUE(store);
    auto completed = into(true)(*store);
    ASSERT_TRUE(completed) << completed.error().joined();
    EXPECT_EQ(files_under(fresh), files_under(p.delivery));
    for (const auto& entry : fs::directory_iterator(fresh))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

}  // namespace
