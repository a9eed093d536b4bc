/*
 * Feeds hand-made SystemDevices values to device_list and pick_device, so the rules for listing
 * and choosing devices are checked without any sound hardware. The first table compares the whole
 * JSON text of a list, and the second looks up names in one fixed system and expects an index or
 * an error text. Small helpers build devices whose input or output configurations are present,
 * empty or failed, since those three states decide whether a direction counts.
 */
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/device.hpp"

namespace quorvel_audio::device {
namespace {

namespace json = quorvel_core::json;

using Ranges = Result<std::vector<ConfigRange>>;

// The query worked but the device has nothing to offer in this direction. This differs from
// query_failed, though both keep the direction out of the list.
Ranges none() {
  return std::vector<ConfigRange>{};
}
Ranges query_failed() {
  return quorvel_core::fail("probe failed");
}
Ranges ranges(std::vector<ConfigRange> list) {
  return list;
}
// Stands in place of a device's name. Whether it matters depends on the device being listed, which
// the tests below check from both sides.
Result<std::string> unreadable_name() {
  return quorvel_core::fail("name unreadable");
}

// The ranges of the other direction are empty, so the device yields a single entry.
SystemDevice input_only(std::string name, std::vector<ConfigRange> list) {
  return {std::move(name), ranges(std::move(list)), none()};
}
SystemDevice output_only(std::string name, std::vector<ConfigRange> list) {
  return {std::move(name), none(), ranges(std::move(list))};
}

// A range is given as channels, lowest rate and highest rate. This one yields the rates 44100 and
// 48000 with 2 channels.
const std::vector<ConfigRange> kStereo48k = {{2, 44100, 48000}};

// The system is written as the devices, then the index of the default input, then that of the
// default output; {} means there is no default.
struct ListCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique within the table.
  std::string label;
  SystemDevices system;
  std::string expected;
};

// GoogleTest finds this by argument type and prints the label for a failed case; without it the
// value would be shown as raw bytes.
void PrintTo(const ListCase& c, std::ostream* out) {
  *out << c.label;
}

class DeviceListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(DeviceListTest, ShapesTheList) {
  const auto& param = GetParam();
  const auto list = device_list(param.system);
  ASSERT_TRUE(list) << list.error().joined();
  // Comparing the written text, and not the values, also fixes the order of the keys and of the
  // devices.
  EXPECT_EQ(json::write(*list), param.expected);
}

// The entries for kStereo48k devices that are marked as default. Cases in which the same device is
// not the default spell out their own text.
const std::string kMic =
    R"({"default_input":true,"default_output":false,"name":"Mic","direction":"input","sample_rates":[44100,48000],"channels":2})";
const std::string kSpeaker =
    R"({"default_input":false,"default_output":true,"name":"Speaker","direction":"output","sample_rates":[44100,48000],"channels":2})";

// Only 44100, 48000 and 96000 are ever offered, each if some range contains it, ends included:
// 48000 to 48000 gives 48000, but 48001 to 95999 gives nothing. Channels are the largest count
// over all ranges, even those without an offered rate, so "Old" has 1 channel and no rates. The
// default index is turned into a name, and every entry of that direction with the name is marked.
// An unreadable default name does no harm there, as that device has no usable direction and is not
// listed.
INSTANTIATE_TEST_SUITE_P(
    Machines, DeviceListTest,
    ::testing::Values(
        ListCase{"no_devices", {}, R"({"ok":true,"devices":[]})"},
        ListCase{"mic_and_speaker",
                 {{input_only("Mic", kStereo48k), output_only("Speaker", kStereo48k)}, 0, 1},
                 R"({"ok":true,"devices":[)" + kMic + "," + kSpeaker + "]}"},
        ListCase{
            "duplex_interface_lists_input_before_output",
            {{{"Desk", ranges({{8, 44100, 96000}}), ranges({{4, 44100, 96000}})}}, {}, {}},
            R"({"ok":true,"devices":[)"
            R"({"default_input":false,"default_output":false,"name":"Desk","direction":"input","sample_rates":[44100,48000,96000],"channels":8},)"
            R"({"default_input":false,"default_output":false,"name":"Desk","direction":"output","sample_rates":[44100,48000,96000],"channels":4}]})"},
        ListCase{
            "unlisted_rate_only_gives_no_rates_but_channels",
            {{input_only("Old", {{1, 22050, 22050}})}, 0, {}},
            R"({"ok":true,"devices":[{"default_input":true,"default_output":false,"name":"Old","direction":"input","sample_rates":[],"channels":1}]})"},
        ListCase{
            "split_ranges_and_largest_channel_count",
            {{output_only("Split", {{1, 44100, 48000}, {6, 88200, 96000}, {2, 8000, 11025}})},
             {},
             {}},
            R"({"ok":true,"devices":[{"default_input":false,"default_output":false,"name":"Split","direction":"output","sample_rates":[44100,48000,96000],"channels":6}]})"},
        ListCase{
            "rate_bounds_are_inclusive",
            {{output_only("Edge", {{2, 48000, 48000}, {2, 48001, 95999}})}, {}, {}},
            R"({"ok":true,"devices":[{"default_input":false,"default_output":false,"name":"Edge","direction":"output","sample_rates":[48000],"channels":2}]})"},
        ListCase{
            "every_input_named_like_the_default_is_marked",
            {{input_only("Mic", kStereo48k), input_only("Mic", kStereo48k),
              input_only("Other", {{2, 96000, 96000}})},
             1,
             {}},
            R"({"ok":true,"devices":[)" + kMic + "," + kMic +
                R"(,{"default_input":false,"default_output":false,"name":"Other","direction":"input","sample_rates":[96000],"channels":2}]})"},
        ListCase{
            "default_names_mark_only_their_own_direction",
            {{input_only("USB", kStereo48k), output_only("USB", kStereo48k)}, {}, 1},
            R"({"ok":true,"devices":[)"
            R"({"default_input":false,"default_output":false,"name":"USB","direction":"input","sample_rates":[44100,48000],"channels":2},)"
            R"({"default_input":false,"default_output":true,"name":"USB","direction":"output","sample_rates":[44100,48000],"channels":2}]})"},
        ListCase{
            "failed_or_empty_configurations_leave_the_direction_out",
            {{{"Half", query_failed(), ranges(kStereo48k)},
              {"Quiet", none(), none()},
              {"Broken", query_failed(), query_failed()}},
             {},
             {}},
            R"({"ok":true,"devices":[{"default_input":false,"default_output":false,"name":"Half","direction":"output","sample_rates":[44100,48000],"channels":2}]})"},
        ListCase{
            "unreadable_default_name_marks_nothing",
            {{{unreadable_name(), query_failed(), none()}, input_only("Mic", kStereo48k)}, 0, {}},
            R"({"ok":true,"devices":[{"default_input":false,"default_output":false,"name":"Mic","direction":"input","sample_rates":[44100,48000],"channels":2}]})"},
        ListCase{
            "default_index_past_the_list_marks_nothing",
            {{input_only("Mic", kStereo48k)}, 5, 5},
            R"({"ok":true,"devices":[{"default_input":false,"default_output":false,"name":"Mic","direction":"input","sample_rates":[44100,48000],"channels":2}]})"}),
    [](const auto& info) { return info.param.label; });

TEST(DeviceList, UnreadableNameOfAListedDeviceFailsTheWholeList) {
  // The second device has output ranges, so it must be listed and its name is needed. The readable
  // "Mic" before it does not save the list.
  const SystemDevices system{
      {input_only("Mic", kStereo48k), {unreadable_name(), none(), ranges(kStereo48k)}}, 0, {}};
  const auto list = device_list(system);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().text(), "name unreadable");
}

