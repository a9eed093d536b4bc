#include "pulse_defaults.hpp"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <memory>

namespace quorvel_audio::device {

namespace {

struct MainloopFree {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextFree {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
struct OperationFree {
  void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};

struct Answer {
  bool done = false;
  PulseDefaults defaults;
};

void on_server_info(pa_context*, const pa_server_info* info, void* userdata) {
  auto* answer = static_cast<Answer*>(userdata);
  answer->done = true;
  if (!info) return;
  answer->defaults.reachable = true;
  answer->defaults.has_default_output = info->default_sink_name && *info->default_sink_name;
  answer->defaults.has_default_input = info->default_source_name && *info->default_source_name;
}

}  // namespace

PulseDefaults pulse_defaults() {
  std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
  if (!loop) return {};
  std::unique_ptr<pa_context, ContextFree> context(
      pa_context_new(pa_mainloop_get_api(loop.get()), "Quorvel"));
  if (!context) return {};
  // The same flags as the sound library uses, so both reach the same server or neither does.
  if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) return {};

  while (true) {
    const pa_context_state_t state = pa_context_get_state(context.get());
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) return {};
    if (pa_mainloop_iterate(loop.get(), 1, nullptr) < 0) return {};
  }

  Answer answer;
  std::unique_ptr<pa_operation, OperationFree> operation(
      pa_context_get_server_info(context.get(), on_server_info, &answer));
  if (!operation) return {};
  while (!answer.done && pa_operation_get_state(operation.get()) == PA_OPERATION_RUNNING) {
    if (pa_mainloop_iterate(loop.get(), 1, nullptr) < 0) return {};
  }
  return answer.defaults;
}

}  // namespace quorvel_audio::device
