/*
 * Tests atomic(), which writes a file so that readers find either the old contents or the new.
 * Each test works in its own temporary folder, and most of them list that folder afterwards to
 * show that no temporary file is left beside the target. Failures are provoked through the file
 * system and a size limit, and must leave what was there intact.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "quorvel/core/paths.hpp"
#include "temp_folder.hpp"

namespace quorvel_core {
namespace {

using testing::entries;
using testing::mode_of;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// Sets the umask for one test and puts the old one back.
struct ScopedUmask {
  // umask sets the new mask and returns the previous one in the same call.
  explicit ScopedUmask(mode_t mask) : old(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old); }
  mode_t old;
};

// Runs a test from inside another folder and goes back.
struct ScopedCurrentFolder {
  // The old folder is read in the initializer, before the body changes it.
  explicit ScopedCurrentFolder(const std::filesystem::path& to)
      : old(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  ~ScopedCurrentFolder() { std::filesystem::current_path(old); }
  std::filesystem::path old;
};

TEST(Atomic, WritesAndReplacesWholeContents) {
  TempFolder folder;
  const auto target = folder / "project.json";
  // Longer than the next contents, so a write that failed to shorten the file would leave a
  // visible tail.
  ASSERT_TRUE(atomic(target, "first version, longer"));
  EXPECT_EQ(read_text(target), "first version, longer");
  // The explicit length keeps the zero byte, which shows that contents are not cut at a
  // terminator.
  ASSERT_TRUE(atomic(target, std::string("v2\0", 3)));
  EXPECT_EQ(read_text(target), std::string("v2\0", 3));
  ASSERT_TRUE(atomic(target, ""));
  EXPECT_EQ(read_text(target), "");
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"project.json"});
}

TEST(Atomic, CreatesMissingFolders) {
  TempFolder folder;
  const auto target = folder / "a/b/c/file.txt";
  const auto written = atomic(target, "hello");
  ASSERT_TRUE(written) << written.error().joined();
  EXPECT_EQ(read_text(target), "hello");
  EXPECT_EQ(entries(folder / "a/b/c"), std::set<std::string>{"file.txt"});
}

TEST(Atomic, BareFileNameGoesToCurrentFolder) {
  TempFolder folder;
  // Declared after the temporary folder and so destroyed first: the process has left that folder
  // before its cleanup.
  ScopedCurrentFolder inside(folder.path());
  const auto written = atomic("bare.txt", "here");
  ASSERT_TRUE(written) << written.error().joined();
  EXPECT_EQ(read_text(folder / "bare.txt"), "here");
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"bare.txt"});
}

// A new file gets 0666 without the umask bits, so 027 gives 0640. A replaced file keeps its own
// mode: 0604 stays 0604 even under 077.
TEST(Atomic, ModeOfNewAndReplacedFiles) {
  struct Case {
    std::optional<mode_t> existing;
    mode_t mask;
    mode_t expected;
  };
  const Case cases[] = {
      {std::nullopt, 022, 0644}, {std::nullopt, 027, 0640}, {std::nullopt, 077, 0600},
      {std::nullopt, 0, 0666},   {0640, 022, 0640},         {0604, 077, 0604},
      {0755, 077, 0755},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    const auto target = folder / "project.json";
    if (c.existing) {
      write_text(target, "old");
      ::chmod(target.c_str(), *c.existing);
    }
    // Set after the old file is prepared, so that its chosen mode is in place before the mask
    // matters.
    ScopedUmask mask(c.mask);
    ASSERT_TRUE(atomic(target, "new"));
    EXPECT_EQ(mode_of(target), c.expected)
        << std::oct << "existing " << c.existing.value_or(0) << " umask " << c.mask;
  }
}

// A file cannot be renamed over a folder, so this fails at the last step, after the new contents
// were written.
TEST(Atomic, FailedRenameLeavesTargetAndNoTemporaryFile) {
  TempFolder folder;
  const auto target = folder / "target";
  std::filesystem::create_directory(target);
  write_text(target / "inside", "kept");
  const auto written = atomic(target, "new");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().io);
  EXPECT_EQ(written.error().text(), "Cannot replace " + target.string());
  EXPECT_EQ(read_text(target / "inside"), "kept");
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"target"});
}

// Permission tricks do not stop root, so the write is made to fail with a file-size limit.
TEST(Atomic, FailedWriteLeavesOldFileWholeAndNoTemporaryFile) {
  TempFolder folder;
  const auto target = folder / "project.json";
  write_text(target, "old contents");

  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write return an error instead.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered, which an ordinary process may raise again. The 4096 bytes
  // written below cannot fit in 64.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The outcome is stored and checked after the limit and handler are back, because a failing
  // ASSERT would return and leave them in force for later tests.
  const auto written = atomic(target, std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().io);
  EXPECT_EQ(read_text(target), "old contents");
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"project.json"});
}

// The parent path is a plain file, so the missing folder cannot be created, and that file must
// survive the attempt.
TEST(Atomic, FolderThatIsAFileFails) {
  TempFolder folder;
  write_text(folder / "plain", "file");
  const auto written = atomic(folder / "plain/target", "new");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().io);
  EXPECT_EQ(read_text(folder / "plain"), "file");
  EXPECT_EQ(entries(folder.path()), std::set<std::string>{"plain"});
}

TEST(Atomic, LongTargetNameStillFits) {
  TempFolder folder;
  // 255 bytes is the usual limit for one name on Linux, so a temporary name made by adding to the
  // target's name would be too long.
  const auto target = folder / std::string(255, 'n');
  const auto written = atomic(target, "long");
  ASSERT_TRUE(written) << written.error().joined();
  EXPECT_EQ(read_text(target), "long");
}

}  // namespace
}  // namespace quorvel_core
