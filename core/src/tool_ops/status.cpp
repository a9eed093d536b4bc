/*
 * Summarises a project's recording progress as JSON. Archived lines are filtered out first, and
 * the totals and the chapter, scene and character tables all work on that same list of pointers,
 * which stay valid because the project is not changed meanwhile.
 */
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/core/tool_ops.hpp"

namespace quorvel_core {

namespace {

struct Counts {
  uint64_t lines = 0;
  uint64_t recorded_or_approved = 0;
  uint64_t unrecorded = 0;
};

// One row per raw value of the field, missing values first as null, then by bytes. The character
// rows keep a missing character missing rather than counting it as the default speaker.
json::Value groups(const std::vector<const Line*>& lines, const char* field,
                   std::optional<std::string> Line::*member) {
  // The map's ordering gives the row order: an empty optional sorts before any string.
  std::map<std::optional<std::string>, Counts> by_value;
  for (const Line* line : lines) {
    Counts& counts = by_value[line->*member];
    ++counts.lines;
    // A line with another status, such as needs_rerecord, adds to lines alone, so the other two
    // columns need not sum to it.
    if (line->status == "recorded" || line->status == "approved") ++counts.recorded_or_approved;
    if (line->status == "unrecorded") ++counts.unrecorded;
  }
  json::Value rows = json::Value::array();
  for (const auto& [value, counts] : by_value) {
    json::Value row = json::Value::object();
    row[field] = value ? json::Value(*value) : json::Value(nullptr);
    row["lines"] = counts.lines;
    row["recorded_or_approved"] = counts.recorded_or_approved;
    row["unrecorded"] = counts.unrecorded;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

json::Value status(const Project& project) {
  std::vector<const Line*> lines;
  for (const Line& line : project.lines)
    if (!line.archived) lines.push_back(&line);

  uint64_t with_take = 0;
  // Completion depends on an active take, whatever the line's status says.
  for (const Line* line : lines) with_take += line->active() ? 1 : 0;
  const auto counted = [&](const char* value) {
    uint64_t n = 0;
    for (const Line* line : lines) n += line->matches("status", value) ? 1 : 0;
    return n;
  };

  // Scaling by 1000 before rounding and dividing by 10 after keeps one decimal: 1 of 3 lines gives
  // 333.3, then 333, then 33.3. The minimum divisor of 1 makes a project without lines report 0.
  const double share = static_cast<double>(with_take) * 1000.0 /
                       static_cast<double>(std::max<size_t>(lines.size(), 1));
  json::Value totals = json::Value::object();
  totals["lines"] = static_cast<uint64_t>(lines.size());
  totals["recorded"] = counted("recorded");
  totals["approved"] = counted("approved");
  totals["unrecorded"] = counted("unrecorded");
  totals["needs_rerecord"] = counted("needs_rerecord");
  totals["script_changed"] = counted("stale_script");
  totals["completion_pct"] = std::round(share) / 10.0;  // std::round rounds half away from zero

  json::Value out = json::Value::object();
  out["ok"] = true;
  out["project_name"] = project.name;
  out["totals"] = std::move(totals);
  out["by_chapter"] = groups(lines, "chapter", &Line::chapter);
  out["by_scene"] = groups(lines, "scene", &Line::scene);
  out["by_character"] = groups(lines, "character", &Line::character);
  return out;
}

}  // namespace quorvel_core
