/*
 * Pins down how versions are compared and how a feed's releases are filtered by that comparison.
 * Called with one argument, is_newer_version compares with the current version, which the table
 * below takes to be 0.1.0; called with two, it compares the first with the second.
 */
#include <gtest/gtest.h>

#include "quorvel/gui/update/feed.hpp"

namespace quorvel_gui::update {
namespace {

TEST(VersionTest, ComparesAgainstTheCurrentVersion) {
  // The results fit a part that cannot be read counting as 0: "v1.2" acts as 0.2 and is newer,
  // while "0.1.1-rc1" acts as 0.1.0 and is not. 18446744073709551615 is the largest 64-bit value;
  // one more no longer fits and also acts as 0.
  const struct {
    const char* candidate;
    bool newer;
  } cases[] = {
      {"0.1.0", false},
      {"0.1.0.0", false},
      {"00.1.0", false},
      {"0.1", false},
      {"0.0.9", false},
      {"0.1.1", true},
      {"0.2", true},
      {"1", true},
      {"1.0", true},
      {"+0.2", true},
      {"0.+2", true},
      {"v1.0", false},
      {"v1.2", true},
      {"0.1.0-beta", false},
      {"0.1.1-rc1", false},
      {"0.1.1.1-rc", true},
      {"", false},
      {"..", false},
      {"0..1", false},
      {"0.1.0.1", true},
      {"0.1.18446744073709551615", true},
      {"0.1.18446744073709551616", false},
      {"-1", false},
      {" 1", false},
      {"0.10", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_newer_version(c.candidate), c.newer) << c.candidate;
  }
}

TEST(VersionTest, ComparesPartByPartWithTrailingZerosDropped) {
  // Parts compare as numbers, so 10 is above 9 although "1.10" sorts before "1.9" as text.
  EXPECT_TRUE(is_newer_version("1.10", "1.9"));
  EXPECT_FALSE(is_newer_version("1.9", "1.10"));
  EXPECT_FALSE(is_newer_version("2.0.0", "2"));
  EXPECT_TRUE(is_newer_version("2.0.1", "2"));
  EXPECT_TRUE(is_newer_version("0.0.1", ""));
  EXPECT_FALSE(is_newer_version("0.0", ""));
}

TEST(VersionTest, NewerReleasesKeepFeedOrder) {
  const std::vector<Release> releases{{"0.2.0", "https://x/a.zip", {}},
                                      {"0.1.0", "https://x/b.zip", {}},
                                      {"0.3.0", "https://x/c.zip", {}},
                                      {"0.0.5", "https://x/d.zip", {}}};
  const auto newer = newer_releases(releases);
  ASSERT_EQ(newer.size(), 2u);
  // The results are pointers to the caller's own elements, in the feed's order and not sorted by
  // version.
  EXPECT_EQ(newer[0], &releases[0]);
  EXPECT_EQ(newer[1], &releases[2]);
}

}  // namespace
}  // namespace quorvel_gui::update
