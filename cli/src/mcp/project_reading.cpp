/*
 * Builds the JSON answers of tools that report on the project and its lines. The handlers read
 * call.store.project, shape what they find into a Value and hand it to plain. An error from
 * argument parsing or from a lookup goes back to the caller unchanged.
 */
#include <utility>

#include "quorvel/audio/audit.hpp"
#include "quorvel/audio/voice.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/elevenlabs.hpp"
#include "quorvel/cli/mcp/selection.hpp"
#include "quorvel/core/record_json.hpp"
#include "quorvel/core/tool_ops.hpp"
#include "reading.hpp"

namespace quorvel_cli::mcp::reading {

namespace core = quorvel_core;
namespace json = core::json;
using json::Value;

Result<ToolOutcome> project_status(Call& call) {
  const core::Project& project = call.store.project;
  Value out = core::status(project);
  out["audio"] = json::to_value(project.audio);
  out["locale"] = project.locale;
  out["episodes"] = static_cast<uint64_t>(project.episodes.size());
  const auto profiles = project.extra.find(std::string(quorvel_audio::voice::profiles_key));
  out["voice_profiles"] = profiles == project.extra.end() ? Value(nullptr) : profiles->second;
  out["read_only"] = call.context.read_only;
  // On a read-only connection the key is absent rather than null.
  if (!call.context.read_only) out["elevenlabs_status"] = elevenlabs_status();
  return plain(std::move(out));
}

Result<ToolOutcome> validate_project(Call& call) {
  return plain(core::validate(call.store));
}

Result<ToolOutcome> exported_lines(Call& call) {
  Value lines = Value::array();
  // Lines that carry an episode id are left out, and archived lines are not filtered here.
  for (const core::Line& line : call.store.project.lines)
    if (!line.episode_id()) lines.push_back(line.summary());
  Value out = Value::object();
  out["lines"] = std::move(lines);
  return plain(std::move(out));
}

Result<ToolOutcome> list_lines(Call& call) {
  auto selected = select_lines(call.store.project, call.arguments);
  if (!selected) return tl::unexpected(std::move(selected.error()));
  auto limit = args::limit(call.arguments, args::kLinePage);
  if (!limit) return tl::unexpected(std::move(limit.error()));
  const uint64_t offset = args::offset(call.arguments);
  // Counts the whole selection, not the page, so a client can tell how much is left.
  const uint64_t total = selected->size();
  Value lines = Value::array();
  // Comparing i - offset with the limit avoids the sum offset + limit, which could wrap. With
  // offset 100, limit 50 and total 120 the page holds 20 lines; an offset at or past total gives
  // an empty page. The lookup is dereferenced unchecked because the ids were just taken from this
  // same project.
  for (uint64_t i = offset; i < total && i - offset < *limit; ++i)
    lines.push_back((*call.store.project.line((*selected)[i]))->summary());
  Value out = Value::object();
  out["total"] = total;
  out["lines"] = std::move(lines);
  // Saturates: an offset near the top of the range is past every page.
  const uint64_t next = offset > UINT64_MAX - *limit ? UINT64_MAX : offset + *limit;
  out["next_offset"] = args::next_offset(next, total);
  return plain(std::move(out));
}

Result<ToolOutcome> get_line(Call& call) {
  auto id = args::required_text(call.arguments, "id");
  if (!id) return tl::unexpected(std::move(id.error()));
  auto found = call.store.project.line(*id);
  if (!found) return tl::unexpected(std::move(found.error()));
  // Refers to the line inside the project rather than a copy, so it relies on the project staying
  // unchanged until the answer is built.
  const core::Line& line = **found;
  Value summary = line.summary();
  Value takes = Value::array();
  for (const core::Take& take : line.takes) takes.push_back(json::to_value(take));
  summary["takes"] = std::move(takes);
  const core::Take* active = line.active();
  // No reading is not a failure of the tool: the line is still returned, with "reading" set to
  // null.
  const auto reading = call.store.project.check_read(line.id);
  Value out = Value::object();
  out["line"] = std::move(summary);
  // Null when the line has no active take or that take has no transcript, which differs from a
  // transcript with empty text.
  out["heard"] = active && active->transcript ? Value(active->transcript->text()) : Value(nullptr);
  out["reading"] = reading ? quorvel_audio::audit::reading_json(*reading) : Value(nullptr);
  out["word_positions"] =
      "Tool arguments count from 1. Array indices and unexpected positions count from 0.";
  return plain(std::move(out));
}

}  // namespace quorvel_cli::mcp::reading
