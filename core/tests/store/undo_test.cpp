#include <dlfcn.h>
#include <stdio.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "store_fixture.hpp"

// While armed, the file system has no hard links, so moves are plain renames, and renames out of
// the armed paths fail, as on a disk that turned read-only or a folder another program locked;
// every other call goes through to the C library.
namespace {

std::mutex armed_lock;
std::set<std::string> armed;
bool no_links = false;

}  // namespace

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to,
                      int flags) noexcept {
  {
    std::lock_guard guard(armed_lock);
    if (no_links) {
      errno = EPERM;
      return -1;
    }
  }
  using Real = int (*)(int, const char*, int, const char*, int);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "linkat"));
  return real(from_dir, from, to_dir, to, flags);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) noexcept {
  {
    std::lock_guard guard(armed_lock);
    if (armed.count(from)) {
      errno = EACCES;
      return -1;
    }
  }
  using Real = int (*)(int, const char*, int, const char*, unsigned int);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat2"));
  return real(from_dir, from, to_dir, to, flags);
}

namespace quorvel_core::store_test {
namespace {

struct Arm {
  explicit Arm(std::set<std::string> paths) {
    std::lock_guard guard(armed_lock);
    armed = std::move(paths);
    no_links = true;
  }
  ~Arm() {
    std::lock_guard guard(armed_lock);
    armed.clear();
    no_links = false;
  }
};

struct Stuck {
  const char* name;
  std::set<std::string> refused;  // project-relative destinations that cannot go back
};

class UndoOfMoves : public testing::TestWithParam<Stuck> {};

// Two moves went through, the third found its destination taken: every move is tried back, and
// the error names each one that stayed and ends with the cause.
TEST_P(UndoOfMoves, TriesEveryMoveAndKeepsTheCause) {
  TempFolder folder;
  const fs::path root = folder.path();
  Store store = create(root, make_project());
  write_text(root / "takes/a/one.wav", "one");
  write_text(root / "takes/a/two.wav", "two");
  write_text(root / "takes/a/three.wav", "three");
  write_text(root / "takes/b/taken.wav", "taken");
  const std::string before = store.bytes;

  std::set<std::string> refused;
  for (const auto& relative : GetParam().refused) refused.insert((root / relative).string());
  Arm arm(refused);
  auto result = store.commit({Move{"takes/a/one.wav", "takes/b/one.wav"},
                              Move{"takes/a/two.wav", "takes/b/two.wav"},
                              Move{"takes/a/three.wav", "takes/b/taken.wav"}});
  ASSERT_FALSE(result);
  const Error& error = result.error();
  const std::string cause = "Destination exists: takes/b/taken.wav";
  EXPECT_EQ(error.chain.back(), cause);

  const std::string stuck_two = "Cannot move " + (root / "takes/b/two.wav").string() + " back to " +
                                (root / "takes/a/two.wav").string();
  const std::string stuck_one = "Cannot move " + (root / "takes/b/one.wav").string() + " back to " +
                                (root / "takes/a/one.wav").string();
  const bool two = refused.count((root / "takes/b/two.wav").string()) > 0;
  const bool one = refused.count((root / "takes/b/one.wav").string()) > 0;
  // Newest first, as they were undone.
  if (two) {
    EXPECT_EQ(error.text(), stuck_two);
  } else {
    EXPECT_EQ(error.text(), stuck_one);
  }
  EXPECT_EQ(error.joined().find(stuck_two) != std::string::npos, two) << error.joined();
  EXPECT_EQ(error.joined().find(stuck_one) != std::string::npos, one) << error.joined();
  EXPECT_TRUE(error.io);

  // What could go back went back; the rest stays where it was moved to.
  EXPECT_EQ(fs::exists(root / "takes/a/two.wav"), !two);
  EXPECT_EQ(fs::exists(root / "takes/b/two.wav"), two);
  EXPECT_EQ(fs::exists(root / "takes/a/one.wav"), !one);
  EXPECT_EQ(fs::exists(root / "takes/b/one.wav"), one);
  EXPECT_EQ(read_text(root / "takes/a/three.wav"), "three");
  EXPECT_EQ(read_text(root / "project.json"), before);
  EXPECT_EQ(store.bytes, before);
}

INSTANTIATE_TEST_SUITE_P(Store, UndoOfMoves,
                         testing::Values(Stuck{"newest_stuck", {"takes/b/two.wav"}},
                                         Stuck{"oldest_stuck", {"takes/b/one.wav"}},
                                         Stuck{"both_stuck",
                                               {"takes/b/one.wav", "takes/b/two.wav"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel_core::store_test
