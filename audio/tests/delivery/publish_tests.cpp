/*
 * Exercises the two steps of an export on a real folder: stage writes bytes to a temporary file
 * beside the target, and publish takes the export lock, checks the targets and moves the staged
 * files into place. Most tests build a Delivery, stage files, publish them and compare the whole
 * folder with an expected map, so that a stray temporary or backup file fails the test as well.
 * The others cover leftovers of killed exports, check_target on its own, and exports that compete
 * for the lock.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixture.hpp"
#include "quorvel/audio/publish.hpp"
#include "quorvel/core/file_lock.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/store.hpp"

namespace {

using namespace delivery_test;
using quorvel_audio::export_::stage;
using quorvel_audio::export_::Staged;
using quorvel_audio::export_::publish::check_target;
using quorvel_audio::export_::publish::publish;

// Holds a project root and a separate delivery folder, both created up front. dir is declared
// first because the two paths are built from it.
struct Delivery {
  TempDir dir;
  fs::path root = dir.path / "project";
  fs::path folder = dir.path / "delivery";

  Delivery() {
    fs::create_directories(root);
    fs::create_directories(folder);
  }

  // Stages the given name and content pairs in order. A file that fails to stage is reported and
  // left out, so the result can be shorter than the input. Each Staged owns its temporary file,
  // which is why the values are moved and not copied.
  std::vector<Staged> staged(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<Staged> out;
    for (const auto& [name, bytes] : files) {
      auto file = stage(folder / name, bytes);
      EXPECT_TRUE(file) << file.error().joined();
      if (file) out.push_back(std::move(*file));
    }
    return out;
  }

  // Every name in the delivery folder with its content.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      // Directories are passed over, so an empty subfolder does not show up. Temporary files do
      // show up, and the comparisons rely on that.
      if (entry.is_regular_file()) {
        out[entry.path().lexically_relative(folder).string()] = read_file(entry.path());
      }
    }
    return out;
  }
};

TEST(Stage, WritesATemporaryFileBesideItsTarget) {
  Delivery d;
  {
    auto staged = stage(d.folder / "cues.txt", "cue sheet");
    ASSERT_TRUE(staged) << staged.error().joined();
    EXPECT_EQ(staged->target, d.folder / "cues.txt");
    // The temporary file has to be in the target's own folder, because a rename cannot cross file
    // systems.
    EXPECT_EQ(staged->temporary.path().parent_path(), d.folder);
    EXPECT_EQ(staged->sha256, quorvel_core::hash("cue sheet"));
    EXPECT_EQ(d.contents(), (std::map<std::string, std::string>{
                                {staged->temporary.path().filename().string(), "cue sheet"}}));
  }
  // Dropped unpublished: nothing is left.
  EXPECT_TRUE(d.contents().empty());

  // A directory cannot be replaced by a file, and a bare name has no parent folder to stage in.
  // Both are refused at staging, before any publish.
  fs::create_directories(d.folder / "sub");
  auto folder = stage(d.folder / "sub", "x");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().joined(), "Expected an output file at " + (d.folder / "sub").string());
  auto bare = stage("name-only.txt", "x");
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().joined(), "Expected an export folder");
}

TEST(Publish, IntoAnEmptyFolder) {
  Delivery d;
  fs::create_directories(d.folder / "ch");
  ASSERT_TRUE(publish(d.root, d.staged({{"a.wav", "A"}, {"ch/b.wav", "B"}}), false));
  EXPECT_EQ(d.contents(), (std::map<std::string, std::string>{{"a.wav", "A"}, {"ch/b.wav", "B"}}));
  // The lock file lives in the project, not in the delivery folder, and stays there after the
  // export is done.
  EXPECT_TRUE(fs::is_regular_file(d.root / ".quorvel" / "export.lock"));
}

TEST(Publish, IntoAFolderWithOtherFiles) {
  Delivery d;
  write_file(d.folder / "notes.txt", "keep");
  ASSERT_TRUE(publish(d.root, d.staged({{"a.wav", "A"}}), false));
  EXPECT_EQ(d.contents(),
            (std::map<std::string, std::string>{{"a.wav", "A"}, {"notes.txt", "keep"}}));
}

// Names of export staging files in `folder`.
std::vector<std::string> staging_files(const fs::path& folder) {
  // Looks at one folder only and not below it, so leftovers in "elsewhere" are counted by a call
  // of their own. It goes by name alone, so a link with a matching name is returned too.
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".export-") && name.ends_with(".tmp")) out.push_back(name);
  }
  return out;
}

// An export killed after staging leaves its files; the next export removes those in the folders
// it writes to, but never a staging file another export still holds, nor a link.
TEST(Publish, RemovesStagingFilesOfKilledExports) {
  Delivery d;
  fs::create_directories(d.folder / "elsewhere");
  // A real process has to die here: SIGKILL runs no destructors, so the temporary files stay on
  // disk as after a crash.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto here = stage(d.folder / "killed.wav", "half");
    auto there = stage(d.folder / "elsewhere" / "killed.wav", "half");
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // process. Status 2 means that staging failed, and the WIFSIGNALED check below then stops the
    // test.
    if (!here || !there) ::_exit(2);
    ::raise(SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto killed = staging_files(d.folder);
  ASSERT_EQ(killed.size(), 1u);
  ASSERT_EQ(staging_files(d.folder / "elsewhere").size(), 1u);

  // This staged file is held by the running test throughout the publish, so it stands for another
  // export still at work.
  auto live = stage(d.folder / "later.wav", "later");
  ASSERT_TRUE(live) << live.error().joined();
  // The link has the name of a staging file but leads out of the folder. Neither the link nor the
  // file it points to may be touched.
  write_file(d.dir.path / "outside.txt", "kept");
  fs::create_symlink(d.dir.path / "outside.txt", d.folder / ".export-link01.tmp");

  // The only target lies directly in the delivery folder, so that folder is cleaned and
  // "elsewhere" keeps its leftover.
  ASSERT_TRUE(publish(d.root, d.staged({{"a.wav", "A"}}), false));
  EXPECT_FALSE(fs::exists(d.folder / killed[0]));
  EXPECT_EQ(staging_files(d.folder / "elsewhere").size(), 1u);
  EXPECT_EQ(read_file(live->temporary.path()), "later");
  EXPECT_TRUE(fs::is_symlink(d.folder / ".export-link01.tmp"));
  EXPECT_EQ(read_file(d.dir.path / "outside.txt"), "kept");
  EXPECT_EQ(read_file(d.folder / "a.wav"), "A");
}

TEST(Publish, RefusesAnExistingFileWithoutOverwrite) {
  Delivery d;
  write_file(d.folder / "b.wav", "old");
  auto published = publish(d.root, d.staged({{"a.wav", "A"}, {"b.wav", "B"}}), false);
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().joined(), "A file already exists at " +
                                            (d.folder / "b.wav").string() +
                                            ". Choose a new delivery folder.");
  // a.wav had no conflict of its own, yet it is absent too: one refused target stops the whole
  // set, and the staged files are gone.
  EXPECT_EQ(d.contents(), (std::map<std::string, std::string>{{"b.wav", "old"}}));
}

TEST(Publish, ReplacesWithOverwriteAndKeepsNoPreviousFiles) {
  Delivery d;
  write_file(d.folder / "a.wav", "old");
  ASSERT_TRUE(publish(d.root, d.staged({{"a.wav", "new"}, {"b.wav", "B"}}), true));
  // The exact comparison also shows that the old a.wav was not left behind under another name.
  EXPECT_EQ(d.contents(), (std::map<std::string, std::string>{{"a.wav", "new"}, {"b.wav", "B"}}));
}

TEST(Publish, PutsEverythingBackWhenAMoveFails) {
  Delivery d;
  write_file(d.folder / "a.wav", "old a");
  write_file(d.folder / "b.wav", "old b");
  // Two files would replace old ones and the third would be new, so undoing the export has to
  // bring back old content and not just delete what was added.
  auto staged = d.staged({{"a.wav", "A"}, {"b.wav", "B"}, {"c.wav", "C"}});
  // The third file cannot be moved: its temporary file is gone.
  const fs::path lost = staged[2].temporary.path();
  fs::remove(lost);
  auto published = publish(d.root, std::move(staged), true);
  ASSERT_FALSE(published);
  // The front of the chain names the failed move. The system's own reason comes further back in
  // the chain and is not compared here.
  EXPECT_EQ(published.error().chain.front(),
            "Cannot move " + lost.string() + " to " + (d.folder / "c.wav").string());
  EXPECT_EQ(d.contents(),
            (std::map<std::string, std::string>{{"a.wav", "old a"}, {"b.wav", "old b"}}));
}

TEST(Publish, RemovesNewFilesWhenALaterMoveFails) {
  Delivery d;
  auto staged = d.staged({{"a.wav", "A"}, {"b.wav", "B"}});
  // No target existed before, so undoing means that a.wav is removed again and the folder ends up
  // empty.
  fs::remove(staged[1].temporary.path());
  ASSERT_FALSE(publish(d.root, std::move(staged), false));
  EXPECT_TRUE(d.contents().empty());
}

TEST(Publish, NeverReplacesAFileThatAppearedMeanwhile) {
  Delivery d;
  // Both pass the checks while the target is absent; the second then finds the first in place.
  auto staged = d.staged({{"a.wav", "first"}, {"a.wav", "second"}});
  auto published = publish(d.root, std::move(staged), false);
  ASSERT_FALSE(published);
  // 17 is EEXIST on Linux. Getting it from the move itself shows that the move does not replace a
  // file, even when the earlier check found the place free.
  EXPECT_EQ(published.error().chain.back(), "File exists (os error 17)");
  EXPECT_TRUE(d.contents().empty());
}

TEST(CheckTarget, Refusals) {
  Delivery d;
  write_file(d.folder / "file.wav", "x");
  fs::create_directories(d.folder / "dir.wav");
  fs::create_symlink(d.folder / "file.wav", d.folder / "link.wav");
  quorvel_core::Store store;
  store.root = d.root;
  const fs::path inside = d.root / "takes" / "x.wav";
  // The project's own rule for output paths gives the expected text for the last case, so
  // check_target has to refuse such a path with the very same message.
  const auto guard = store.check_output(inside);
  ASSERT_FALSE(guard);

  struct Case {
    fs::path target;
    bool overwrite;
    std::string expected;
  };
  // overwrite only permits replacing a regular file. A link and a directory are refused even when
  // it is true, and so is a path the project does not allow as output.
  const std::vector<Case> cases = {
      {d.folder / "new.wav", false, "accepted"},
      {d.folder / "file.wav", true, "accepted"},
      {d.folder / "file.wav", false,
       "A file already exists at " + (d.folder / "file.wav").string() +
           ". Choose a new delivery folder."},
      {d.folder / "link.wav", true,
       "Refusing a linked output at " + (d.folder / "link.wav").string()},
      {d.folder / "dir.wav", true, "Expected an output file at " + (d.folder / "dir.wav").string()},
      {inside, false, guard.error().joined()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    auto checked = check_target(d.root, c.target, c.overwrite);
    EXPECT_EQ(checked ? std::string("accepted") : checked.error().joined(), c.expected);
  }

  // A link to a file is refused when publishing too, and stays as it was.
  auto staged = stage(d.folder / "link.wav", "new");
  // Staging beside a link works, since it does not touch the link. The refusal has to come from
  // publish, and overwrite is true so that the link is the only reason for it.
  ASSERT_TRUE(staged);
  std::vector<Staged> files;
  files.push_back(std::move(*staged));
  ASSERT_FALSE(publish(d.root, std::move(files), true));
  EXPECT_TRUE(fs::is_symlink(d.folder / "link.wav"));
  EXPECT_EQ(read_file(d.folder / "file.wav"), "x");
}

TEST(Publish, WaitsForTheExportLock) {
  Delivery d;
  // No publish has run yet in this project, so the folder for the lock file must be made by hand
  // before the lock can be taken.
  fs::create_directories(d.root / ".quorvel");
  auto held = quorvel_core::FileLock::acquire(d.root / ".quorvel" / "export.lock");
  ASSERT_TRUE(held);
  auto staged = d.staged({{"a.wav", "A"}});
  // done is atomic because this thread reads it while the other may be writing it. ok can be a
  // plain bool, as it is read only after join.
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread other([&] {
    ok = publish(d.root, std::move(staged), false).has_value();
    done = true;
  });
  // Gives the other thread time to run into the lock. If publish did not wait, done would most
  // likely be true by now and a.wav would be in place.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done);
  EXPECT_FALSE(fs::exists(d.folder / "a.wav"));
  { auto release = std::move(*held); }
  // The lock was let go just before, by moving it into a block that ends at once. Joining while it
  // was still held would hang forever.
  other.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(read_file(d.folder / "a.wav"), "A");
}

TEST(Publish, TwoExportsAtOncePublishOneAfterTheOther) {
  Delivery d;
  // Both sets are staged for the same target before either thread starts, so the two temporary
  // files exist side by side and only the publishing competes.
  auto first = d.staged({{"a.wav", "first"}});
  auto second = d.staged({{"a.wav", "second"}});
  bool first_ok = false, second_ok = false;
  std::thread one([&] { first_ok = publish(d.root, std::move(first), false).has_value(); });
  std::thread two([&] { second_ok = publish(d.root, std::move(second), false).has_value(); });
  one.join();
  two.join();
  // Exactly one wins; the other finds its file and refuses, leaving no temporary file.
  EXPECT_NE(first_ok, second_ok);
  EXPECT_EQ(d.contents().size(), 1u);
  // Either thread may get the lock first, so the expected content follows from the one that
  // reported success.
  EXPECT_EQ(read_file(d.folder / "a.wav"), first_ok ? "first" : "second");
}

}  // namespace
