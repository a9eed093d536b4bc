// Adding, changing, moving and renaming lines.

#include <set>
#include <string>
#include <utility>

#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/core/script.hpp"
#include "quorvel/core/tool_ops.hpp"
#include "writing.hpp"

namespace quorvel_cli::mcp::writing {

namespace core = quorvel_core;
using core::json::Value;

// Imports all rows first and adds notes afterwards, because project.edit needs the line to exist.
// Nothing is committed until both steps succeed, so an error in either returns before the save.
Result<ToolOutcome> add_lines(Call& call) {
  const Value* lines = args::find(call.arguments, "lines");
  if (!lines || !lines->is_array()) return core::fail("Provide lines");
  core::Project& project = call.store.project;
  core::script::ImportOptions options;
  // Appending never overwrites: a line whose id is taken is refused by the import.
  options.mode = "append";
  auto report = project.import(std::vector<Value>(lines->begin(), lines->end()), options);
  if (!report) return tl::unexpected(std::move(report.error()));
  for (const Value& row : *lines) {
    const std::optional<std::string> notes = args::text(row, "notes");
    // Rows without `notes` are done after the import; only the others are opened for editing.
    if (!notes) continue;
    auto id = args::required_text(row, "id");
    if (!id) return tl::unexpected(std::move(id.error()));
    auto line = project.edit(*id);
    if (!line) return tl::unexpected(std::move(line.error()));
    (*line)->extra["line_notes"] = *notes;
  }
  if (auto saved = call.store.commit(); !saved) return tl::unexpected(std::move(saved.error()));
  return plain(report->to_json());
}

// Patches one line, commits, then answers with the line's summary.
Result<ToolOutcome> update_line(Call& call) {
  auto id = args::required_text(call.arguments, "id");
  if (!id) return tl::unexpected(std::move(id.error()));
  const Value* changes = args::find(call.arguments, "changes");
  if (!changes) return core::fail("Provide changes");
  if (auto patched = core::patch_line(call.store.project, *id, *changes); !patched)
    return tl::unexpected(std::move(patched.error()));
  if (auto saved = call.store.commit(); !saved) return tl::unexpected(std::move(saved.error()));
  // The line is fetched again after the patch and commit, so the summary shows its saved state
  // rather than the request's values.
  auto line = call.store.project.line(*id);
  if (!line) return tl::unexpected(std::move(line.error()));
  Value out = Value::object();
  out["line"] = (*line)->summary();
  return plain(std::move(out));
}

// Applies a batch of patches with a single commit at the end.
Result<ToolOutcome> update_lines(Call& call) {
  const Value* updates = args::find(call.arguments, "updates");
  if (!updates || !updates->is_array()) return core::fail("Provide line updates");
  std::set<std::string> seen;
  for (const Value& update : *updates) {
    auto id = args::required_text(update, "id");
    if (!id) return tl::unexpected(std::move(id.error()));
    // Each id may appear once, so the outcome never depends on the order of two patches to one
    // line. For updates to a, b, a, the third is refused and the patches to a and b are not
    // committed.
    if (!seen.insert(*id).second) return core::fail("Duplicate update for " + *id);
    const Value* changes = args::find(update, "changes");
    if (!changes) return core::fail("Provide changes for " + *id);
    // The changes so far live only in memory, so a later refusal saves none of them.
    if (auto patched = core::patch_line(call.store.project, *id, *changes); !patched)
      return tl::unexpected(std::move(patched.error()));
  }
  if (auto saved = call.store.commit(); !saved) return tl::unexpected(std::move(saved.error()));
  Value out = Value::object();
  // `seen` holds one entry per applied update, since duplicates were refused, so its size is the
  // update count. An empty `updates` array still commits and reports 0.
  out["updated"] = static_cast<uint64_t>(seen.size());
  return plain(std::move(out));
}

// Places one line next to another and echoes the request's placement in the answer.
Result<ToolOutcome> move_line(Call& call) {
  auto id = args::required_text(call.arguments, "id");
  if (!id) return tl::unexpected(std::move(id.error()));
  auto target = args::required_text(call.arguments, "target");
  if (!target) return tl::unexpected(std::move(target.error()));
  const Value* placement = args::find(call.arguments, "placement");
  // Only the exact text "after" gives true; a missing or different placement passes false to
  // place_line.
  const bool after = args::text(call.arguments, "placement") == "after";
  if (auto placed = call.store.project.place_line(*id, *target, after); !placed)
    return tl::unexpected(std::move(placed.error()));
  if (auto saved = call.store.commit(); !saved) return tl::unexpected(std::move(saved.error()));
  Value out = Value::object();
  out["id"] = *id;
  // The raw argument is returned, or null when none was given, so the answer does not show which
  // default applied.
  out["placement"] = placement ? *placement : Value(nullptr);
  out["target"] = *target;
  return plain(std::move(out));
}

// Renames through core::rename, which gets the whole store rather than just the project; unlike
// the other operations here, no commit call follows.
Result<ToolOutcome> rename_line(Call& call) {
  auto new_id = args::required_text(call.arguments, "new_id");
  if (!new_id) return tl::unexpected(std::move(new_id.error()));
  auto id = args::required_text(call.arguments, "id");
  if (!id) return tl::unexpected(std::move(id.error()));
  // The lookup comes before the rename so that a host line can be recognised by its episode id and
  // refused while nothing has changed.
  auto line = call.store.project.line(*id);
  if (!line) return tl::unexpected(std::move(line.error()));
  if ((*line)->episode_id()) return core::fail("Host IDs belong to an episode");
  if (auto renamed = core::rename(call.store, *id, *new_id); !renamed)
    return tl::unexpected(std::move(renamed.error()));
  Value out = Value::object();
  out["id"] = *new_id;
  out["previous_id"] = *id;
  return plain(std::move(out));
}

}  // namespace quorvel_cli::mcp::writing
