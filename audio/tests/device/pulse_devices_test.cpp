// The device list and search against a real sound server: a private PulseAudio daemon with a
// null sink and a sine source.

#include <soundio/soundio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pulse_server.hpp"
#include "quorvel/audio/device.hpp"

namespace quorvel_audio::device {
namespace {

namespace json = quorvel_core::json;

// These are the descriptions the server gives its devices, not their internal names, and
// device_list and find_device work with them.
const std::string kSine = "Sine source at 440 Hz";
const std::string kSink = "QuorvelTestSink";
// PulseAudio adds a monitor source to every sink, which records what the sink plays. It therefore
// appears as an input, and it goes away together with its sink.
const std::string kMonitor = "Monitor of QuorvelTestSink";

// GoogleTest makes a new fixture object for each test, so each one gets its own server, and
// modules loaded or unloaded in one test do not affect the next.
class PulseDevicesTest : public ::testing::Test {
 protected:
  // Stops the test here if the daemon did not start, since the calls in the body would then ask
  // some other server or none.
  void SetUp() override { ASSERT_TRUE(server_.running()); }

  // The entry with this name and direction, written compactly; empty when there is none.
  static std::string entry(const json::Value& list, const std::string& name,
                           const std::string& direction) {
    // Name and direction are both needed, as one device can be listed once for each direction. The
    // first match is returned.
    for (const auto& device : list["devices"])
      if (device["name"] == name && device["direction"] == direction) return json::write(device);
    return {};
  }

  testing::PulseServer server_;
};

TEST_F(PulseDevicesTest, ListsTheServersDevicesWithTheirDefaults) {
  const auto list = devices();
  ASSERT_TRUE(list) << list.error().joined();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(list->begin().key(), "ok");
  EXPECT_EQ((*list)["ok"], true);
  // One sink and one source make three entries, because the sink's monitor is listed as an input.
  ASSERT_EQ((*list)["devices"].size(), 3u) << json::write(*list);

  // The server converts rates, so all three are offered; channels are the devices' own.
  EXPECT_EQ(
      entry(*list, kSine, "input"),
      R"({"default_input":true,"default_output":false,"name":"Sine source at 440 Hz","direction":"input","sample_rates":[44100,48000,96000],"channels":1})");
  EXPECT_EQ(
      entry(*list, kMonitor, "input"),
      R"({"default_input":false,"default_output":false,"name":"Monitor of QuorvelTestSink","direction":"input","sample_rates":[44100,48000,96000],"channels":2})");
  EXPECT_EQ(
      entry(*list, kSink, "output"),
      R"({"default_input":false,"default_output":true,"name":"QuorvelTestSink","direction":"output","sample_rates":[44100,48000,96000],"channels":2})");
}

// One struct covers both outcomes: ok tells whether `found` is compared with the handle's name or
// with the error text.
struct FindCase {
  std::string name;
  bool input;
  std::string found;  // the device's name, or the error text
  bool ok;
};

TEST_F(PulseDevicesTest, FindsDevicesByExactNameAndDirection) {
  // An empty name gives the default of the wanted direction. An existing device asked for in the
  // wrong direction fails just like a missing one, and so does a name in other letter case.
  const std::vector<FindCase> cases = {
      {"", true, kSine, true},
      {"", false, kSink, true},
      {kSine, true, kSine, true},
      {kMonitor, true, kMonitor, true},
      {kSink, false, kSink, true},
      {kSine, false, std::string(kDeviceUnavailableMessage), false},
      {kSink, true, std::string(kDeviceUnavailableMessage), false},
      {"quorveltestsink", false, std::string(kDeviceUnavailableMessage), false},
      {"Headset", true, std::string(kDeviceUnavailableMessage), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\", " + (c.input ? "input" : "output"));
    const auto handle = find_device(c.name, c.input);
    if (!c.ok) {
      ASSERT_FALSE(handle);
      EXPECT_EQ(handle.error().text(), c.found);
      continue;
    }
    ASSERT_TRUE(handle) << handle.error().joined();
    EXPECT_EQ(handle->name, c.found);
    EXPECT_EQ(handle->input, c.input);
    // The handle has to carry the sound system together with the device, because a libsoundio
    // device is only usable while the SoundIo it came from exists. The last check of the loop
    // makes sure that the two belong together.
    ASSERT_TRUE(handle->device && handle->system);
    EXPECT_EQ(handle->device->aim, c.input ? SoundIoDeviceAimInput : SoundIoDeviceAimOutput);
    EXPECT_EQ(handle->device->soundio, handle->system.get());
  }
}

TEST_F(PulseDevicesTest, FoundDeviceOpensAStream) {
  auto handle = find_device(kSink, false);
  ASSERT_TRUE(handle) << handle.error().joined();
  // The stream uses the device, so the handle must stay alive until the stream is destroyed. It is
  // declared first and leaves scope last.
  SoundIoOutStream* stream = soundio_outstream_create(handle->device.get());
  ASSERT_NE(stream, nullptr);
  stream->format = SoundIoFormatFloat32NE;
  stream->sample_rate = 48000;
  // The callback can be empty because the stream is opened but never started.
  stream->write_callback = [](SoundIoOutStream*, int, int) {};
  const int opened = soundio_outstream_open(stream);
  // EXPECT and not ASSERT, so that the stream is destroyed even when opening fails.
  EXPECT_EQ(opened, SoundIoErrorNone) << soundio_strerror(opened);
  soundio_outstream_destroy(stream);
}

TEST_F(PulseDevicesTest, EveryCallSeesDevicesAddedAndRemovedSince) {
  // The server changes while the test runs, and no refresh is called, so each devices() and
  // find_device() call has to look at its present state.
  ASSERT_TRUE(server_.pactl({"load-module", "module-null-sink", "sink_name=quorvel_second_sink",
                             "sink_properties=device.description=QuorvelSecondSink"}));
  const auto grown = devices();
  ASSERT_TRUE(grown) << grown.error().joined();
  EXPECT_NE(entry(*grown, "QuorvelSecondSink", "output"), "");
  EXPECT_TRUE(find_device("QuorvelSecondSink", false));

  // Without any sink the server has no output device and no default output.
  ASSERT_TRUE(server_.pactl({"unload-module", "module-null-sink"}));
  // Unloading by module name removes every null sink, the fixture's own as well as the second one,
  // so the name that worked before must now fail.
  const auto named = find_device(kSink, false);
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().text(), kDeviceUnavailableMessage);
  // A missing default has its own message, different from the one for a named device that is gone.
  const auto fallback = find_device("", false);
  ASSERT_FALSE(fallback);
  EXPECT_EQ(fallback.error().text(), kNoDefaultDeviceMessage);
  // The inputs are still listed and found, though no stream can be opened on them.
  const auto shrunk = devices();
  ASSERT_TRUE(shrunk) << shrunk.error().joined();
  // Only the sine source is left, since both monitors went away with their sinks.
  EXPECT_EQ(
      json::write((*shrunk)["devices"]),
      R"([{"default_input":true,"default_output":false,"name":"Sine source at 440 Hz","direction":"input","sample_rates":[44100,48000,96000],"channels":1}])");
  const auto sine = find_device(kSine, true);
  ASSERT_TRUE(sine) << sine.error().joined();
  EXPECT_EQ(sine->name, kSine);
  // The handle still names the input but has no libsoundio device, so callers must test the
  // pointer before they open a stream.
  EXPECT_FALSE(sine->device);

