/*
 * Checks the rules that keep file access inside a root folder and file names portable.
 * safe_relative() judges the text of a path alone; local() applies that kind of check, then looks
 * on disk for symlinks among the components below the root and returns the joined path.
 * open_no_follow() refuses a link at the moment of opening, which a check made earlier cannot do.
 * The name tables cover legal(), which turns down reserved device names as well, and
 * reserved_filename(), which looks for those names alone.
 */
#include "quorvel/core/paths.hpp"

#include <fcntl.h>

#include <string>

#include <gtest/gtest.h>

#include "temp_folder.hpp"

namespace quorvel_core {
namespace {

using testing::entries;
using testing::TempFolder;

struct RelativeCase {
  std::string path;
  bool safe;
};

TEST(SafeRelative, Table) {
  // Every component between slashes must be non-empty, which rules out leading, doubled and
  // trailing slashes. One dot or two are refused just as a whole component, so "..." and "a..b"
  // pass. A backslash or colon is refused anywhere, since Windows gives both a meaning in paths.
  const RelativeCase cases[] = {
      {"", false},
      {"/", false},
      {"/etc/passwd", false},
      {"takes//a.wav", false},
      {"takes/", false},
      {"//", false},
      {".", false},
      {"..", false},
      {"../outside", false},
      {"takes/./a.wav", false},
      {"takes/../../outside", false},
      {"takes/..", false},
      {"takes\\a.wav", false},
      {"\\", false},
      {"c:", false},
      {"takes/a:b.wav", false},
      {"C:/Windows", false},
      {"takes/line_1/take_2_20240131T235959123Z.wav", true},
      {"project.json", true},
      {"my take file.wav", true},
      {"caf\xC3\xA9/r\xC3\xA9sum\xC3\xA9.wav", true},
      {"...", true},
      {".hidden/a..b", true},
      {"Takes/UPPER", true},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_relative(c.path), c.safe) << '"' << c.path << '"';
}

TEST(Local, JoinsWithoutCreatingMissingComponents) {
  TempFolder root;
  const auto path = local(root.path(), "takes/line_1/take_1_x.wav");
  ASSERT_TRUE(path) << path.error().joined();
  EXPECT_EQ(*path, root.path() / "takes" / "line_1" / "take_1_x.wav");
  // Components that do not exist yet are accepted, but making them is left to the caller.
  EXPECT_TRUE(entries(root.path()).empty());
}

TEST(Local, PassesExistingFoldersAndFiles) {
  TempFolder root;
  std::filesystem::create_directories(root / "takes/line_1");
  testing::write_text(root / "takes/line_1/a.wav", "x");
  const auto path = local(root.path(), "takes/line_1/a.wav");
  ASSERT_TRUE(path) << path.error().joined();
  EXPECT_EQ(*path, root / "takes/line_1/a.wav");
}

TEST(Local, RefusesUnsafePathNamingItAsPassed) {
  TempFolder root;
  for (const std::string relative : {"../x", "takes//a", "", "/abs", "a\\b"}) {
    const auto path = local(root.path(), relative);
    ASSERT_FALSE(path) << relative;
    // The message repeats the argument unchanged, so for the empty path it ends in a space. The io
    // flag stays false because the text alone decided.
    EXPECT_EQ(path.error().text(), "Unsafe relative path " + relative);
    EXPECT_FALSE(path.error().io);
  }
}

TEST(Local, RefusesSymlinkOnTheWay) {
  TempFolder root;
  std::filesystem::create_directories(root / "elsewhere");
  std::filesystem::create_directory_symlink(root / "elsewhere", root / "takes");
  const auto path = local(root.path(), "takes/line_1/a.wav");
  ASSERT_FALSE(path);
  // The error names the link itself, not the full path asked for, although line_1 does not exist
  // behind it.
  EXPECT_EQ(path.error().text(), "Refusing symlink " + (root / "takes").string());
}

TEST(Local, RefusesSymlinkAsLastComponentNamingWholePath) {
  TempFolder root;
  std::filesystem::create_directories(root / "takes/line_1");
  testing::write_text(root / "secret", "x");
  std::filesystem::create_symlink(root / "secret", root / "takes/line_1/a.wav");
  // A dangling link has to be examined without following it. Followed, it would look like a
  // missing component, which local() accepts, and a later create could write to its target.
  std::filesystem::create_symlink(root / "missing", root / "takes/line_1/dangling.wav");
  for (const std::string name : {"a.wav", "dangling.wav"}) {
    const auto path = local(root.path(), "takes/line_1/" + name);
    ASSERT_FALSE(path) << name;
    EXPECT_EQ(path.error().text(), "Refusing symlink " + (root / "takes/line_1" / name).string());
  }
}

// The root is the caller's choice and may be a link. The result keeps the name "link" and is not
// resolved to "real".
TEST(Local, DoesNotExamineTheRoot) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "real");
  std::filesystem::create_directory_symlink(folder / "real", folder / "link");
  const auto path = local(folder / "link", "a.wav");
  ASSERT_TRUE(path) << path.error().joined();
  EXPECT_EQ(*path, folder / "link/a.wav");
}

