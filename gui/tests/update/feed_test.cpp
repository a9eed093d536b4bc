/*
 * Checks parse_feed on text held in the test, without a network. The first test reads well-formed
 * feeds and compares whole Release values; the second runs a table of malformed ones and looks for
 * a piece of the error text.
 */
#include <gtest/gtest.h>

#include "quorvel/gui/update/feed.hpp"

namespace quorvel_gui::update {
namespace {

// The second release gives its keys in the other order and has no notes, which must read as an
// empty list. The unknown keys "site" and "size" must not disturb the rest.
TEST(FeedTest, ReadsReleasesWithOptionalNotesAndIgnoresOtherKeys) {
  auto feed = parse_feed(R"( {"site": {"a": [1]}, "releases": [
      {"version": "0.2.0", "url": "https://example.test/q-0.2.0.zip", "notes": ["Faster", "Fixes"],
       "size": 12},
      {"url": "https://example.test/q-0.1.5.zip", "version": "0.1.5"}
    ]} )"
                         "\n");
  ASSERT_TRUE(feed) << feed.error().joined();
  ASSERT_EQ(feed->releases.size(), 2u);
  EXPECT_EQ(feed->releases[0],
            (Release{"0.2.0", "https://example.test/q-0.2.0.zip", {"Faster", "Fixes"}}));
  EXPECT_EQ(feed->releases[1], (Release{"0.1.5", "https://example.test/q-0.1.5.zip", {}}));

  // A feed with no releases is valid; only a missing or mistyped list is an error.
  auto empty = parse_feed(R"({"releases": []})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->releases.empty());
}

TEST(FeedTest, RefusesEveryOtherShape) {
  // A field set to null is refused as a wrong type, apart from a missing one. A repeated key is
  // refused even when it is unknown, as with "x", although a single unknown key is ignored. Text
  // after the closing brace and a trailing comma are refused too.
  const struct {
    const char* text;
    const char* error;  // a part of the reader's text
  } cases[] = {
      {"", ""},
      {"[]", "expected struct Feed"},
      {R"({})", "missing field `releases`"},
      {R"({"releases": {}})", "expected a sequence"},
      {R"({"releases": null})", "expected a sequence"},
      {R"({"releases": [1]})", "expected struct Release"},
      {R"({"releases": [{"url": "https://a"}]})", "missing field `version`"},
      {R"({"releases": [{"version": "1"}]})", "missing field `url`"},
      {R"({"releases": [{"version": 1, "url": "https://a"}]})", "expected a string"},
      {R"({"releases": [{"version": "1", "url": null}]})", "expected a string"},
      {R"({"releases": [{"version": "1", "url": "u", "notes": "one"}]})", "expected a sequence"},
      {R"({"releases": [{"version": "1", "url": "u", "notes": [1]}]})", "expected a string"},
      {R"({"releases": [{"version": "1", "version": "2", "url": "u"}]})",
       "duplicate field `version`"},
      {R"({"releases": [{"version": "1", "url": "u", "x": 1, "x": 2}]})", "duplicate field `x`"},
      {R"({"releases": [], "releases": []})", "duplicate field `releases`"},
      {R"({"releases": []} {})", ""},
      {R"({"releases": []}x)", ""},
      {R"({"releases": [{"version": "1", "url": "u"},]})", ""},
  };
  for (const auto& c : cases) {
    auto feed = parse_feed(c.text);
    ASSERT_FALSE(feed) << c.text;
    // Matches a part of the message, so the position or context around it may change freely.
    EXPECT_NE(feed.error().text().find(c.error), std::string::npos)
        << c.text << " -> " << feed.error().text();
  }
}

}  // namespace
}  // namespace quorvel_gui::update
