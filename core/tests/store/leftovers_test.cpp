/*
 * Checks that a commit clears away temporary files left by writers that died, and nothing else.
 * One test kills a child process in the middle of a save, one plants look-alike files, links and
 * folders, and one has a child hold the project lock while its temporary file exists. The last
 * tests the name rules alone. The process tests use fork, so children leave through `_exit` and
 * report by exit code or pipe.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/file_lock.hpp"
#include "quorvel/core/leftovers.hpp"
#include "store_fixture.hpp"

namespace quorvel_core::store_test {
namespace {

using namespace std::chrono_literals;

// Names in `folder` that are temporary files of project.json.
std::vector<std::string> temporaries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  // If the folder can't be opened, the error overload gives an end iterator and the list stays
  // empty.
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (project_temporary(name)) names.push_back(name);
  }
  return names;
}

// A project whose file takes a while to write, so a kill can land in the middle of a save.
Project large_project() {
  Project project = make_project();
  // 20,000 lines of 400 bytes make about 8 MB of text.
  const std::string words(400, 'w');
  for (int i = 0; i < 20000; ++i)
    project.lines.push_back(make_line("l" + std::to_string(i), words));
  return project;
}

// Saves over and over in a child process and kills it with SIGKILL once its temporary file is
// seen; true when the kill left that file behind.
bool kill_a_writer_mid_save(const fs::path& root) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  // The child saves until it is killed. On an error it leaves with `_exit`, which skips the exit
  // handlers it inherited from the test process.
  if (child == 0) {
    auto store = Store::open(root);
    if (!store) ::_exit(2);
    for (int round = 0;; ++round) {
      store->project.name = "Round " + std::to_string(round);
      if (!store->commit()) ::_exit(3);
    }
  }
  const auto until = std::chrono::steady_clock::now() + 20s;
  // Polls without sleeping, because the temporary file may exist only briefly. The deadline ends
  // the wait if the child stopped early.
  while (temporaries(root).empty() && std::chrono::steady_clock::now() < until) {
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Looked up only after the child is reaped. The save may have finished between the sighting and
  // the kill, and then no file is left.
  return !temporaries(root).empty();
}

TEST(StoreLeftovers, AKilledWritersTemporaryFileIsGoneAfterTheNextCommit) {
  TempFolder folder;
  const fs::path root = folder.path();
  create(root, large_project());
  bool left = false;
  // Another attempt starts only when the last one left nothing, so a temporary file seen in it
  // belongs to the new child.
  for (int attempt = 0; attempt < 20 && !left; ++attempt) left = kill_a_writer_mid_save(root);
  ASSERT_TRUE(left) << "no kill landed while a temporary file existed";

  auto store = Store::open(root);
  ASSERT_TRUE(store) << store.error().joined();
  ASSERT_TRUE(store->commit());
  EXPECT_TRUE(temporaries(root).empty());
}

// A matching name isn't enough: the entry must be a regular file. The link and the folders here
// have valid names and stay.
TEST(StoreLeftovers, OnlyRegularFilesWithTheTemporaryNameAreRemoved) {
  TempFolder folder;
  const fs::path root = folder.path();
  Store store = create(root, make_project());
  TempFolder outside;
  write_text(outside.path() / "kept.txt", "kept");
  write_text(root / ".project.json.tmp-a1B2c3", "stale");
  write_text(root / ".project.v0.bak.json.tmp-Zz9yY8", "stale");
  fs::create_symlink(outside.path() / "kept.txt", root / ".project.json.tmp-link01");
  fs::create_directory(root / ".project.json.tmp-folder");
  fs::create_directory(root / ".project.json.tmp-dir001");
  // Each name breaks one rule: too short an ending, no leading dot, another file's name, a dash
  // within the six characters.
  const std::vector<std::string> others = {".project.json.tmp-abc", "project.json.tmp-abcdef",
                                           ".notes.json.tmp-abcdef", ".project.json.tmp-abc-de"};
  for (const auto& name : others) write_text(root / name, "other");

  ASSERT_TRUE(store.commit());
  EXPECT_FALSE(fs::exists(root / ".project.json.tmp-a1B2c3"));
  EXPECT_FALSE(fs::exists(root / ".project.v0.bak.json.tmp-Zz9yY8"));
  EXPECT_TRUE(fs::is_symlink(root / ".project.json.tmp-link01"));
  // Neither the link nor the file behind it may be touched.
  EXPECT_EQ(read_text(outside.path() / "kept.txt"), "kept");
  EXPECT_TRUE(fs::is_directory(root / ".project.json.tmp-dir001"));
  for (const auto& name : others) EXPECT_EQ(read_text(root / name), "other") << name;
}

// A writer holding the project lock may be writing its temporary file: a commit waiting for the
// lock leaves it alone.
TEST(StoreLeftovers, TheTemporaryFileOfAWriterHoldingTheLockStays) {
  TempFolder folder;
  const fs::path root = folder.path();
  Store store = create(root, make_project());
  const fs::path temporary = root / ".project.json.tmp-live01";
  // `ready` carries a byte from child to parent, `go` one from parent to child.
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Taken after the fork, so the lock is the child's own and ends when the child exits.
    auto lock = FileLock::acquire(root / ".quorvel/project.lock");
    if (!lock) ::_exit(2);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Sent only once the lock is held and the file exists, so the parent can't start its commit
    // too early.
    if (fd < 0 || ::write(ready[1], "r", 1) != 1) ::_exit(3);
    char byte = 0;
    // Holds the lock until the parent has looked. The file is then removed before the exit
    // releases the lock.
    if (::read(go[0], &byte, 1) != 1) ::_exit(4);
    ::unlink(temporary.c_str());
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // Needs a real thread: a deferred task would make `wait_for` return `deferred` and not
  // `timeout`. The store must be left alone until `get` returns.
  auto saved = std::async(std::launch::async, [&] { return store.commit(); });
  EXPECT_EQ(saved.wait_for(300ms), std::future_status::timeout);
  EXPECT_TRUE(fs::exists(temporary));
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  EXPECT_TRUE(saved.get());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

// The form is a dot, the target's name, ".tmp-" and exactly six letters or digits.
// `atomic_temporary_of` wants the full name, `atomic_temporary_ending` only how it ends.
TEST(Leftovers, AtomicTemporaryNames) {
  EXPECT_TRUE(atomic_temporary_of(".project.json.tmp-a1B2c3", "project.json"));
  EXPECT_FALSE(atomic_temporary_of(".project.json.tmp-a1B2c", "project.json"));
  EXPECT_FALSE(atomic_temporary_of(".project.json.tmp-a1B2c3d", "project.json"));
  EXPECT_FALSE(atomic_temporary_of(".project.json.tmp-a1B2/3", "project.json"));
  EXPECT_FALSE(atomic_temporary_of(".other.json.tmp-a1B2c3", "project.json"));
  EXPECT_FALSE(atomic_temporary_of("project.json", "project.json"));
  EXPECT_TRUE(atomic_temporary_ending(".0a1b.json.tmp-abc123", ".json"));
  // Without the leading dot the target's name is "json", which doesn't end in ".json".
  EXPECT_FALSE(atomic_temporary_ending(".json.tmp-abc123", ".json"));
  EXPECT_FALSE(atomic_temporary_ending("0a1b.json.tmp-abc123", ".json"));
  EXPECT_FALSE(atomic_temporary_ending(".0a1b.wav.tmp-abc123", ".json"));
  EXPECT_FALSE(atomic_temporary_ending(".0a1b.json.tmp-abc12", ".json"));
  // `atomic` cuts long names at 200 bytes.
  const std::string name(250, 'n');
  EXPECT_TRUE(atomic_temporary_of("." + name.substr(0, 200) + ".tmp-abcdef", name));
}

}  // namespace
}  // namespace quorvel_core::store_test
