// The `devices` subcommand through the built program, against a private sound server.

#include <string>

#include <gtest/gtest.h>

#include "json_match.hpp"
#include "pulse_server.hpp"
#include "quorvel/core/json.hpp"
#include "spawn.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_cli::testing {
namespace {

namespace json = quorvel_core::json;
using quorvel_audio::testing::PulseOptions;
using quorvel_audio::testing::PulseServer;

// One device entry as the list writes it, at the rates the server converts to.
std::string entry(const std::string& name, bool input, bool is_default, int channels) {
  json::Value value = json::Value::object();
  value["default_input"] = input && is_default;
  value["default_output"] = !input && is_default;
  value["name"] = name;
  value["direction"] = input ? "input" : "output";
  value["sample_rates"] = json::Value::array({44100, 48000, 96000});
  value["channels"] = channels;
  return json::write(value);
}

struct ServerCase {
  const char* name;
  PulseOptions options;
  std::string devices;  // the "devices" array, compact
};

TEST(DevicesCommand, ListsTheServersInputsAndOutputs) {
  const ServerCase cases[] = {
      {"a sink and two sources",
       {.sink = true, .sine_sources = 2},
       "[" + entry("Monitor of QuorvelTestSink", true, false, 2) + "," +
           entry("Sine source at 440 Hz", true, true, 1) + "," +
           entry("Sine source at 880 Hz", true, false, 1) + "," +
           entry("QuorvelTestSink", false, true, 2) + "]"},
      {"no device at all", {.sink = false, .sine_sources = 0}, "[]"},
      {"no sink",
       {.sink = false, .sine_sources = 2},
       "[" + entry("Sine source at 440 Hz", true, true, 1) + "," +
           entry("Sine source at 880 Hz", true, false, 1) + "]"},
  };
  for (const ServerCase& c : cases) {
    SCOPED_TRACE(c.name);
    PulseServer server(c.options);
    ASSERT_TRUE(server.running());
    const Ran ran = run_tool({"--project", "/nonexistent/quorvel-project", "--json", "devices"});
    ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out, R"({"ok":true,"devices":)" + c.devices + "}\n");
  }
}

// With no sound server to reach, the failure says what to start.
TEST(DevicesCommand, WithoutASoundServerSaysWhatToStart) {
  const quorvel_core::test_support::TempFolder folder;
  const quorvel_audio::testing::ScopedEnv server("PULSE_SERVER",
                                                 "unix:" + (folder.path() / "none").string());
  const quorvel_audio::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", folder.path().string());
  // No ALSA configuration either, so no other backend stands in for the server.
  const quorvel_audio::testing::ScopedEnv alsa("ALSA_CONFIG_PATH",
                                               (folder.path() / "none.conf").string());
  const Ran ran = run_tool({"--json", "devices"});
  EXPECT_EQ(ran.code, 5) << ran.out << ran.err;
  const std::string error = parsed(ran.out).value("error", std::string());
  EXPECT_TRUE(error.starts_with("Audio device error: ")) << error;
  EXPECT_TRUE(error.ends_with(
      ". Start PulseAudio or PipeWire's pulse server (pipewire-pulse), then try again."))
      << error;
}

}  // namespace
}  // namespace quorvel_cli::testing
