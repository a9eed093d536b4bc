/*
 * Tests rename, which gives a line a new id in a saved project and carries along its folders under
 * takes, trash and backups, its file paths and the references from other lines and episodes. Saved
 * builds a project on disk that includes the awkward cases, and the tests inspect both the folders
 * and the project as read back from disk. Failures must leave the folders in place and the stored
 * bytes unchanged, including when a folder move is refused partway.
 */
#include <gtest/gtest.h>

#include "../support/project_fixture.hpp"
#include "quorvel/core/tool_ops.hpp"

namespace quorvel_core::test_support {
namespace {

// A saved project: intro with a take, a trashed take, a backup and an edited take over an
// imported clip; intro2, whose id starts like intro's; and a variant of intro.
struct Saved {
  // Declared before store because members are initialised in that order, and make() already uses
  // the folder's path.
  TempFolder folder;
  Store store;

  Saved() : store(make()) {}

  Store make() {
    Project project = make_project();
    Line intro = make_line("intro", "Welcome.");
    // This reference into intro.takes is used before the next push_back, which may move the takes
    // and leave it dangling.
    Take& kept = record(intro, "t001");
    kept.edits.push_back({false, "takes/intro/imports/clip.wav", 0, 100});
    intro.takes.push_back(make_take(intro, "t002", true));
    // Only the first "takes/intro" part names the line's folder.
    Take nested = make_take(intro, "t003");
    nested.file = "takes/intro/old/takes/intro/t003.wav";
    intro.takes.push_back(nested);
    project.lines.push_back(intro);
    // Catches a rename that matches paths by prefix alone, which would turn "takes/intro2" into
    // "takes/opening2".
    Line prefixed = make_line("intro2");
    record(prefixed);
    project.lines.push_back(prefixed);
    Line variant = make_line("alt");
    variant.variant_of = "intro";
    project.lines.push_back(variant);

    Store made = create(folder.path(), project);
    write_file(folder.path() / "takes/intro/imports/clip.wav");
    // The project does not mention this file, so the rename has to move the backup folder as a
    // whole.
    write_file(folder.path() / "backups/intro/t001.json", "{}");
    return made;
  }

