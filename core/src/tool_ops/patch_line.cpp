#include <algorithm>
#include <utility>

#include "quorvel/core/script.hpp"
#include "quorvel/core/tool_ops.hpp"

namespace quorvel_core {

namespace {

// Export names compare with ASCII letters folded only, as the delivery file names are matched.
bool same_export_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return std::equal(a.begin(), a.end(), b.begin(),
                    [&](char x, char y) { return fold(x) == fold(y); });
}

const std::string& export_name(const Line& line) {
  return line.file_stem ? *line.file_stem : line.id;
}

// The patched line: script fields merged by the import rules, then the keys an import does not
// carry. Works on copies only.
Result<Line> patched(const Line& line, const json::Value& changes) {
  json::Value row = changes;
  row["id"] = line.id;
  if (!row.contains("text")) row["text"] = line.text;

  // The import's merge rules run on a scratch project holding only this line, so an edit here
  // ends exactly like a one-row script import would.
  Project scratch = Project::create("Edit");
  scratch.lines.push_back(line);
  auto imported = scratch.import({row}, script::ImportOptions{});
  if (!imported) return tl::unexpected(std::move(imported.error()));
  auto merged = scratch.edit(line.id);
  if (!merged) return tl::unexpected(std::move(merged.error()));
  Line out = std::move(**merged);

  if (const auto notes = changes.find("notes"); notes != changes.end() && notes->is_string())
    out.extra["line_notes"] = *notes;
  if (const auto archived = changes.find("archived");
      archived != changes.end() && archived->is_boolean())
    out.archived = archived->get<bool>();
  if (const auto status = changes.find("status"); status != changes.end() && status->is_string()) {
    const auto& value = status->get_ref<const std::string&>();
    if (value == "unrecorded" && out.active()) return fail("Trash or move the active takes first");
    out.status = value;
  } else if (out.changed() && out.status == "approved") {
    out.status = "needs_rerecord";
  }
  return out;
}

}  // namespace

Status patch_line(Project& project, std::string_view id, const json::Value& changes) {
  if (!changes.is_object()) return fail("Expected line changes");
  auto found = project.line(id);
  if (!found) return tl::unexpected(std::move(found.error()));
  const Line& current = **found;
  if (current.episode_id())
    return fail("Change podcast titles and host names through episode settings");

  auto line = patched(current, changes);
  if (!line) return tl::unexpected(std::move(line.error()));

  if (!line->archived) {
    const std::string& name = export_name(*line);
    for (const Line& other : project.lines) {
      if (other.id == line->id || other.archived) continue;
      if (same_export_name(name, export_name(other))) return fail("Duplicate export name");
    }
  }

  auto slot = project.edit(id);
  if (!slot) return tl::unexpected(std::move(slot.error()));
  Line old = std::exchange(**slot, std::move(*line));
  if (auto valid = project.check(); !valid) {
    **slot = std::move(old);
    return valid;
  }
  return {};
}

}  // namespace quorvel_core