TEST(OpenNoFollow, OpensFilesAndRefusesLinks) {
  TempFolder root;
  testing::write_text(root / "a.wav", "data");
  std::filesystem::create_symlink(root / "a.wav", root / "link.wav");

  auto opened = open_no_follow(root / "a.wav", O_RDONLY);
  ASSERT_TRUE(opened) << opened.error().joined();
  // The caller passed just O_RDONLY, so the close-on-exec flag is added by open_no_follow()
  // itself.
  EXPECT_TRUE(::fcntl(opened->get(), F_GETFD) & FD_CLOEXEC);

  const auto link = open_no_follow(root / "link.wav", O_RDONLY);
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().text(), "Refusing symlink " + (root / "link.wav").string());

  const auto missing = open_no_follow(root / "missing.wav", O_RDONLY);
  ASSERT_FALSE(missing);
  // A missing file is an ordinary system failure with its own message, so callers can tell it from
  // a refused link.
  EXPECT_TRUE(missing.error().io);
  EXPECT_EQ(missing.error().text(), "Cannot open " + (root / "missing.wav").string());

  // O_CREAT needs the mode argument, and O_EXCL makes the open fail if the name already exists.
  auto created = open_no_follow(root / "new.wav", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_TRUE(created) << created.error().joined();
  EXPECT_TRUE(std::filesystem::is_regular_file(root / "new.wav"));
}

struct NameCase {
  std::string name;
  bool without_dots;
  bool with_dots;
};

TEST(Legal, Table) {
  // A name has 1 to 128 characters from ASCII letters, digits, "-" and "_". The flag adds dots,
  // but just inside the name: "take.v2" turns legal, while ".hidden" and "trailing." stay refused.
  // Device names are refused in both modes, also with an extension, as in "nul.wav".
  const NameCase cases[] = {
      {std::string(128, 'a'), true, true},
      {std::string(129, 'a'), false, false},
      {"", false, false},
      {"line_1-A", true, true},
      {".hidden", false, false},
      {"trailing.", false, false},
      {".", false, false},
      {"take.v2", false, true},
      {"a..b", false, true},
      {"with space", false, false},
      {"caf\xC3\xA9", false, false},
      {"a/b", false, false},
      {"a\\b", false, false},
      {"tab\t", false, false},
      {"aux", false, false},
      {"Aux.json", false, false},
      {"LPT9", false, false},
      {"nul.wav", false, false},
      {"COM0", true, true},
      {"com10", true, true},
      {"auxiliary", true, true},
      {"console", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(legal(c.name, false), c.without_dots) << '"' << c.name << '"';
    EXPECT_EQ(legal(c.name, true), c.with_dots) << '"' << c.name << "\" with dots";
  }
}

TEST(ReservedFilename, Table) {
  // What counts is the part before the first dot, without trailing white space and in any letter
  // case: "con .txt" gives "con ", then "con". Leading space is kept, so " con" is free. COM and
  // LPT need exactly one digit from 1 to 9. The escaped bytes C2 A0 and E3 80 80 are a no-break
  // and an ideographic space, which count as white space; the lone byte FF does not.
  const std::pair<std::string, bool> cases[] = {
      {"con", true},
      {"CON", true},
      {"Nul.txt", true},
      {"aux", true},
      {"prn.a.b", true},
      {"com1.wav", true},
      {"COM9", true},
      {"lpt1", true},
      {"LPT9.json", true},
      {"con .txt", true},
      {"aux\t", true},
      {"console", false},
      {"COM0", false},
      {"LPT0", false},
      {"com10", false},
      {"lpt", false},
      {"", false},
      {".con", false},
      {" con", false},
      {"auxiliary", false},
      {"con\xC2\xA0.txt", true},
      {"PRN\xE3\x80\x80", true},
      {"nul\xC2\xA0x", false},
      {"aux\xFF", false},
  };
  for (const auto& [name, reserved] : cases)
    EXPECT_EQ(reserved_filename(name), reserved) << '"' << name << '"';
}

}  // namespace
}  // namespace quorvel_core
