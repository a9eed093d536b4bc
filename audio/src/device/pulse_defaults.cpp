/*
 * Asks a PulseAudio server directly for its defaults and its devices, turning the library's
 * callback interface into blocking calls. Each query opens a connection of its own and passes an
 * answer struct on the stack to a callback; the main loop then runs until that callback marks the
 * answer done. For a device listing, the default names are fetched first, then the sources, then
 * the sinks, and the defaults are found by comparing the server's own names.
 */
#include "pulse_defaults.hpp"

#include "quorvel/audio/device.hpp"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel_audio::device {

namespace {

using quorvel_core::fail;

struct MainloopFree {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
// This also runs for a context that never became ready, when open() gives up partway.
struct ContextFree {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
struct OperationFree {
  void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};

// The rates the sound library's PulseAudio backend offers for every device: the server converts.
constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 5644800;

// One connection to the server, ready for queries; empty when the server cannot be reached.
struct Connection {
  // Members are destroyed in reverse order, so the context is disconnected and released before the
  // loop it runs on is freed. Keep the loop declared first.
  std::unique_ptr<pa_mainloop, MainloopFree> loop;
  std::unique_ptr<pa_context, ContextFree> context;

  static std::optional<Connection> open() {
    Connection connection;
    connection.loop.reset(pa_mainloop_new());
    if (!connection.loop) return std::nullopt;
    connection.context.reset(pa_context_new(pa_mainloop_get_api(connection.loop.get()), "Quorvel"));
    if (!connection.context) return std::nullopt;
    // The same flags as the sound library uses, so both reach the same server or neither does.
    if (pa_context_connect(connection.context.get(), nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
      return std::nullopt;
    // Connecting is asynchronous: each pass waits for events, lets the loop handle them, then
    // reads the state again. States that are good but not yet ready keep the loop going; a failed
    // or terminated context ends it.
    while (true) {
      const pa_context_state_t state = pa_context_get_state(connection.context.get());
      if (state == PA_CONTEXT_READY) return connection;
      if (!PA_CONTEXT_IS_GOOD(state)) return std::nullopt;
      if (pa_mainloop_iterate(connection.loop.get(), 1, nullptr) < 0) return std::nullopt;
    }
  }

  // Runs the loop until the operation is over; false when the loop or the operation failed.
  bool finish(pa_operation* raw, const bool& done) {
    // Takes ownership of the operation, so it is released on every return. A null one means the
    // query could not be started.
    std::unique_ptr<pa_operation, OperationFree> operation(raw);
    if (!operation) return false;
    // `done` is a reference to the flag in the caller's answer, which the callback sets during an
    // iteration; a copy would never change.
    while (!done && pa_operation_get_state(operation.get()) == PA_OPERATION_RUNNING) {
      if (pa_mainloop_iterate(loop.get(), 1, nullptr) < 0) return false;
    }
    // An operation can end without its callback having set the flag, for instance when it is
    // cancelled, and that counts as failure.
    return done;
  }

  std::string last_error() const { return pa_strerror(pa_context_errno(context.get())); }
};

struct ServerAnswer {
  bool done = false;
  PulseDefaults defaults;
  std::string default_sink;
  std::string default_source;
};

void on_server_info(pa_context*, const pa_server_info* info, void* userdata) {
  auto* answer = static_cast<ServerAnswer*>(userdata);
  // Set before the null check, so a failed query also ends the wait, with `reachable` left false.
  // That is why pulse_devices tests both.
  answer->done = true;
  if (!info) return;
  answer->defaults.reachable = true;
  // A null name and an empty one both count as having no default. The names are copied below
  // because `info` is valid only during the callback.
  answer->defaults.has_default_output = info->default_sink_name && *info->default_sink_name;
  answer->defaults.has_default_input = info->default_source_name && *info->default_source_name;
  if (answer->defaults.has_default_output) answer->default_sink = info->default_sink_name;
  if (answer->defaults.has_default_input) answer->default_source = info->default_source_name;
}

// One source or sink as the listing needs it.
struct Found {
  std::string id;  // the server's own name
  Result<std::string> name = fail("Could not read the audio device's name");
  ConfigRange range;
};

struct ListAnswer {
  bool done = false;
  std::vector<Found> found;
};

template <class Info>
void on_device(const Info* info, int eol, void* userdata) {
  auto* answer = static_cast<ListAnswer*>(userdata);
  // The library calls once per device with eol at 0, then a last time with a positive value at the
  // end of the list or a negative one on error. Either ends the wait.
  if (eol != 0 || !info) {
    answer->done = true;
    return;
  }
  Found found;
  if (info->name) found.id = info->name;
  // Without a description the name keeps its initial error, which makes device_list fail as a
  // whole.
  if (info->description) found.name = std::string(info->description);
  // The cap keeps the unsigned rate within the range of int before the cast.
  const int rate = static_cast<int>(std::min<uint32_t>(info->sample_spec.rate, 1u << 30));
  // The range is widened to take in the device's own rate: 48000 gives 8000 to 5644800, while 4000
  // would give 4000 to 5644800.
  found.range = {info->channel_map.channels, std::min(kLowestRate, rate),
                 std::max(kHighestRate, rate)};
  answer->found.push_back(std::move(found));
}

void on_source(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  on_device(info, eol, userdata);
}
void on_sink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  on_device(info, eol, userdata);
}

}  // namespace

// Any failure, from no server to a query without an answer, returns the initial values, so a
// caller sees only that `reachable` is false.
PulseDefaults pulse_defaults() {
  auto connection = Connection::open();
  if (!connection) return {};
  ServerAnswer answer;
  if (!connection->finish(
          pa_context_get_server_info(connection->context.get(), on_server_info, &answer),
          answer.done))
    return {};
  return answer.defaults;
}

Result<SystemDevices> pulse_devices() {
  auto connection = Connection::open();
  if (!connection) return fail("Could not connect to the sound server");
  pa_context* context = connection->context.get();
  ServerAnswer server;
  if (!connection->finish(pa_context_get_server_info(context, on_server_info, &server),
                          server.done) ||
      !server.defaults.reachable)
    return fail(connection->last_error());
  ListAnswer sources;
  if (!connection->finish(pa_context_get_source_info_list(context, on_source, &sources),
                          sources.done))
    return fail(connection->last_error());
  ListAnswer sinks;
  if (!connection->finish(pa_context_get_sink_info_list(context, on_sink, &sinks), sinks.done))
    return fail(connection->last_error());

  SystemDevices system;
  for (const bool input : {true, false}) {
    for (Found& found : (input ? sources : sinks).found) {
      const std::string& wanted = input ? server.default_source : server.default_sink;
      // The size before push_back is the index this device is about to get: after three sources,
      // the second sink becomes 4. Comparing ids rather than descriptions keeps devices with equal
      // descriptions apart.
      if (!wanted.empty() && found.id == wanted)
        (input ? system.default_input : system.default_output) = system.devices.size();
      // Each source or sink becomes a device with one direction. The other direction holds an
      // empty list rather than an error, and device_list and pick_device skip it.
      std::vector<ConfigRange> ranges{found.range};
      SystemDevice device{std::move(found.name), std::vector<ConfigRange>{},
                          std::vector<ConfigRange>{}};
      (input ? device.input_ranges : device.output_ranges) = std::move(ranges);
      system.devices.push_back(std::move(device));
    }
  }
  return system;
}

// True means the server answered a query, not merely that it accepted a connection.
bool sound_server_reachable() {
  return pulse_defaults().reachable;
}

}  // namespace quorvel_audio::device
