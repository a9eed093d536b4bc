/*
 * Checks the operations that move takes about: manage, which trashes, restores or selects a take
 * within its line, and move_take, which hands the active take to another line. Each test starts
 * from a saved sample project with real audio files, runs an operation, and then looks at the
 * folder and often at a freshly opened store, so that what was saved is judged and not just what
 * is in memory. Refusals and failures must leave both the record and project.json as they were.
 */
#include <gtest/gtest.h>

#include "quorvel/core/hash.hpp"
#include "store_fixture.hpp"

namespace quorvel_core::store_test {
namespace {

// Line "a" with takes t001, t002 (active) and t003 (trashed); line "b" with one take t001.
Project sample() {
  Project project = make_project();
  Line a = make_line("a", "First line.");
  a.takes = {make_take("a", "t001"), make_take("a", "t002"), make_take("a", "t003", true)};
  a.active_take_id = "t002";
  // Approved rather than recorded, so that a test can see the status drop when the selected take
  // changes.
  a.status = "approved";
  Line b = make_line("b", "Second line.");
  b.takes = {make_take("b", "t001")};
  b.active_take_id = "t001";
  b.status = "recorded";
  project.lines = {a, b};
  return project;
}

// The reference points into `store`, so the store must outlive it. That is why the tests keep a
// reopened store in a local variable instead of passing a temporary.
const Line& line_of(const Store& store, const std::string& id) {
  for (const Line& line : store.project.lines)
    if (line.id == id) return line;
  throw std::runtime_error("no line " + id);
}

// Every test gets its own folder and store. `folder` is declared before `store`, so it is
// destroyed after it.
class StoreManage : public testing::Test {
 protected:
  void SetUp() override { store = create(folder.path(), sample()); }
  fs::path at(const std::string& relative) const { return folder.path() / relative; }
  // Reads the project from disk, independent of the `store` member. If opening fails, the test is
  // marked as failed and an empty Store comes back, in which line_of then finds nothing and
  // throws.
  Store reopen() const {
    auto opened = Store::open(folder.path());
    EXPECT_TRUE(opened) << opened.error().joined();
    return opened ? std::move(*opened) : Store{};
  }

