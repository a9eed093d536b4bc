// The one progress step of the tool's long audio jobs.

#include <utility>

#include "quorvel/cli/jobs.hpp"

namespace quorvel_cli::jobs {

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
