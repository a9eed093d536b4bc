/*
 * Audits one page of selected lines and answers with their records and the offset to continue
 * from. For each line audit_audio gets a record of the active take from record_of, and on request
 * one for each other take outside the trash. Cancellation is not an error here: it sets a shared
 * stop flag, the unfinished line is dropped, and the lines completed before it are returned. An
 * error other than an empty recording or a cancellation ends the whole call.
 */
#include <utility>

#include "quorvel/audio/audit.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/progress.hpp"
#include "quorvel/cli/mcp/selection.hpp"
#include "reading.hpp"

namespace quorvel_cli::mcp::reading {

namespace core = quorvel_core;
namespace audit = quorvel_audio::audit;
using core::json::Value;

namespace {

enum class Audited { done, cancelled };

// A take without a single frame is reported like one whose audio cannot be read, so that one
// empty recording does not end the audit of the whole page.
Value empty_take(const core::Store& store, const core::Line& line, const core::Take& take) {
  // The script comparison does not need audio, so it is still made and its result goes into both
  // the issues and the reading.
  const auto reading = store.project.check_take(line, take);
  const core::Take* active = line.active();
  Value record = Value::object();
  record["active"] = active && active->id == take.id;
  record["take_id"] = take.id;
  record["issues"] = audit::issues(line, take, reading, std::nullopt);
  record["reading"] = reading ? audit::reading_json(*reading) : Value(nullptr);
  // Levels and length are stated as null rather than left out, because there was nothing to
  // measure.
  for (const char* key :
       {"peak_dbfs", "rms_dbfs", "duration_ms", "integrated_lufs", "true_peak_dbtp"})
    record[key] = nullptr;
  record["error"] = audit::kEmptyRecording;
  return record;
}

// The record of one take (the active one when `take` is null); none once cancelled.
core::Result<std::optional<Value>> record_of(Call& call, const core::Line& line,
                                             const core::Take* take) {
  // The flag is shared with the rest of the call, so a cancellation can also stop a take while it
  // is being measured.
  const std::atomic<bool>& cancel = *call.context.cancel;
  auto record = take ? audit::audit_take(call.store, line, *take, cancel)
                     : audit::audit_take(call.store, line, cancel);
  if (record) return std::optional<Value>(std::move(*record));
  // An empty optional means cancelled and an error means failed; callers must test both levels
  // before they use the record.
  if (record.error().text() == audit::kCancelled) return std::optional<Value>();
  // For a line without an active take this stays null, and the error is then passed on instead of
  // building a record for a take that does not exist.
  const core::Take* audited = take ? take : line.active();
  if (record.error().text() == audit::kEmptyRecording && audited)
    return std::optional<Value>(empty_take(call.store, line, *audited));
  return tl::unexpected(std::move(record.error()));
}

// A missing or non-array "issues" counts as no issues.
bool has_issues(const Value& record) {
  const auto issues = record.find("issues");
  return issues != record.end() && issues->is_array() && !issues->empty();
}

}  // namespace

Result<ToolOutcome> audit_audio(Call& call) {
  auto selected = select_lines(call.store.project, call.arguments);
  if (!selected) return tl::unexpected(std::move(selected.error()));
  auto limit = args::limit(call.arguments, args::kAuditPage);
  if (!limit) return tl::unexpected(std::move(limit.error()));
  const uint64_t offset = args::offset(call.arguments);
  const bool all_takes = args::is_true(call.arguments, "all_takes");
  const bool only_issues = args::is_true(call.arguments, "only_issues");
  const uint64_t total = selected->size();
  // Clamping the offset first keeps total - first from wrapping below zero. With 120 lines and a
  // limit of 50, offset 100 gives first 100 and a page of 20, while offset 500 gives first 120 and
  // an empty page.
  const uint64_t first = std::min(offset, total);
  const uint64_t page = std::min<uint64_t>(*limit, total - first);

  Value lines = Value::array();
  uint64_t checked = 0;
  bool stopped = false;
  // Stops between lines and hands back what was checked so far.
  const auto step = [&](uint64_t done, const char* message) -> core::Status {
    // A cancelled call returns success with `stopped` set, so callers must look at the flag as
    // well as the status.
    if (cancelled(call.context)) {
      stopped = true;
      return {};
    }
    if (auto reported = report_progress(call.context, done, page, message); !reported) {
      // A report can fail because the call was cancelled while it was being sent; that counts as a
      // stop, and other failures are returned as errors.
      if (!cancelled(call.context)) return reported;
      stopped = true;
    }
    return {};
  };
  for (uint64_t i = 0; i < page && !stopped; ++i) {
    if (auto stepped = step(i, "Checking recordings"); !stepped)
      return tl::unexpected(std::move(stepped.error()));
    if (stopped) break;
    // The id came from select_lines over this same project, so the line is taken to exist and the
    // lookup is not checked.
    const core::Line& line = **call.store.project.line((*selected)[first + i]);
    auto active = record_of(call, line, nullptr);
    if (!active) return tl::unexpected(std::move(active.error()));
    if (!*active) {
      stopped = true;
      break;
    }
    Value record = Value::object();
    record["id"] = line.id;
    // The values are moved out of the audit record, which must not be read after this loop.
    for (auto& [key, value] : (*active)->items()) record[key] = std::move(value);
    bool issues = has_issues(record);
    if (all_takes) {
      Value alternates = Value::array();
      const core::Take* current = line.active();
      for (const core::Take& take : line.takes) {
        // The active take is already described by the record itself, so it is not repeated among
        // the alternates.
        if (take.trashed || (current && current->id == take.id)) continue;
        if (cancelled(call.context)) {
          stopped = true;
          break;
        }
        auto other = record_of(call, line, &take);
        if (!other) return tl::unexpected(std::move(other.error()));
        if (!*other) {
          stopped = true;
          break;
        }
        issues = issues || has_issues(**other);
        alternates.push_back(std::move(**other));
      }
      // A line whose alternates were cut short is left out and not counted, so the next page
      // audits it again from the start.
      if (stopped) break;
      record["alternates"] = std::move(alternates);
    }
    // Counted even when only_issues drops the line, because next_offset is worked out from this
    // number.
    ++checked;
    if (!only_issues || issues) lines.push_back(std::move(record));
  }
  if (!stopped) {
    // A cancellation noticed here still marks the result as cancelled, although the whole page has
    // been checked.
    if (auto stepped = step(page, "Finished checking recordings"); !stepped)
      return tl::unexpected(std::move(stepped.error()));
  }
  Value out = Value::object();
  // Must be read before `lines` is moved into the result below.
  out["count"] = static_cast<uint64_t>(lines.size());
  out["total"] = total;
  out["checked"] = checked;
  // Continues after the last line checked, not the last one listed. Starting at 100 of 120 with 7
  // lines checked gives 107, whether the page was cancelled or some lines had no issues.
  out["next_offset"] = args::next_offset(first + checked, total);
  out["lines"] = std::move(lines);
  out["cancelled"] = stopped;
  return plain(std::move(out));
}

}  // namespace quorvel_cli::mcp::reading