  // A sink again, and both directions list and find as before.
  ASSERT_TRUE(server_.pactl({"load-module", "module-null-sink", "sink_name=quorvel_third_sink",
                             "sink_properties=device.description=QuorvelThirdSink"}));
  const auto regrown = devices();
  ASSERT_TRUE(regrown) << regrown.error().joined();
  // The new sink does not bring back the old name. The lookup must not return an entry remembered
  // from before.
  EXPECT_EQ(entry(*regrown, kSink, "output"), "");
  EXPECT_NE(entry(*regrown, "QuorvelThirdSink", "output"), "");
  EXPECT_TRUE(find_device(kSine, true));
}

// A server started without any sink: the sound library cannot list it, the server itself is asked.
TEST(ServerWithoutSink, ListsAndFindsItsInputs) {
  // Two sources, at 440 and 880 Hz, show that the whole list is read and that only one of them is
  // marked as default.
  testing::PulseServer server({.sink = false, .sine_sources = 2});
  ASSERT_TRUE(server.running());
  const auto list = devices();
  ASSERT_TRUE(list) << list.error().joined();
  EXPECT_EQ(
      json::write(*list),
      R"({"ok":true,"devices":[)"
      R"({"default_input":true,"default_output":false,"name":"Sine source at 440 Hz","direction":"input","sample_rates":[44100,48000,96000],"channels":1},)"
      R"({"default_input":false,"default_output":false,"name":"Sine source at 880 Hz","direction":"input","sample_rates":[44100,48000,96000],"channels":1}]})");

  // `found` is the device's name or the error text. No flag is needed to tell them apart, since
  // the two kinds of text never coincide here.
  const struct {
    std::string name;
    bool input;
    std::string found;
  } cases[] = {
      {"", true, kSine},
      {"Sine source at 880 Hz", true, "Sine source at 880 Hz"},
      {"", false, std::string(kNoDefaultDeviceMessage)},
      {kSink, false, std::string(kDeviceUnavailableMessage)},
      {kSine, false, std::string(kDeviceUnavailableMessage)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\", " + (c.input ? "input" : "output"));
    const auto handle = find_device(c.name, c.input);
    // One comparison serves both outcomes: an unexpected error shows its text in place of the
    // name.
    EXPECT_EQ(handle ? handle->name : handle.error().text(), c.found);
    if (handle) {
      // These inputs were found by asking the server directly, so there is neither a libsoundio
      // device nor a system to hand over.
      EXPECT_FALSE(handle->device || handle->system);
    }
  }
}

// With no sound server to reach, the list fails or holds real devices only: never the library's
// silent stand-ins.
TEST(UnreachableServer, NeverOffersMadeUpDevices) {
  // PulseAudio clients read this variable to find their server. The path does not exist, so the
  // connection must fail.
  testing::ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/quorvel-no-server");
  const auto list = devices();
  // Both outcomes are allowed, because the machine running the test may have devices that are
  // reached without PulseAudio. A failure must at least say why.
  if (!list) {
    EXPECT_FALSE(list.error().text().empty());
    return;
  }
  for (const auto& device : (*list)["devices"]) {
    const std::string name = device["name"];
    // libsoundio's dummy backend gives its devices names with this word in them, so finding it
    // would mean that the backend was used as a fallback.
    EXPECT_EQ(name.find("Dummy"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace quorvel_audio::device
