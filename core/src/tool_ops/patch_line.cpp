#include <algorithm>
#include <optional>
#include <utility>

#include "quorvel/core/record_json.hpp"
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
  // The parent is set after the merge: the scratch project below does not hold it.
  std::optional<json::Value> parent;
  if (const auto found = row.find("variant_of"); found != row.end()) {
    parent = *found;
    row.erase(found);
  }

  // The import's merge rules run on a scratch project holding only this line, so an edit here
  // ends exactly like a one-row script import would.
  Project scratch = Project::create("Edit");
  scratch.lines.push_back(line);
  auto imported = scratch.import({row}, script::ImportOptions{});
  if (!imported) return tl::unexpected(std::move(imported.error()));
  auto merged = scratch.edit(line.id);
  if (!merged) return tl::unexpected(std::move(merged.error()));
  Line out = std::move(**merged);
  if (parent) {
    json::Value object = json::to_value(out);
    const bool cleared = parent->is_string() && parent->get_ref<const std::string&>().empty();
    object["variant_of"] = cleared ? json::Value(nullptr) : std::move(*parent);
    auto reread = json::from_value<Line>(object);
    if (!reread) return tl::unexpected(std::move(reread.error()));
    out = std::move(*reread);
  }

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
  auto valid = project.check();
  if (valid && (*slot)->variant_of && (*slot)->variant_of != old.variant_of)
    valid = project.check_parents({*slot});
  if (!valid) {
    **slot = std::move(old);
    return valid;
  }
  return {};
}

}  // namespace quorvel_core
