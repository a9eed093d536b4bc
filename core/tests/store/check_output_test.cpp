/*
 * Checks which output paths a store accepts for writing and which it refuses. The fixture builds a
 * project and a folder outside it, joined by links in both directions, and a table sends paths
 * through `check_output`. An accepted path must end up with an existing parent folder, and a
 * refused one must leave both folders as they were. Two more tests cover the path named in the
 * message and paths relative to the working folder.
 */
#include <set>

#include <gtest/gtest.h>

#include "store_fixture.hpp"

namespace quorvel_core::store_test {
namespace {

// Every path under `folder`, links not followed, so a test can see that nothing was created.
std::set<std::string> listing(const fs::path& folder) {
  // A sorted set makes two walks compare equal whatever order the folder entries come in.
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    out.insert(entry.path().lexically_relative(folder).string());
  return out;
}

// Paths are written with "@" for the project root and "~" for a folder outside it.
struct OutputCase {
  const char* path;
  // An empty string asks only for a refusal, since any message starts with it.
  const char* refusal;  // start of the message, or nullptr when accepted
};

class CheckOutput : public testing::Test {
 protected:
  void SetUp() override {
    store = create(project.path(), make_project());
    // The first argument is the target and the second the link, so this link lies outside and
    // leads into takes.
    fs::create_directory_symlink(project.path() / "takes", outside.path() / "into-takes");
    fs::create_symlink(project.path() / "project.json", project.path() / "exports" / "link.wav");
    // The target is a path that is accepted when given directly; the refusal is for reaching it
    // through a link.
    fs::create_symlink(project.path() / "exports" / "a.wav", outside.path() / "into-exports.wav");
    // The target doesn't exist, so a check that only follows links to existing files would miss
    // that it lies in takes.
    fs::create_symlink(project.path() / "takes" / "new.wav", outside.path() / "dangling.wav");
    fs::create_symlink(project.path() / "takes" / "gone", outside.path() / "gone");
    fs::create_symlink("../takes/rel.wav", project.path() / "exports" / "rel.wav");
    fs::create_symlink("loop.wav", outside.path() / "loop.wav");
    write_text(outside.path() / "target.wav", "");
    // The one link in the table that is accepted, because its target lies outside the project.
    fs::create_symlink(outside.path() / "target.wav", project.path() / "exports" / "out.wav");
  }

  // Joins strings so that "..", "." and a trailing slash reach `check_output` as written. The path
  // operator `/` would also drop the root, because the rest begins with a slash.
  std::string expand(std::string path) const {
    if (path.starts_with("@")) return project.path().string() + path.substr(1);
    if (path.starts_with("~")) return outside.path().string() + path.substr(1);
    return path;
  }

  // Members are destroyed in reverse order, so the store goes before the folders it was created
  // with.
  TempFolder project;
  TempFolder outside;
  Store store;
};

TEST_F(CheckOutput, Table) {
  // Protected names are refused in any letter case and after ".." is resolved:
  // "exports/../takes/a.wav" counts as "takes/a.wav". Only the exact name is protected, so
  // "project.v0.bak.json" passes.
  const OutputCase cases[] = {
      {"@/exports/a.wav", nullptr},
      {"@/exports/new/deep/a.wav", nullptr},
      {"@/notes/a.wav", nullptr},
      {"@/project.v0.bak.json", nullptr},
      {"~/a.wav", nullptr},
      {"~/new/a.wav", nullptr},
      {"@/exports/out.wav", nullptr},  // a link that leads out of the project
      {"@/takes/a.wav", "Protected project path "},
      {"@/takes/line/deep/a.wav", "Protected project path "},
      {"@/TAKES/a.wav", "Protected project path "},
      {"@/Trash/a.wav", "Protected project path "},
      {"@/trash/a/x.wav", "Protected project path "},
      {"@/backups/a.wav", "Protected project path "},
      {"@/BackUps/x/a.wav", "Protected project path "},
      {"@/project.json", "Protected project path "},
      {"@/Project.JSON", "Protected project path "},
      {"@/.quorvel/a.wav", "Protected project path "},
      {"@/.QUORVEL/new/a.wav", "Protected project path "},
      {"@/exports/../takes/a.wav", "Protected project path "},
      {"@/exports/new/../../trash/a.wav", "Protected project path "},
      {"~/into-takes/a.wav", "Protected project path "},
      {"@/exports/link.wav", "Refusing symlink "},
      {"~/into-exports.wav", "Refusing symlink "},
      {"~/dangling.wav", "Refusing symlink "},
      {"@/exports/rel.wav", "Refusing symlink "},  // relative to the link's own folder
      {"~/loop.wav", ""},                          // a link to itself leads nowhere
      {"~/gone/a.wav", ""},  // a dangling folder link: its folder cannot be made
      {"", "Missing output filename"},
      {"/", "Missing output filename"},
      {"@/exports/..", "Missing output filename"},
      {"@/exports/.", "Missing output filename"},
      {"@/exports/", "Missing output filename"},
  };
  for (const OutputCase& c : cases) {
    const std::string path = expand(c.path);
    // Taken afresh for each row, because accepted rows share the fixture and leave their new
    // folders behind.
    const auto project_before = listing(project.path());
    const auto outside_before = listing(outside.path());
    auto result = store.check_output(path);
    if (!c.refusal) {
      EXPECT_TRUE(result) << c.path << ": " << result.error().joined();
      // Accepting a path also makes its missing parent folders, such as exports/new/deep.
      EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path())) << c.path;
      continue;
    }
    ASSERT_FALSE(result) << c.path;
    EXPECT_TRUE(result.error().text().starts_with(c.refusal))
        << c.path << ": " << result.error().joined();
    // Refused before anything was made.
    EXPECT_EQ(listing(project.path()), project_before) << c.path;
    EXPECT_EQ(listing(outside.path()), outside_before) << c.path;
  }
}

// The path given lies outside the project, so the message has to name where the link leads for the
// refusal to make sense.
TEST_F(CheckOutput, MessageNamesTheResolvedPath) {
  auto result = store.check_output(outside.path() / "into-takes" / "a.wav");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(),
            "Protected project path " + (project.path() / "takes" / "a.wav").string());
}

TEST_F(CheckOutput, RelativePathsStartAtTheWorkingFolder) {
  // The working folder belongs to the whole process. It is put back before the first assertion, so
  // a failing one can't return and leave later tests in this folder.
  const fs::path previous = fs::current_path();
  fs::current_path(project.path());
  auto refused = store.check_output("takes/a.wav");
  auto accepted = store.check_output("exports/b.wav");
  // A bare file name has no folder part and must still be placed in the working folder.
  auto bare = store.check_output("Project.json");
  fs::current_path(previous);
  EXPECT_FALSE(refused);
  EXPECT_TRUE(accepted) << accepted.error().joined();
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().text(),
            "Protected project path " + (project.path() / "Project.json").string());
}

}  // namespace
}  // namespace quorvel_core::store_test