TEST(DeviceList, ValueWritesKeysInTheirOrder) {
  const SystemDevices system{{input_only("Mic", kStereo48k)}, 0, {}};
  const auto list = device_list(system);
  ASSERT_TRUE(list);
  // Reads the keys through items(), so the order is checked in the value itself and not only in
  // its written text.
  std::vector<std::string> top;
  for (const auto& item : list->items()) top.push_back(item.key());
  EXPECT_EQ(top, (std::vector<std::string>{"ok", "devices"}));
  std::vector<std::string> entry;
  for (const auto& item : (*list)["devices"][0].items()) entry.push_back(item.key());
  EXPECT_EQ(entry, (std::vector<std::string>{"default_input", "default_output", "name", "direction",
                                             "sample_rates", "channels"}));
  // The numbers have to be stored as integers; a floating-point value would be written with a
  // decimal point.
  EXPECT_TRUE((*list)["devices"][0]["channels"].is_number_integer());
  EXPECT_TRUE((*list)["devices"][0]["sample_rates"][0].is_number_integer());
}

// Devices in enumeration order, with the default input at 4 and no default output.
const SystemDevices kPickSystem{{
                                    {unreadable_name(), ranges(kStereo48k), none()},   // 0
                                    {"Mic", query_failed(), none()},                   // 1
                                    input_only("Mic", kStereo48k),                     // 2
                                    output_only("Speaker", kStereo48k),                // 3
                                    input_only("Mic", kStereo48k),                     // 4
                                    {"Desk", ranges(kStereo48k), ranges(kStereo48k)},  // 5
                                },
                                4,
                                {}};

