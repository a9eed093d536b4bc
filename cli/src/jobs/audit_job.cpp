// The audio audit of a page of lines, for the agent server.

#include <string>
#include <utility>

#include "quorvel/audio/audit.hpp"
#include "quorvel/cli/jobs.hpp"

namespace quorvel_cli::jobs {

namespace audit = quorvel_audio::audit;

namespace {

// A record whose "issues" is missing or is not an array counts as having none, so with only_issues
// set its line is left out unless an alternate has issues.
bool has_issues(const json::Value& record) {
  const auto issues = record.find("issues");
  return issues != record.end() && issues->is_array() && !issues->empty();
}

}  // namespace

// Fails on the first real error and drops the lines gathered so far, while a cancelled take gives
// back a normal page marked as cancelled.
Result<AuditPage> audit_lines(const Request& request, const Store& store,
                              const std::vector<const quorvel_core::Line*>& page,
                              const AuditOptions& options) {
  const std::atomic<bool>& cancel = *request.cancel;
  AuditPage result;
  // A take stopped by the cancel flag ends the page with what was checked before it.
  auto stopped = [&](const quorvel_core::Error& error) {
    // Cancellation arrives as an ordinary error and is told apart by its text alone, so kCancelled
    // must reach this point without added context.
    return error.text() == audit::kCancelled;
  };

  for (size_t done = 0; done < page.size(); ++done) {
    // Reports the lines finished so far: a page of 3 gives 0, 1 and 2 here, then 3 after the loop.
    if (auto going = step(request, store, kAuditProgress, done, page.size(), false); !going)
      return quorvel_core::fail(std::move(going.error()));
    const quorvel_core::Line& line = *page[done];
    auto record = audit::audit_take(store, line, cancel);
    if (!record) {
      if (!stopped(record.error())) return quorvel_core::fail(std::move(record.error()));
      result.cancelled = true;
      return result;
    }
    bool issues = has_issues(*record);

    if (options.all_takes) {
      json::Value alternates = json::Value::array();
      const quorvel_core::Take* active = line.active();
      for (const quorvel_core::Take& take : line.takes) {
        // The active take is already in the record. It is recognised by address, which relies on
        // active() pointing into line.takes.
        if (take.trashed || &take == active) continue;
        if (cancel.load()) {
          // The line in hand is dropped whole and not counted, even though its active take was
          // measured.
          result.cancelled = true;
          return result;
        }
        auto alternate = audit::audit_take(store, line, take, cancel);
        if (!alternate) {
          if (!stopped(alternate.error())) return quorvel_core::fail(std::move(alternate.error()));
          result.cancelled = true;
          return result;
        }
        issues = issues || has_issues(*alternate);
        alternates.push_back(std::move(*alternate));
      }
      (*record)["alternates"] = std::move(alternates);
    }

    // Lines filtered out by only_issues are counted too, so this tells how far the page got, not
    // how many records it returns.
    ++result.checked;
    if (!options.only_issues || issues) result.lines.push_back(std::move(*record));
  }
  if (auto finished = step(request, store, kAuditFinished, page.size(), page.size(), false);
      !finished)
    return quorvel_core::fail(std::move(finished.error()));
  return result;
}

}  // namespace quorvel_cli::jobs
