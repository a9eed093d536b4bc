/*
 * Checks how a project store is opened, created and saved, mostly against real files in temporary
 * folders. A typical test writes project.json by hand, opens it, and compares the record in
 * memory, the bytes the store keeps and the file on disk, which may differ from one another on
 * purpose. The version 0 tests go on to commit, because the backup of an old file belongs to the
 * first save and not to opening. Expected failures are matched by message text or by the error's
 * io flag.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "../../src/store/schema_zero.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/record_json.hpp"
#include "store_fixture.hpp"

namespace quorvel_core::store_test {
namespace {

// Gives just the three fields needed here. The audio file it names is not created, so a test that
// opens such a project with success also shows that opening works from the record alone.
json::Value take_json(const std::string& line, const std::string& id, bool trashed) {
  return {{"id", id},
          {"file", std::string(trashed ? "trash/" : "takes/") + line + "/" + id + ".wav"},
          {"trashed", trashed}};
}

// An empty `active` leaves the active_take_id key out of the JSON altogether, while an empty
// `want_active` expects a record with nothing selected.
struct NormaliseCase {
  const char* name;
  std::string status;
  std::optional<std::string> active;
  std::vector<bool> trashed;  // one take per entry, ids t001, t002, ...
  std::optional<std::string> want_active;
  std::string want_status;
};

class Normalise : public testing::TestWithParam<NormaliseCase> {};

TEST_P(Normalise, OnOpen) {
  const NormaliseCase& c = GetParam();
  TempFolder folder;
  json::Value line = {{"id", "a"}, {"text", "Hello."}, {"status", c.status}};
  if (c.active) line["active_take_id"] = *c.active;
  json::Value takes = json::Value::array();
  // Ids count from one, so {false, true} gives an untrashed t001 and a trashed t002. The fixed
  // "t00" prefix keeps ids at three digits for up to nine takes.
  for (size_t i = 0; i < c.trashed.size(); ++i)
    takes.push_back(take_json("a", "t00" + std::to_string(i + 1), c.trashed[i]));
  line["takes"] = takes;
  const json::Value project = {{"schema_version", 0}, {"name", "Demo"}, {"lines", {line}}};
  const std::string text = json::write(project, json::Style::pretty);
  write_text(folder.path() / "project.json", text);

  auto store = Store::open(folder.path());
  ASSERT_TRUE(store) << store.error().joined();
  const Line& opened = store->project.lines.at(0);
  // With nothing selected, the last take outside the trash is expected: {false, true} gives t001,
  // and {true, true} leaves the selection empty. An unrecorded line that ends up with a selection
  // becomes recorded, while approved and needs_rerecord stay as they are.
  EXPECT_EQ(opened.active_take_id, c.want_active);
  EXPECT_EQ(opened.status, c.want_status);
  EXPECT_EQ(store->project.schema_version, 1u);
  // Opening writes nothing and keeps the bytes as read, before normalisation.
  EXPECT_EQ(store->bytes, text);
  EXPECT_EQ(read_text(folder.path() / "project.json"), text);
  // The record in memory is already at version 1 and the file still at 0, yet changed() stays
  // false: it reports on the file on disk, not on differences in the record.
  EXPECT_FALSE(store->changed());
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Store, Normalise,
    testing::Values(
        NormaliseCase{
            "last_take_becomes_active", "unrecorded", {}, {false, false}, "t002", "recorded"},
        NormaliseCase{
            "trashed_takes_are_skipped", "unrecorded", {}, {false, true}, "t001", "recorded"},
        NormaliseCase{"existing_selection_marks_recorded",
                      "unrecorded",
                      "t001",
                      {false, false},
                      "t001",
                      "recorded"},
        NormaliseCase{
            "all_trashed_stays_unrecorded", "unrecorded", {}, {true, true}, {}, "unrecorded"},
        NormaliseCase{"approved_keeps_status", "approved", {}, {false, false}, "t002", "approved"},
        NormaliseCase{
            "rerecord_keeps_status", "needs_rerecord", {}, {false}, "t001", "needs_rerecord"},
        NormaliseCase{"no_takes_unchanged", "unrecorded", {}, {}, {}, "unrecorded"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreOpen, SelectionOfTrashedTakeIsRefused) {
  TempFolder folder;
  // The line's sole take is both selected and trashed. Opening has to report this contradiction,
  // unlike the missing selections above, which it fills in.
  const json::Value line = {{"id", "a"},
                            {"text", "Hello."},
                            {"active_take_id", "t001"},
                            {"takes", {take_json("a", "t001", true)}}};
  write_text(folder.path() / "project.json",
             json::write({{"schema_version", 1}, {"name", "Demo"}, {"lines", {line}}}));
  auto store = Store::open(folder.path());
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().text(), "Invalid active take on a");
}

TEST(StoreOpen, Failures) {
  TempFolder folder;
  EXPECT_FALSE(Store::open(folder.path() / "missing"));

  // No project file.
  auto empty = Store::open(folder.path());
  // The folder exists but holds no project.json, which must count as a file system failure, hence
  // the check of the io flag.
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().io);

  // Parse errors come back as the reader words them.
  write_text(folder.path() / "project.json", "{\"schema_version\": 1,");
  // The text stops after a comma with its object still open, so the reader fails at the end of
  // input. Just the position part of the message is matched, which leaves the rest of the wording
  // free to change.
  auto broken = Store::open(folder.path());
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().text().find(" at line "), std::string::npos) << broken.error().text();

  // A project file that is a link is never followed.
  TempFolder elsewhere;
  // The link's target is a valid project, so the refusal can come from nothing but the link
  // itself.
  write_text(elsewhere.path() / "project.json", Store::encode(make_project()));
  // The broken file has to go first, since a symlink cannot be created under a name that is taken.
  fs::remove(folder.path() / "project.json");
  fs::create_symlink(elsewhere.path() / "project.json", folder.path() / "project.json");
  auto linked = Store::open(folder.path());
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().text(), "Refusing symlink " + (folder.path() / "project.json").string());
}

TEST(StoreOpen, RootIsCanonical) {
  TempFolder folder;
  fs::create_directory(folder.path() / "real");
  fs::create_symlink(folder.path() / "real", folder.path() / "alias");
  ASSERT_TRUE(Store::init(folder.path() / "real", make_project()));
  auto store = Store::open(folder.path() / "alias" / ".");
  ASSERT_TRUE(store) << store.error().joined();
  // Both the alias and the trailing "." must be resolved away. The comparison also relies on
  // folder.path() being canonical itself; a link higher up in the temporary path would make it
  // fail.
  EXPECT_EQ(store->root, folder.path() / "real");
}

TEST(StoreInit, CreatesFoldersAndRefusesExistingProject) {
  TempFolder folder;
  // Neither "new" nor "project" exists yet, so init has to create the whole chain of folders.
  const fs::path root = folder.path() / "new" / "project";
  auto store = Store::init(root, make_project("First"));
  ASSERT_TRUE(store) << store.error().joined();
  for (const char* name : {"takes", "trash", "backups", "exports", ".quorvel"})
    EXPECT_TRUE(fs::is_directory(root / name)) << name;
  const std::string saved = read_text(root / "project.json");
  EXPECT_EQ(store->bytes, saved);
  // init stamps updated_at into the record it returns, although make_project sets just a name.
  EXPECT_TRUE(store->project.extra.contains("updated_at"));

  auto again = Store::init(root, make_project("Second"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "Project already exists");
  EXPECT_EQ(read_text(root / "project.json"), saved);

  // After its first save an init store behaves like an opened one.
  store->project.name = "Renamed";
  EXPECT_TRUE(store->commit());
  auto reopened = Store::open(root);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->project.name, "Renamed");
}

TEST(StoreInit, RefusesInvalidProjectBeforeWriting) {
  TempFolder folder;
  // A title of three spaces counts as empty. The lock file must be absent as well as project.json,
  // which shows that validation comes before the lock is taken.
  auto store = Store::init(folder.path() / "p", make_project("   "));
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().text(), "Empty project title");
  EXPECT_FALSE(fs::exists(folder.path() / "p" / "project.json"));
  EXPECT_FALSE(fs::exists(folder.path() / "p" / ".quorvel" / "project.lock"));
}

TEST(StoreVersionZero, BackedUpOnceBeforeFirstSave) {
  TempFolder folder;
  const fs::path root = folder.path();
  const std::string old_text =
      json::write({{"schema_version", 0}, {"name", "Old"}, {"lines", json::Value::array()}},
                  json::Style::pretty);
  write_text(root / "project.json", old_text);

  auto store = Store::open(root);
  ASSERT_TRUE(store) << store.error().joined();
  ASSERT_TRUE(store->commit()) << "first save";
  // The backup must equal the old text byte for byte; parsing and writing it again could lose the
  // original layout.
  EXPECT_EQ(read_text(root / "project.v0.bak.json"), old_text);
  auto saved = json::parse(read_text(root / "project.json"));
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["schema_version"], 1);

  // The file on disk is version 1 now: later saves leave the backup alone.
  write_text(root / "project.v0.bak.json", "marker");
  // Saves once more through the same store and then through a reopened one, as each could decide
  // about the backup in its own way. Either one writing a backup would replace the marker.
  ASSERT_TRUE(store->commit());
  auto reopened = Store::open(root);
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(reopened->commit());
  EXPECT_EQ(read_text(root / "project.v0.bak.json"), "marker");
}

TEST(StoreVersionZero, ExistingBackupIsKept) {
  TempFolder folder;
  const fs::path root = folder.path();
  write_text(
      root / "project.json",
      json::write({{"schema_version", 0}, {"name", "Old"}, {"lines", json::Value::array()}}));
  // Deliberately not valid JSON: the existence of the backup file is enough to keep it, whatever
  // it holds.
  write_text(root / "project.v0.bak.json", "earlier backup");
  auto store = Store::open(root);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->commit());
  EXPECT_EQ(read_text(root / "project.v0.bak.json"), "earlier backup");
}

// A backup that cannot be written stops the save before anything else changes. The child limits
// its file size so the write fails even for a privileged user.
TEST(StoreVersionZero, FailedBackupFailsTheSave) {
  TempFolder folder;
  const fs::path root = folder.path();
  json::Value lines = json::Value::array();
  for (int i = 0; i < 40; ++i)
    lines.push_back({{"id", "line" + std::to_string(i)}, {"text", "Words of a longer line."}});
  const std::string old_text =
      json::write({{"schema_version", 0}, {"name", "Old"}, {"lines", lines}}, json::Style::pretty);
  // The backup has the same bytes as this text, so the text must exceed the child's 1024-byte
  // limit. With a shorter project the write would succeed and the test would prove nothing.
  ASSERT_GT(old_text.size(), 1024u);
  write_text(root / "project.json", old_text);
  auto store = Store::open(root);
  ASSERT_TRUE(store) << store.error().joined();

  // The limit applies to a whole process, and an unprivileged one cannot raise a lowered hard
  // limit again, so the save runs in a child and the test process keeps its own limits.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit returns an error to the store; by default the
    // signal would kill the child.
    const rlimit limit{1024, 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(5);
    auto saved = store->commit();
    if (saved) ::_exit(1);
    // Changes to the child's memory are invisible to the parent, so the record is checked here: a
    // failed save must not leave updated_at in it. The exit code tells the parent which step went
    // wrong, and _exit skips destructors and the test framework's shutdown.
    if (!saved.error().io || store->project.extra.contains("updated_at")) ::_exit(2);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(root / "project.v0.bak.json"));
  EXPECT_EQ(read_text(root / "project.json"), old_text);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(root))
    left.insert(entry.path().filename().string());
  // Comparing the full listing also catches a partly written backup or a temporary file under
  // another name.
  EXPECT_EQ(left, (std::set<std::string>{".quorvel", "project.json"}));
}

TEST(StoreVersionZero, NestedZeroIsNoBackupReason) {
  TempFolder folder;
  // The nested key comes last on purpose: a scan that ignored depth, or took the last match, would
  // see 0 here and make a backup.
  write_text(folder.path() / "project.json",
             R"({"name": "A", "schema_version": 1, "lines": [], "x": {"schema_version": 0}})");
  auto store = Store::open(folder.path());
  ASSERT_TRUE(store) << store.error().joined();
  ASSERT_TRUE(store->commit());
  EXPECT_FALSE(fs::exists(folder.path() / "project.v0.bak.json"));
}

TEST(StoreVersionZero, ScanOfTheOldBytes) {
  struct Case {
    const char* text;
    bool zero;
  };
  // Only an integer zero directly in the top-level object counts. So -0 is a match, while 0.0, "0"
  // and [0] are not, and a root that is an array or a number gives false instead of an error.
  const Case cases[] = {
      {R"({"schema_version": 0})", true},
      {R"({"a": [0, {"b": 1}], "schema_version": -0})", true},
      {R"({"schema_version": 1})", false},
      {R"({"schema_version": 0.0})", false},
      {R"({"schema_version": "0"})", false},
      {R"({"schema_version": [0]})", false},
      {R"({"x": {"schema_version": 0}})", false},
      {R"([{"schema_version": 0}])", false},
      {R"(0)", false},
  };
  for (const Case& c : cases) {
    auto zero = store_detail::schema_zero(c.text);
    ASSERT_TRUE(zero) << c.text;
    EXPECT_EQ(*zero, c.zero) << c.text;
  }
  // The comma after "A" is missing. Malformed text must give an error, not false, or it would pass
  // for a file that needs no backup.
  auto broken = store_detail::schema_zero(R"({"name": "A" "schema_version": 0})");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().text().find(" at line "), std::string::npos) << broken.error().text();
}

TEST(StoreChanged, FollowsTheFileOnDisk) {
  TempFolder folder;
  Store store = create(folder.path(), make_project());
  EXPECT_FALSE(store.changed());
  // One trailing space leaves the JSON meaning the same, so this shows that bytes are compared and
  // not parsed content.
  write_text(folder.path() / "project.json", store.bytes + " ");
  EXPECT_TRUE(store.changed());
  fs::remove(folder.path() / "project.json");
  EXPECT_TRUE(store.changed());
}

}  // namespace
}  // namespace quorvel_core::store_test
