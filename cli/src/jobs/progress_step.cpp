// The one progress step of the tool's long audio jobs, and the request of an agent tool call.

#include <utility>

#include "quorvel/cli/jobs.hpp"
#include "quorvel/cli/mcp/progress.hpp"

namespace quorvel_cli::jobs {

Request for_call(mcp::Context& context, const json::Value& arguments) {
  Request request;
  request.report = [&context](uint64_t done, uint64_t total, const std::string& message) {
    return mcp::report_progress(context, done, total, message);
  };
  if (context.cancel) request.cancel = context.cancel;
  if (arguments.is_object()) {
    const auto guard = arguments.find("if_revision");
    if (guard != arguments.end() && guard->is_string())
      request.if_revision = guard->get<std::string>();
  }
  return request;
}

Status step(const Request& request, const Store& store, const std::string& text, uint64_t done,
            uint64_t total, bool guard) {
  if (request.report) {
    if (auto reported = request.report(done, total, text); !reported) return reported;
  }
  // Checked once, at the end: an export that finishes over a project changed meanwhile would
  // deliver files that no longer match it.
  if (guard && done >= total && request.if_revision && store.changed())
    return quorvel_core::fail(kProjectChangedMessage);
  return {};
}

quorvel_audio::export_::ProgressCallback export_progress(const Request& request, const Store& store,
                                                         std::string text, bool guard) {
  return [request, &store, text = std::move(text), guard](uint64_t done, uint64_t total) {
    return step(request, store, text, done, total, guard);
  };
}

}  // namespace quorvel_cli::jobs