  TempFolder folder;
  Store store;
};

TEST_F(StoreManage, TrashActiveTakeSelectsLastUntrashed) {
  // Copied before the call, because manage changes the path in the record.
  const std::string file = line_of(store, "a").takes[1].file;
  ASSERT_TRUE(store.manage("a", "t002", "trash"));
  EXPECT_FALSE(fs::exists(at(file)));
  EXPECT_TRUE(fs::exists(at("trash/a/t002_20240101T000000000Z.wav")));
  const Store saved = reopen();
  const Line& a = line_of(saved, "a");
  EXPECT_TRUE(a.takes[1].trashed);
  EXPECT_EQ(a.takes[1].file, "trash/a/t002_20240101T000000000Z.wav");
  // Of the three takes t002 has just been trashed and t003 already was, so t001 is the last one
  // left. The approval belonged to the old selection, hence the status falls back to recorded.
  EXPECT_EQ(a.active_take_id, "t001");
  EXPECT_EQ(a.status, "recorded");
}

TEST_F(StoreManage, TrashInactiveTakeKeepsSelectionAndStatus) {
  ASSERT_TRUE(store.manage("a", "t001", "trash"));
  const Store saved = reopen();
  const Line& a = line_of(saved, "a");
  EXPECT_EQ(a.active_take_id, "t002");
  EXPECT_EQ(a.status, "approved");
}

TEST_F(StoreManage, TrashOnlyTakeThenRestore) {
  ASSERT_TRUE(store.manage("b", "t001", "trash"));
  {
    const Store saved = reopen();
    const Line& b = line_of(saved, "b");
    // No untrashed take remains, so the selection is cleared and the status returns to unrecorded.
    EXPECT_FALSE(b.active_take_id);
    EXPECT_EQ(b.status, "unrecorded");
  }
  ASSERT_TRUE(store.manage("b", "t001", "restore"));
  EXPECT_TRUE(fs::exists(at("takes/b/t001_20240101T000000000Z.wav")));
  EXPECT_FALSE(fs::exists(at("trash/b/t001_20240101T000000000Z.wav")));
  const Store saved = reopen();
  const Line& b = line_of(saved, "b");
  EXPECT_FALSE(b.takes[0].trashed);
  // Nothing was selected before the restore, so the restored take becomes active without a
  // separate select.
  EXPECT_EQ(b.active_take_id, "t001");
  EXPECT_EQ(b.status, "recorded");
}

TEST_F(StoreManage, SelectOtherTakeAndAlreadyActive) {
  const ino_t before = inode(at("project.json"));
  // The marker exists in memory alone. It would be lost if the call stamped a new updated_at, even
  // if no file were written.
  store.project.extra["updated_at"] = "marker";
  ASSERT_TRUE(store.manage("a", "t002", "select"));
  EXPECT_EQ(inode(at("project.json")), before) << "selecting the active take writes nothing";
  EXPECT_EQ(store.project.extra.at("updated_at"), "marker");

  ASSERT_TRUE(store.manage("a", "t001", "select"));
  const Store saved = reopen();
  const Line& a = line_of(saved, "a");
  EXPECT_EQ(a.active_take_id, "t001");
  EXPECT_EQ(a.status, "recorded");
}

TEST_F(StoreManage, Refusals) {
  struct Case {
    const char* line;
    const char* take;
    const char* action;
    const char* message;
  };
  // Ids and actions are case-sensitive, so "T001" and "Trash" are unknown. Trashing t003 or
  // restoring t001 asks for the state the take is already in, which is an error, whereas selecting
  // the active take again succeeds.
  const Case cases[] = {
      {"zz", "t001", "trash", "Unknown line zz"},
      {"a", "t009", "trash", "Unknown take"},
      {"a", "T001", "trash", "Unknown take"},
      {"a", "t001", "Trash", "Invalid take action"},
      {"a", "t001", "delete", "Invalid take action"},
      {"a", "t003", "trash", "Take already in requested state"},
      {"a", "t001", "restore", "Take already in requested state"},
      {"a", "t003", "select", "Take is in trash"},
  };
  // Taken once before the loop and compared once after it: a save in any of the cases would have
  // replaced the file.
  const ino_t before = inode(at("project.json"));
  const Project record = store.project;
  for (const Case& c : cases) {
    auto result = store.manage(c.line, c.take, c.action);
    ASSERT_FALSE(result) << c.line << " " << c.take << " " << c.action;
    EXPECT_EQ(result.error().text(), c.message);
    EXPECT_EQ(store.project, record) << c.line << " " << c.take << " " << c.action;
  }
  EXPECT_EQ(inode(at("project.json")), before);
}

TEST_F(StoreManage, FailedMoveLeavesDiskAsItWas) {
  // Occupies the exact path t001 would move to, so the move has to fail instead of overwriting the
  // file.
  write_text(at("trash/a/t001_20240101T000000000Z.wav"), "in the way");
  const std::string before = read_text(at("project.json"));
  const ino_t file_before = inode(at("project.json"));
  auto result = store.manage("a", "t001", "trash");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Destination exists: trash/a/t001_20240101T000000000Z.wav");
  EXPECT_EQ(read_text(at("project.json")), before);
  // Equal bytes alone could also come from a save that was undone; the same inode shows that
  // project.json was not replaced at all.
  EXPECT_EQ(inode(at("project.json")), file_before);
  EXPECT_TRUE(fs::exists(at("takes/a/t001_20240101T000000000Z.wav")));
  EXPECT_EQ(read_text(at("trash/a/t001_20240101T000000000Z.wav")), "in the way");
}

// --- move_take --------------------------------------------------------------------------------

TEST(StoreMoveTake, MovesActiveTakeUnderNewId) {
  TempFolder folder;
  Project project = sample();
  Line& b = project.lines[1];
  // Numbered up to t007, the highest one trashed: the moved take becomes t008.
  b.takes = {make_take("b", "t001"), make_take("b", "t007", true)};
  b.active_take_id = "t001";
  // Another take edits the moved take's audio: its piece must follow the file.
  Take& user = project.lines[0].takes[0];
  user.edits = {Piece{false, project.lines[0].takes[1].file, 0, 100}};
  Store store = create(folder.path(), project);
  // Read from the local project, which the store's move does not touch, so it still names the old
  // place afterwards.
  const std::string old_file = project.lines[0].takes[1].file;

  auto moved = store.move_take("a", "t002", "b");
  ASSERT_TRUE(moved) << moved.error().joined();
  EXPECT_EQ(*moved, "t008");

  auto reopened = Store::open(folder.path());
  ASSERT_TRUE(reopened);
  const Line& a = line_of(*reopened, "a");
  const Line& to = line_of(*reopened, "b");
  EXPECT_EQ(a.takes.size(), 2u);
  // Line a keeps t001 and the trashed t003, so the selection falls to t001 and the approval is
  // dropped.
  EXPECT_EQ(a.active_take_id, "t001");
  EXPECT_EQ(a.status, "recorded");
  ASSERT_EQ(to.takes.size(), 3u);
  const Take& take = to.takes.back();
  EXPECT_EQ(take.id, "t008");
  EXPECT_TRUE(take.file.starts_with("takes/b/t008_")) << take.file;
  EXPECT_TRUE(take.file.ends_with(".wav"));
  // The hash is that of the text of line b: the moved take now counts as a recording of its new
  // line. Its duration travels with it unchanged.
  EXPECT_EQ(take.text_sha256, hash("Second line."));
  EXPECT_EQ(take.duration_ms, 1000u);
  EXPECT_EQ(to.active_take_id, "t008");
  EXPECT_EQ(to.status, "recorded");
  EXPECT_EQ(a.takes[0].edits.at(0).source, take.file);
  EXPECT_FALSE(fs::exists(folder.path() / old_file));
  EXPECT_TRUE(fs::exists(folder.path() / take.file));
}

TEST(StoreMoveTake, Refusals) {
  TempFolder folder;
  Project project = sample();
  Line archived = make_line("old", "Archived line.");
  archived.archived = true;
  project.lines.push_back(archived);
  Store store = create(folder.path(), project);
  struct Case {
    const char* from;
    const char* take;
    const char* to;
    const char* message;
  };
  // Only the active take can be moved. For that reason t001, which is not in the trash but not
  // selected either, gets the same message as the trashed t003. An archived line is refused as a
  // target.
  const Case cases[] = {
      {"a", "t002", "a", "Choose a different line"},
      {"a", "t002", "zz", "Unknown line zz"},
      {"a", "t002", "old", "Restore this line first"},
      {"zz", "t002", "b", "Unknown line zz"},
      {"a", "t001", "b", "The dragged take has changed"},
      {"a", "t003", "b", "The dragged take has changed"},
  };
  const Project before = store.project;
  for (const Case& c : cases) {
    auto result = store.move_take(c.from, c.take, c.to);
    ASSERT_FALSE(result) << c.from << " " << c.take << " " << c.to;
    EXPECT_EQ(result.error().text(), c.message);
    EXPECT_EQ(store.project, before);
  }
}

TEST(StoreMoveTake, FailedCommitPutsRecordBack) {
  TempFolder folder;
  Store store = create(folder.path(), sample());
  // The record stays valid while its file is gone, so the move passes the checks on lines and
  // takes and fails only when it reaches the disk.
  fs::remove(folder.path() / store.project.lines[0].takes[1].file);  // the audio vanished
  const Project before = store.project;
  const std::string bytes = store.bytes;
  auto result = store.move_take("a", "t002", "b");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().io);
  EXPECT_EQ(store.project, before);
  // The kept bytes must go on matching project.json, since they stand for the file as the store
  // last knew it.
  EXPECT_EQ(store.bytes, bytes);
  EXPECT_EQ(read_text(folder.path() / "project.json"), bytes);
}

}  // namespace
}  // namespace quorvel_core::store_test
