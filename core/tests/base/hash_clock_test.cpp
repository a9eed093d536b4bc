/*
 * Checks the text forms of hashes and of time. Hashing is compared with fixed digests and then by
 * shape; the clock functions are given fixed instants first, so their output can be compared
 * exactly, and the current time last, where just the shape can be known. stamp() keeps
 * milliseconds and has no separators, while now() stops at whole seconds.
 */
#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "quorvel/core/clock.hpp"
#include "quorvel/core/hash.hpp"

namespace quorvel_core {
namespace {

using namespace std::chrono;

TEST(Hash, KnownDigests) {
  // The single zero byte must differ from the empty text, so the length has to come from the
  // string and not from a terminator.
  const std::pair<std::string, std::string> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1, '\0'), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(hash(text), digest);
}

TEST(Hash, AlwaysLowercaseHex) {
  // regex_match has to cover the whole text, so a digest of any other length fails too.
  const std::regex form("[0-9a-f]{64}");
  for (const std::string& text :
       {std::string("x"), std::string("caf\xC3\xA9"), std::string(100000, '\xFF')})
    EXPECT_TRUE(std::regex_match(hash(text), form));
}

// Builds a UTC instant from calendar parts. The last part is in microseconds, so 7000 there ends a
// stamp in 007.
sys_time<microseconds> at(int y, unsigned m, unsigned d, int h, int min, int s, int us) {
  return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min) + seconds(s) +
         microseconds(us);
}

TEST(Clock, FormatsGivenInstants) {
  struct Case {
    sys_time<microseconds> instant;
    std::string stamp;
    std::string now;
  };
  // Digits are cut, never rounded: 999999 microseconds stay 999 milliseconds and do not carry into
  // February. The 1969 case lies half a second before the epoch and must round down to 23:59:59;
  // cutting toward zero would give midnight of 1970.
  const Case cases[] = {
      {at(2024, 1, 31, 23, 59, 59, 999999), "20240131T235959999Z", "2024-01-31T23:59:59Z"},
      {at(2024, 2, 29, 0, 0, 0, 0), "20240229T000000000Z", "2024-02-29T00:00:00Z"},
      {at(1999, 12, 3, 4, 5, 6, 7000), "19991203T040506007Z", "1999-12-03T04:05:06Z"},
      {at(1969, 12, 31, 23, 59, 59, 500000), "19691231T235959500Z", "1969-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    const auto instant = time_point_cast<system_clock::duration>(c.instant);
    EXPECT_EQ(stamp(instant), c.stamp);
    EXPECT_EQ(now(instant), c.now);
  }
}

TEST(Clock, SameMillisecondSameStamp) {
  const auto base = time_point_cast<system_clock::duration>(at(2024, 5, 6, 7, 8, 9, 123000));
  // 123000 + 999 microseconds is still millisecond 123, while adding 1000 reaches 124.
  EXPECT_EQ(stamp(base), stamp(base + microseconds(999)));
  EXPECT_NE(stamp(base), stamp(base + microseconds(1000)));
}

TEST(Clock, CurrentTimeForms) {
  const std::string file = stamp();
  const std::string record = now();
  EXPECT_TRUE(std::regex_match(file, std::regex(R"(\d{8}T\d{9}Z)"))) << file;
  EXPECT_TRUE(std::regex_match(record, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << record;
  EXPECT_EQ(file.size(), 19u);
  EXPECT_EQ(record.size(), 20u);
}

}  // namespace
}  // namespace quorvel_core
