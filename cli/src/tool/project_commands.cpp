/*
 * Creates a project, imports a script into it, renames an id, and reads lines back out as JSON or
 * as a script file. The runner opens the store and hands it in, except for `init`, which makes its
 * own. A failed core call returns its error at once, before any result object is built.
 * `import_script` and `rename_id` may run again on a freshly opened store when the project file
 * changed on disk, so they keep no state between calls.
 */
#include <utility>

#include "quorvel/core/paths.hpp"
#include "quorvel/core/record_json.hpp"
#include "quorvel/core/script.hpp"
#include "quorvel/core/search.hpp"
#include "quorvel/core/tool_ops.hpp"
#include "subcommands.hpp"

namespace quorvel_cli::subcommands {

namespace core = quorvel_core;

Result<Value> init(const Init& args) {
  core::Project project = core::Project::create(args.name);
  project.locale = args.locale;
  auto store = Store::init(args.dir, std::move(project));
  // `project` has been moved from by now, so the result below is built from `args`.
  if (!store) return tl::unexpected(std::move(store.error()));
  Value out = Value::object();
  out["ok"] = true;
  out["project"] = args.dir.string();
  out["project_name"] = args.name;
  return out;
}

Result<Value> import_script(Store& store, const Import& args) {
  auto rows = core::script::read_script(args.file, args.column_map);
  if (!rows) return tl::unexpected(std::move(rows.error()));
  core::script::ImportOptions options;
  options.mode = args.mode;
  options.column_map = args.column_map;
  options.auto_id_pattern = args.auto_id_pattern;
  options.sanitize = args.sanitize;
  options.archive_missing = args.archive_missing;
  auto report = store.project.import(*rows, options);
  if (!report) return tl::unexpected(std::move(report.error()));
  // A dry run still applies the import to the project in memory, so its report comes from a real
  // import; only the commit is skipped.
  if (!args.dry_run) {
    if (auto saved = store.commit(); !saved) return tl::unexpected(std::move(saved.error()));
  }
  Value out = report->to_json();
  out["dry_run"] = args.dry_run;
  return out;
}

Result<Value> rename_id(Store& store, const RenameId& args) {
  if (auto renamed = core::rename(store, args.old, args.new_); !renamed)
    return tl::unexpected(std::move(renamed.error()));
  Value out = Value::object();
  out["ok"] = true;
  out["old"] = args.old;
  out["new"] = args.new_;
  return out;
}

// The given conditions must all hold, and an unset one is skipped: with chapter and status set, a
// line matching only the chapter fails. An archived line is refused first, whatever else it
// matches.
bool passes(const core::Project& project, const core::Line& line, const Filter& filter) {
  if (line.archived && !filter.include_archived) return false;
  const std::pair<const char*, const std::optional<std::string>*> keyed[] = {
      {"chapter", &filter.chapter}, {"scene", &filter.scene},   {"character", &filter.character},
      {"tag", &filter.tag},         {"status", &filter.status},
  };
  for (const auto& [key, value] : keyed)
    if (*value && !line.matches(key, **value)) return false;
  return !filter.search || core::search::Search::parse(*filter.search).matches(&project, line);
}

Result<Value> list(const Store& store, const List& args) {
  Value lines = Value::array();
  for (const core::Line& line : store.project.lines)
    if (passes(store.project, line, args.filter)) lines.push_back(line.summary());
  Value out = Value::object();
  out["ok"] = true;
  // The count has to be read before the array is moved into the result.
  out["count"] = static_cast<uint64_t>(lines.size());
  out["lines"] = std::move(lines);
  return out;
}

Result<Value> line(const Store& store, const LineCommand& args) {
  auto found = store.project.line(args.id);
  if (!found) return tl::unexpected(std::move(found.error()));
  Value summary = (*found)->summary();
  Value takes = Value::array();
  for (const core::Take& take : (*found)->takes)
    if (!take.trashed || args.include_trashed) takes.push_back(core::json::to_value(take));
  summary["takes"] = std::move(takes);
  Value out = Value::object();
  out["ok"] = true;
  out["line"] = std::move(summary);
  return out;
}

Result<Value> export_script(const Store& store, const ExportScript& args) {
  // Without an output path, a format of "csv" gives `script.csv` in the project root.
  const std::filesystem::path path = args.out ? *args.out : store.root / ("script." + args.format);
  if (auto allowed = store.check_output(path); !allowed)
    return tl::unexpected(std::move(allowed.error()));
  // The whole text is made before the file is touched, so a format that fails here leaves an
  // existing export as it was.
  auto text = store.project.script(args.format);
  if (!text) return tl::unexpected(std::move(text.error()));
  if (auto written = core::atomic(path, *text); !written)
    return tl::unexpected(std::move(written.error()));
  Value out = Value::object();
  out["ok"] = true;
  out["path"] = path.string();
  return out;
}

}  // namespace quorvel_cli::subcommands
