/*
 * Resolves the ids and query arguments to line ids. A line must satisfy both, and the result
 * follows project order without repeats, whatever order the ids were given in.
 */
#include "quorvel/cli/mcp/selection.hpp"

#include <set>

#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/core/search.hpp"

namespace quorvel_cli::mcp {

namespace core = quorvel_core;
using core::json::Value;

core::Result<std::vector<std::string>> select_lines(const core::Project& project,
                                                    const Value& arguments) {
  const core::search::Search search =
      core::search::Search::parse(args::text(arguments, "query").value_or(""));
  // Either the argument or the query itself can let archived lines in.
  const bool archived = args::is_true(arguments, "include_archived") || search.include_archived();
  std::set<std::string> wanted;
  if (const Value* ids = args::find(arguments, "ids"); ids && ids->is_array()) {
    for (const Value& id : *ids) {
      if (!id.is_string()) continue;
      const std::string& name = id.get_ref<const std::string&>();
      auto line = project.line(name);
      if (!line) return tl::unexpected(std::move(line.error()));
      // Naming an archived line is an error, whereas one that is merely matched is skipped
      // silently below.
      if ((*line)->archived && !archived)
        return core::fail("Restore " + name + " before working on it");
      wanted.insert(name);
    }
  }
  std::vector<std::string> selected;
  for (const core::Line& line : project.lines) {
    if (line.archived && !archived) continue;
    // An empty set means no restriction by id, so the query alone decides.
    if (!wanted.empty() && !wanted.contains(line.id)) continue;
    if (!search.matches(&project, line)) continue;
    selected.push_back(line.id);
  }
  return selected;
}

}  // namespace quorvel_cli::mcp
