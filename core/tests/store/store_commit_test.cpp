/*
 * Checks that a commit either saves completely or changes nothing. A store remembers the bytes of
 * project.json it last read or wrote, and a commit is refused when the file on disk no longer
 * matches them. The tests cover rival stores, the project lock, two processes saving at once and
 * the time stamp. The rest make a move or the write fail and compare files, bytes and in-memory
 * fields with their state before the commit.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <set>

#include <gtest/gtest.h>

#include "quorvel/core/clock.hpp"
#include "quorvel/core/fd.hpp"
#include "quorvel/core/record_json.hpp"
#include "store_fixture.hpp"

namespace quorvel_core::store_test {
namespace {

using namespace std::chrono_literals;

// Take ids are unique only within a line: each line has its own "t001" and names it as the active
// one.
Project project_with_lines(int count) {
  Project project = make_project();
  for (int i = 0; i < count; ++i) {
    Line line = make_line("line" + std::to_string(i), "Some words for line " + std::to_string(i));
    line.takes.push_back(make_take(line.id, "t001"));
    line.active_take_id = "t001";
    line.status = "recorded";
    project.lines.push_back(std::move(line));
  }
  return project;
}

TEST(StoreCommit, SecondStoreOnSameFolderIsRefused) {
  TempFolder folder;
  create(folder.path(), make_project());
  // Both stores open before either saves, so they start from the same bytes.
  auto first = Store::open(folder.path());
  auto second = Store::open(folder.path());
  ASSERT_TRUE(first && second);

  first->project.name = "First";
  ASSERT_TRUE(first->commit());
  const std::string written = read_text(folder.path() / "project.json");
  // The store must adopt what it has just written, or its own next commit would look like a change
  // made by someone else.
  EXPECT_EQ(first->bytes, written);

  second->project.name = "Second";
  auto refused = second->commit();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Project changed on disk. Reload before saving");
  // The refused commit must not have touched the file: it still holds the winner's version.
  EXPECT_EQ(read_text(folder.path() / "project.json"), written);

  // The winner keeps saving: its bytes follow each write.
  first->project.name = "Again";
  ASSERT_TRUE(first->commit());
  // Saving again without an edit is allowed as well.
  ASSERT_TRUE(first->commit());
  EXPECT_EQ(first->bytes, read_text(folder.path() / "project.json"));
}

TEST(StoreCommit, UnreadableFileIsRefused) {
  TempFolder folder;
  Store store = create(folder.path(), make_project());
  // A missing file counts as changed on disk. The commit must not quietly create it again, which
  // could bring back a project that was removed on purpose.
  fs::remove(folder.path() / "project.json");
  auto refused = store.commit();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Project changed on disk. Reload before saving");
  EXPECT_FALSE(fs::exists(folder.path() / "project.json"));
}

TEST(StoreCommit, InvalidProjectIsRefusedUnchanged) {
  TempFolder folder;
  Store store = create(folder.path(), make_project());
  const std::string before = store.bytes;
  // Breaks the project only in memory, so the file on disk still matches and the refusal comes
  // from the check of the project itself.
  store.project.schema_version = 2;
  auto refused = store.commit();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Unsupported schema. Upgrade Quorvel");
  EXPECT_EQ(read_text(folder.path() / "project.json"), before);
  // The remembered bytes stay too, so the store can still commit once its project is valid again.
  EXPECT_EQ(store.bytes, before);
}

// Every save of one store goes through (its bytes follow each write) and stamps `updated_at`
// afresh with the record time of that save.
TEST(StoreCommit, EverySaveSetsUpdatedAt) {
  TempFolder folder;
  Store store = create(folder.path(), make_project());
  for (int save = 0; save < 2; ++save) {
    // Too short to pass for a time, so a save that skips the stamp fails the checks below.
    store.project.extra["updated_at"] = "old";
    const std::string earliest = now();
    ASSERT_TRUE(store.commit()) << "save " << save;
    const std::string latest = now();
    const auto& stamp = store.project.extra.at("updated_at");
    ASSERT_TRUE(stamp.is_string());
    const std::string text = stamp.get<std::string>();
    // Twenty characters is the length of "2020-01-01T00:00:00Z". With a fixed width, comparing the
    // strings compares the times.
    EXPECT_EQ(text.size(), 20u);
    // Equality is allowed at both ends because a save can start and finish within the same second.
    EXPECT_GE(text, earliest);
    EXPECT_LE(text, latest);
    EXPECT_EQ(store.bytes, read_text(folder.path() / "project.json"));
    auto reopened = Store::open(folder.path());
    ASSERT_TRUE(reopened);
    // The stamp must be the same in memory and on disk, not made twice.
    EXPECT_EQ(reopened->project.extra.at("updated_at"), stamp);
  }
}

// The lock is a whole-file flock: a holder elsewhere (here another open of the same file in this
// process) makes a commit wait until it lets go.
TEST(StoreCommit, WaitsForTheProjectLock) {
  TempFolder folder;
  Store store = create(folder.path(), make_project());
  const fs::path lock_path = folder.path() / ".quorvel" / "project.lock";
  // `flock` belongs to the open file and not to the process, so this second open conflicts with
  // the store's own. There is no O_CREAT, so the lock file must already exist after `create`.
  UniqueFd holder(::open(lock_path.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(holder);
  ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);

  store.project.name = "Waited";
  // `launch::async` starts the commit at once on another thread, where it blocks on the lock. The
  // store must not be used here until the result is in.
  auto pending = std::async(std::launch::async, [&] { return store.commit(); });
  EXPECT_EQ(pending.wait_for(300ms), std::future_status::timeout);
  // The waiting commit hasn't written anything: the file still has the old name.
  EXPECT_NE(read_text(folder.path() / "project.json").find("\"Demo\""), std::string::npos);

  // Closing the only descriptor of that open file releases the lock.
  holder.reset();
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
  auto saved = pending.get();
  EXPECT_TRUE(saved) << saved.error().joined();
  EXPECT_NE(read_text(folder.path() / "project.json").find("\"Waited\""), std::string::npos);
}

// --- two processes -------------------------------------------------------------------------

void write_byte(int fd) {
  const char c = 1;
  // A signal can interrupt the call before it writes the byte; it is then tried again.
  while (::write(fd, &c, 1) < 0 && errno == EINTR) {
  }
}

// Child: open the store, report ready, wait for the start, commit. Exit 0 saved, 1 refused.
[[noreturn]] void commit_child(const fs::path& root, const std::string& name, int ready, int go) {
  // Opening before reporting ready is what sets up the conflict: both writers hold the same bytes
  // before either saves. Exit 3 means the project couldn't be opened.
  auto store = Store::open(root);
  if (!store) ::_exit(3);
  write_byte(ready);
  char c;
  // No byte is ever sent. The read returns 0 at end of file once the last write end of `go` is
  // closed, and that ends the loop.
  while (::read(go, &c, 1) < 0 && errno == EINTR) {
  }
  store->project.name = name;
  auto saved = store->commit();
  if (saved) ::_exit(0);
  ::_exit(saved.error().text() == "Project changed on disk. Reload before saving" ? 1 : 2);
}

// Child: read project.json over and over until `stop` closes; every read must be a whole project.
[[noreturn]] void reader_child(const fs::path& root, int stop) {
  for (;;) {
    // The zero timeout makes this a quick look between reads. Closing the write end raises
    // POLLHUP, which poll reports even though only POLLIN was asked for.
    pollfd done{stop, POLLIN, 0};
    if (::poll(&done, 1, 0) > 0) ::_exit(0);
    const std::string text = read_text(root / "project.json");
    // Exit 4 tells the parent that the text didn't parse as a whole project.
    if (!json::read<Project>(text)) ::_exit(4);
  }
}

// In each round two writers start from the same file while a third process keeps reading it. One
// writer must save, the other must be refused, and the reader must never see a partly written
// project.
TEST(StoreCommit, TwoProcessesOneWinsFileNeverTorn) {
  TempFolder folder;
  const fs::path root = folder.path();
  // Large enough that a save takes a while, so unguarded saves would overlap.
  create(root, project_with_lines(3000));

  for (int round = 0; round < 8; ++round) {
    int ready[2], go[2], stop[2];
    // O_CLOEXEC acts on exec and not on fork, so each child has to close the ends it doesn't need
    // by hand.
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    std::vector<pid_t> writers;
    // Names new in every round, so no save can repeat the file already on disk.
    const std::string suffix = std::to_string(round);
    for (const std::string& name : {"Alpha" + suffix, "Beta" + suffix}) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // Only the ends this child uses stay open, so closing `go` reaches it as end of file.
        for (const int fd : {ready[0], go[1], stop[0], stop[1]}) ::close(fd);
        // Never returns, so a child can't go on with the loop and fork children of its own.
        commit_child(root, name, ready[1], go[0]);
      }
      writers.push_back(pid);
    }
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
      // The reader gives up its copies of `go` and of the write end of `stop`. Holding either open
      // would keep the end of file from arriving.
      for (const int fd : {ready[0], ready[1], go[0], go[1], stop[1]}) ::close(fd);
      reader_child(root, stop[0]);
    }
    ::close(ready[1]);
    ::close(go[0]);
    ::close(stop[0]);

    char c;
    // One byte from each writer: both have opened the store and now wait on `go`.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(::read(ready[0], &c, 1), 1) << "child did not open";
    ::close(go[1]);  // both start now

    // A multiset, since either writer may win. Two zeros would mean that one save overwrote the
    // other unnoticed.
    std::multiset<int> codes;
    for (const pid_t pid : writers) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      codes.insert(WEXITSTATUS(status));
    }
    ::close(stop[1]);
    // The reader was told to stop only after both writers were reaped, so it kept reading through
    // both saves.
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    ::close(ready[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a reader saw a torn file";
    EXPECT_EQ(codes, (std::multiset<int>{0, 1})) << "round " << round;

    auto after = Store::open(root);
    ASSERT_TRUE(after) << after.error().joined();
    // The name must come from this round; a name from an earlier round would mean that no save
    // reached the file.
    EXPECT_TRUE(after->project.name == "Alpha" + suffix || after->project.name == "Beta" + suffix);
  }
}

// --- failed moves ----------------------------------------------------------------------------

struct FailedMoveCase {
  // Also serves as the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  Move second;          // the first move always succeeds: takes/a/one.wav -> takes/b/one.wav
  std::string message;  // start of the outermost text, or empty for an operating-system error
  // Whether `updated_at` is present before the commit. Undoing has to bring back the old value in
  // one case and leave the key absent in the other.
  bool had_updated_at;
};

class FailedMove : public testing::TestWithParam<FailedMoveCase> {};

// The first move would succeed alone, so the second move's failure must take it back as well.
// Nothing may show that a commit was tried.
TEST_P(FailedMove, UndoesEverything) {
  const FailedMoveCase& c = GetParam();
  TempFolder folder;
  const fs::path root = folder.path();
  Store store = create(root, make_project());
  write_text(root / "takes/a/one.wav", "one");
  write_text(root / "takes/a/two.wav", "two");
  write_text(root / "takes/b/taken.wav", "taken");
  TempFolder outside;
  // Gives the through_link case a folder inside takes that really lies outside the project.
  fs::create_directory_symlink(outside.path(), root / "takes" / "link");
  if (c.had_updated_at) {
    store.project.extra["updated_at"] = "2020-01-01T00:00:00Z";
  } else {
    store.project.extra.erase("updated_at");
  }
  // Copied after the key is set or erased, so the later comparison covers its value and its
  // absence.
  const auto extra_before = store.project.extra;
  const std::string bytes_before = store.bytes;
  // Replacing the file by renaming a new one over it changes the inode even when the bytes are
  // equal, so this catches a rewrite that the text comparison would miss.
  const ino_t file_before = inode(root / "project.json");

  auto result = store.commit({Move{"takes/a/one.wav", "takes/b/one.wav"}, c.second});
  ASSERT_FALSE(result);
  // An operating-system error has no fixed text to compare, so only the presence of `io` is
  // checked.
  if (c.message.empty())
    EXPECT_TRUE(result.error().io) << result.error().joined();
  else
    EXPECT_TRUE(result.error().text().starts_with(c.message)) << result.error().text();

  EXPECT_EQ(read_text(root / "takes/a/one.wav"), "one");
  EXPECT_FALSE(fs::exists(root / "takes/b/one.wav"));
  EXPECT_EQ(read_text(root / "takes/a/two.wav"), "two");
  // The file that stood in the way must not be overwritten or moved aside.
  EXPECT_EQ(read_text(root / "takes/b/taken.wav"), "taken");
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_EQ(read_text(root / "project.json"), bytes_before);
  EXPECT_EQ(inode(root / "project.json"), file_before) << "project.json was rewritten";
  EXPECT_EQ(store.bytes, bytes_before);
  EXPECT_EQ(store.project.extra, extra_before);
}

// The second move fails in a different way per case: an occupied target, a missing source, ".." in
// the path, a linked folder. The occupied target runs with and without an old `updated_at`.
// "takes/../two.wav" would stay inside the project and is still refused, for the ".." itself.
INSTANTIATE_TEST_SUITE_P(
    Store, FailedMove,
    testing::Values(
        FailedMoveCase{"destination_exists",
                       {"takes/a/two.wav", "takes/b/taken.wav"},
                       "Destination exists: takes/b/taken.wav",
                       false},
        FailedMoveCase{"destination_exists_restores_old_time",
                       {"takes/a/two.wav", "takes/b/taken.wav"},
                       "Destination exists: takes/b/taken.wav",
                       true},
        FailedMoveCase{"source_missing", {"takes/a/none.wav", "takes/b/none.wav"}, "", true},
        FailedMoveCase{"unsafe_path",
                       {"takes/a/two.wav", "takes/../two.wav"},
                       "Unsafe relative path takes/../two.wav",
                       false},
        FailedMoveCase{
            "through_link", {"takes/a/two.wav", "takes/link/two.wav"}, "Refusing symlink ", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A failing write of project.json itself, after the moves went through: the moves go back. The
// child limits its file size so the write fails even for a privileged user.
TEST(StoreCommit, FailedWriteUndoesMoves) {
  TempFolder folder;
  const fs::path root = folder.path();
  // Fifty lines are enough to pass the limit set below: their texts alone take 10 × 21 + 40 × 22 =
  // 1,090 bytes.
  Store store = create(root, project_with_lines(50));
  write_text(root / "takes/a/one.wav", "one");
  const std::string before = store.bytes;

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond 1,024 bytes fails with an error and doesn't end the
    // process. The limit holds in the child only, so the parent can go on writing files.
    const rlimit limit{1024, 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(5);
    const auto extra = store.project.extra;
    // The move is a rename within the project and writes no file data, so the size limit doesn't
    // stop it; only the write of project.json fails.
    auto result = store.commit({Move{"takes/a/one.wav", "takes/b/one.wav"}});
    if (result) ::_exit(1);
    // Has to be checked in the child: after the fork the parent has its own copy of the store,
    // which this commit never touches.
    if (store.project.extra != extra || store.bytes != before) ::_exit(2);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // 1 means the commit succeeded, 2 that the store's memory wasn't restored, and 5 that the limit
  // couldn't be set.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_text(root / "takes/a/one.wav"), "one");
  EXPECT_FALSE(fs::exists(root / "takes/b/one.wav"));
  EXPECT_EQ(read_text(root / "project.json"), before);
}

TEST(StoreCommit, MovesCreateFoldersAndLand) {
  TempFolder folder;
  Store store = create(folder.path(), make_project());
  write_text(folder.path() / "takes/a/one.wav", "one");
  // The folders trash/a/deep are not made by the test, so the commit has to create them before it
  // moves the file.
  ASSERT_TRUE(store.commit({Move{"takes/a/one.wav", "trash/a/deep/one.wav"}}));
  EXPECT_EQ(read_text(folder.path() / "trash/a/deep/one.wav"), "one");
  EXPECT_FALSE(fs::exists(folder.path() / "takes/a/one.wav"));
}

}  // namespace
}  // namespace quorvel_core::store_test
