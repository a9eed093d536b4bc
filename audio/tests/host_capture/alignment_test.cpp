// The measurements a two-host stop hands to the split, and the choice of each host's device.

#include <gtest/gtest.h>

#include "quorvel/audio/host_capture.hpp"

namespace quorvel_audio::device {
namespace {

// Checks two calculations without a sound device: `align_hosts`, which turns two `HostTiming`
// values and a sample rate into start offsets and corrected frame counts, and
// `HostInputs::resolve`, which picks one device name for each host. Each table row carries its
// input and the exact expected result, and the refusals are compared by message text.
struct Case {
  const char* name;
  std::array<HostTiming, 2> hosts;
  std::array<uint64_t, 2> offsets;
  std::array<uint64_t, 2> clocks;
};

constexpr uint64_t kSecond = 1000000000;

TEST(AlignHosts, OffsetsAndClockCorrection) {
  // At 48000 Hz, 20 ms is 960 frames and 10417 ns is 0.500016 of a frame, which rounds to 1. The
  // offset goes to the host that started later. In the last row 30000 extra frames on 2880000 are
  // about 1.04 %, so the count stays as measured.
  const Case cases[] = {
      {"second host 20 ms later",
       {HostTiming{{100, 0}, 5 * kSecond, 240000},
        HostTiming{{100, 20000000}, 5 * kSecond, 239040}},
       {0, 960},
       {240000, 239040}},
      {"first host later, a half frame rounds away from zero",
       {HostTiming{{7, 10417}, kSecond, 48000}, HostTiming{{7, 0}, kSecond, 48000}},
       {1, 0},
       {48000, 48000}},
      {"a minute whose device time calls for 100 frames fewer",
       {HostTiming{{1, 0}, 60 * kSecond, 2880100}, HostTiming{{1, 0}, 60 * kSecond, 2880000}},
       {0, 0},
       {2880000, 2880000}},
      {"two frames off is left alone",
       {HostTiming{{1, 0}, 60 * kSecond, 2880002}, HostTiming{{1, 0}, 60 * kSecond, 2879998}},
       {0, 0},
       {2880002, 2879998}},
      {"nine seconds are never corrected",
       {HostTiming{{1, 0}, 9 * kSecond, 432100}, HostTiming{{1, 0}, 9 * kSecond, 432000}},
       {0, 0},
       {432100, 432000}},
      {"a difference of 1 % or more is no drift",
       {HostTiming{{1, 0}, 60 * kSecond, 2910000}, HostTiming{{1, 0}, 60 * kSecond, 2880000}},
       {0, 0},
       {2910000, 2880000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto aligned = align_hosts(c.hosts, 48000);
    ASSERT_TRUE(aligned) << aligned.error().joined();
    EXPECT_EQ(aligned->offsets, c.offsets);
    EXPECT_EQ(aligned->clocks, c.clocks);
  }
}

// The limit is inclusive: starts exactly 30 s apart are accepted, and one more millisecond is
// refused.
TEST(AlignHosts, RefusesStartsMoreThanThirtySecondsApart) {
  const std::array<HostTiming, 2> near{HostTiming{{10, 0}, kSecond, 48000},
                                       HostTiming{{40, 0}, kSecond, 48000}};
  EXPECT_TRUE(align_hosts(near, 48000));
  const std::array<HostTiming, 2> far{HostTiming{{10, 0}, kSecond, 48000},
                                      HostTiming{{40, 1000000}, kSecond, 48000}};
  auto refused = align_hosts(far, 48000);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), kHostsApartMessage);
}

TEST(HostInputs, DevicesFallBackToTheDefaultInput) {
  const auto list = quorvel_core::json::Value::parse(R"({"ok": true, "devices": [
    {"default_input": false, "default_output": true, "name": "Speakers", "direction": "output"},
    {"default_input": true, "default_output": false, "name": "Mic", "direction": "input"}]})");
  const auto no_default = quorvel_core::json::Value::parse(R"({"ok": true, "devices": [
    {"default_input": false, "default_output": false, "name": "Mic", "direction": "input"}]})");

  using Names = std::array<std::string, 2>;
  // "USB" and "A" are not in the list and still come back unchanged, so `resolve` does not check a
  // given name. Only an empty name is replaced, by the default input "Mic" and not by the default
  // output "Speakers".
  const std::pair<HostInputs, Names> found[] = {
      {HostInputs{{"", "USB"}, {1, 1}}, Names{"Mic", "USB"}},
      {HostInputs{{"A", ""}, {1, 1}}, Names{"A", "Mic"}},
  };
  for (const auto& [inputs, names] : found) EXPECT_EQ(*inputs.resolve(list), names);
  EXPECT_EQ(*(HostInputs{{"A", "B"}, {1, 1}}.resolve(no_default)), (Names{"A", "B"}));
  // One empty name is enough for a refusal when no input is marked as default, even if the other
  // host has a device.
  for (const auto& inputs : {HostInputs{{"", ""}, {1, 2}}, HostInputs{{"A", ""}, {1, 2}}}) {
    auto refused = inputs.resolve(no_default);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), kChooseHostInputMessage);
  }
}

}  // namespace
}  // namespace quorvel_audio::device