  // Reads the project from disk again, so the tests see what was saved and not what the store
  // holds in memory.
  Store reopened() const {
    auto opened = Store::open(folder.path());
    EXPECT_TRUE(opened) << opened.error().joined();
    return std::move(*opened);
  }
};

TEST(RenameLine, CarriesFoldersPathsAndReferences) {
  Saved saved;
  const fs::path root = saved.folder.path();
  ASSERT_TRUE(rename(saved.store, "intro", "opening"));

  for (const char* gone : {"takes/intro", "trash/intro", "backups/intro"})
    EXPECT_FALSE(fs::exists(root / gone)) << gone;
  for (const char* there :
       {"takes/opening/t001_20240101T000000000Z.wav", "takes/opening/imports/clip.wav",
        "trash/opening/t002_20240101T000000000Z.wav", "backups/opening/t001.json",
        "takes/opening/old/takes/intro/t003.wav", "takes/intro2/t001_20240101T000000000Z.wav"})
    EXPECT_TRUE(fs::exists(root / there)) << there;

  const Store store = saved.reopened();
  const Line& line = **store.project.line("opening");
  EXPECT_EQ(line.takes.at(0).file, "takes/opening/t001_20240101T000000000Z.wav");
  EXPECT_EQ(line.takes.at(0).edits.at(0).source, "takes/opening/imports/clip.wav");
  EXPECT_EQ(line.takes.at(1).file, "trash/opening/t002_20240101T000000000Z.wav");
  // Only the leading folder changes; the second "takes/intro" inside the path belongs to the
  // folder's own contents.
  EXPECT_EQ(line.takes.at(2).file, "takes/opening/old/takes/intro/t003.wav");
  // Take ids are not derived from the line id, so the selection survives the rename.
  EXPECT_EQ(line.active_take_id, "t001");
  EXPECT_EQ((*store.project.line("intro2"))->takes.at(0).file,
            "takes/intro2/t001_20240101T000000000Z.wav");
  EXPECT_EQ((*store.project.line("alt"))->variant_of, "opening");
  EXPECT_FALSE(store.project.line("intro"));
}

TEST(RenameLine, FailuresMoveNothing) {
  const struct {
    const char* name;
    const char* old_id;
    const char* new_id;
    const char* message;
  } cases[] = {
      {"unknown", "nope", "fresh", "Unknown line nope"},
      {"taken id", "intro", "intro2", "Illegal or duplicate ID 'intro2'"},
      {"taken id in other case", "intro", "INTRO2", "Illegal or duplicate ID 'intro2'"},
      {"illegal id", "intro", "a/b", "Illegal or duplicate ID 'a/b'"},
  };
  for (const auto& c : cases) {
    // A separate project on disk for each case, so the folder checks start from an untouched
    // state.
    Saved saved;
    const std::string before = saved.store.bytes;
    auto renamed = rename(saved.store, c.old_id, c.new_id);
    ASSERT_FALSE(renamed) << c.name;
    EXPECT_EQ(renamed.error().joined(), c.message) << c.name;
    EXPECT_TRUE(fs::exists(saved.folder.path() / "takes/intro")) << c.name;
    EXPECT_TRUE(fs::exists(saved.folder.path() / "backups/intro")) << c.name;
    EXPECT_EQ(saved.reopened().bytes, before) << c.name;
  }
}

TEST(RenameLine, ExistingDestinationPutsEveryFolderBack) {
  Saved saved;
  const fs::path root = saved.folder.path();
  // takes/ and backups/ would move before trash/ meets the stray folder.
  write_file(root / "trash/opening/stray.wav");
  // The stored bytes to compare with after the failure; the stray file is not part of them.
  const std::string before = saved.store.bytes;
  auto renamed = rename(saved.store, "intro", "opening");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().joined(), "Destination exists: trash/opening");
  EXPECT_TRUE(fs::exists(root / "takes/intro/t001_20240101T000000000Z.wav"));
  EXPECT_TRUE(fs::exists(root / "backups/intro/t001.json"));
  // The folders moved earlier must be returned, not copied back, so nothing remains under the new
  // name.
  EXPECT_FALSE(fs::exists(root / "takes/opening"));
  EXPECT_EQ(saved.reopened().bytes, before);
}

TEST(RenameLine, UnrecordedLineAndTrackLine) {
  TempFolder folder;
  Project project = make_project();
  project.lines.push_back(make_line("plain"));
  ASSERT_TRUE(project.create_episode("Pilot", {"Ava", "Ben"}, "", ""));
  // A copy, because the rename below replaces the id inside the episode.
  const std::string track = project.episodes.at(0).tracks[0];
  auto store = Store::init(folder.path(), project);
  ASSERT_TRUE(store) << store.error().joined();

  ASSERT_TRUE(rename(*store, "plain", "simple"));
  // A line without takes has no folder to move, and the rename must not create an empty one.
  EXPECT_FALSE(fs::exists(folder.path() / "takes/simple"));
  ASSERT_TRUE(rename(*store, track, "host_a"));
  auto opened = Store::open(folder.path());
  ASSERT_TRUE(opened) << opened.error().joined();
  EXPECT_EQ(opened->project.episodes.at(0).tracks[0], "host_a");
  EXPECT_TRUE(opened->project.line("simple"));
}

TEST(RenameLine, SameIdKeepsEverything) {
  Saved saved;
  // Without special treatment the line would clash with itself, both as a duplicate id and as an
  // existing destination folder.
  ASSERT_TRUE(rename(saved.store, "intro", "intro"));
  EXPECT_TRUE(fs::exists(saved.folder.path() / "takes/intro/t001_20240101T000000000Z.wav"));
}

TEST(RenameLine, UnsafeFolderEndsBeforeSaving) {
  Saved saved;
  const fs::path root = saved.folder.path();
  fs::create_directories(root / "elsewhere");
  fs::create_directory_symlink(root / "elsewhere", root / "backups/intro_link");
  // A line whose backup folder is a link is refused before anything is written.
  Line linked = make_line("intro_link");
  saved.store.project.lines.push_back(linked);
  // The line has to be saved first, so that the bytes taken next describe a project that already
  // contains it.
  ASSERT_TRUE(saved.store.commit());
  const std::string before = saved.store.bytes;
  auto renamed = rename(saved.store, "intro_link", "moved");
  ASSERT_FALSE(renamed);
  // Searching backwards from position 0 can only match at the start, so this tests the beginning
  // of the message and leaves the rest open.
  EXPECT_EQ(renamed.error().text().rfind("Refusing symlink", 0), 0u) << renamed.error().joined();
  EXPECT_EQ(saved.reopened().bytes, before);
}

}  // namespace
}  // namespace quorvel_core::test_support
