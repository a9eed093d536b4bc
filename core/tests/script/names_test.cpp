/*
 * Pins down how free text becomes a usable name: clean swaps characters a name may not hold for
 * underscores, and unique_name also guards device names, limits the length and numbers clashes. A
 * table runs each text against names already taken and names merely reserved, and compares the
 * exact result.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/script.hpp"

namespace quorvel_core {
namespace {

TEST(Clean, KeepsOnlyNameCharacters) {
  // One underscore stands for one character, not one UTF-8 byte: 日本 is six bytes long but gives
  // two underscores.
  EXPECT_EQ(script::clean("a.b-c_D é!", true), "a.b-c_D___");
  EXPECT_EQ(script::clean("a.b", false), "a_b");
  EXPECT_EQ(script::clean("日本", false), "__");
}

TEST(UniqueName, RepairsAndNumbers) {
  struct Case {
    const char* name;
    std::string text;
    bool dots;
    std::set<std::string> taken;
    // Unlike a taken name, a reserved one is still granted to a text that already equals it: "x"
    // stays x, but "x y" cleans to x_y and has to move on to x_y_2.
    std::set<std::string> reserved;
    std::string result;
  };
  const std::string long_name(200, 'a');
  const std::vector<Case> cases = {
      {"free name unchanged", "hello", false, {}, {}, "hello"},
      {"taken name numbered", "hello", false, {"hello"}, {}, "hello_2"},
      {"next free number", "hello", false, {"hello", "hello_2"}, {}, "hello_3"},
      {"taken without case", "Hello", false, {"hello"}, {}, "Hello_2"},
      {"characters cleaned", "héllo wörld", false, {}, {}, "h_llo_w_rld"},
      {"dots kept in file stems, trimmed at the ends", "..a.b..", true, {}, {}, "a.b"},
      {"dots replaced in ids", "a.b", false, {}, {}, "a_b"},
      {"device name prefixed", "con", false, {}, {}, "_con"},
      {"device name with extension prefixed", "Aux.wav", true, {}, {}, "_Aux.wav"},
      {"empty name", "", false, {}, {}, "_"},
      {"empty name taken", "", false, {"_"}, {}, "__2"},
      {"cut to 128 characters", long_name, false, {}, {}, std::string(128, 'a')},
      {"suffix fits within 128 bytes",
       long_name,
       false,
       {std::string(128, 'a')},
       {},
       std::string(126, 'a') + "_2"},
      {"own reserved name allowed", "x", false, {}, {"x"}, "x"},
      {"reserved name of another row avoided", "x y", false, {}, {"x_y"}, "x_y_2"},
      {"reserved numbered name skipped", "x", false, {"x"}, {"x_2"}, "x_3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(script::unique_name(c.text, c.dots, c.taken, c.reserved), c.result);
  }
}

}  // namespace
}  // namespace quorvel_core