// Each case is looked up in kPickSystem, so the expected indexes refer to the positions noted
// there.
struct PickCase {
  std::string label;
  std::string name;
  bool input;
  // Holds either the index of the device or the error whose text pick_device has to return.
  Result<std::size_t> expected;
};

void PrintTo(const PickCase& c, std::ostream* out) {
  *out << c.label;
}

class PickDeviceTest : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickDeviceTest, FindsTheDeviceToOpen) {
  const auto& param = GetParam();
  // The same system serves every case; only the name and the direction change.
  const auto picked = pick_device(kPickSystem, param.name, param.input);
  if (param.expected) {
    ASSERT_TRUE(picked) << picked.error().joined();
    EXPECT_EQ(*picked, *param.expected);
  } else {
    // The index is printed on failure, since it tells which device was wrongly taken.
    ASSERT_FALSE(picked) << "picked " << *picked;
    EXPECT_EQ(picked.error().text(), param.expected.error().text());
  }
}

// Wraps a message as the expected result, so that successes and failures fit in one table.
Result<std::size_t> failure(std::string_view message) {
  return quorvel_core::fail(std::string(message));
}

// An empty name asks for the default, which is index 4 for input. "Mic" goes through the list in
// order: 0 has no readable name and is passed over, 1 matches but its query failed, so 2 is taken,
// ahead of the default at 4 that has the same name. Names must match exactly, in letter case and
// spaces too. A name that exists only in the other direction gives the same error as one that does
// not exist.
INSTANTIATE_TEST_SUITE_P(
    Rules, PickDeviceTest,
    ::testing::Values(
        PickCase{"empty_name_is_the_default_input", "", true, 4},
        PickCase{"empty_name_without_default_output", "", false, failure(kNoDefaultDeviceMessage)},
        PickCase{"first_readable_match_with_configurations_wins", "Mic", true, 2},
        PickCase{"device_with_both_directions_as_input", "Desk", true, 5},
        PickCase{"device_with_both_directions_as_output", "Desk", false, 5},
        PickCase{"microphone_as_output", "Mic", false, failure(kDeviceUnavailableMessage)},
        PickCase{"speaker_as_input", "Speaker", true, failure(kDeviceUnavailableMessage)},
        PickCase{"letter_case_differs", "mic", true, failure(kDeviceUnavailableMessage)},
        PickCase{"trailing_space_differs", "Mic ", true, failure(kDeviceUnavailableMessage)},
        PickCase{"missing_device", "Headset", true, failure(kDeviceUnavailableMessage)}),
    [](const auto& info) { return info.param.label; });

TEST(PickDevice, DefaultOutsideTheListIsNoDefault) {
  // The list has one device, so index 3 points past its end. That has to read as having no default
  // and must not reach outside the list.
  const SystemDevices system{{output_only("Speaker", kStereo48k)}, {}, 3};
  const auto picked = pick_device(system, "", false);
  ASSERT_FALSE(picked);
  EXPECT_EQ(picked.error().text(), kNoDefaultDeviceMessage);
}

}  // namespace
}  // namespace quorvel_audio::device
