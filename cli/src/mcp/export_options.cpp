// The export settings of an agent's request and the lines an export covers.

#include <utility>

#include "exports.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/selection.hpp"
#include "quorvel/core/search.hpp"

namespace quorvel_cli::mcp::exports {

namespace core = quorvel_core;
namespace export_ = quorvel_audio::export_;
using core::json::Value;

// Takes a base (preset or project defaults), overlays the request on it as JSON and parses the
// result back into settings.
Result<export_::Settings> export_options(const core::Project& project, const Value& arguments) {
  if (!arguments.is_object()) return core::fail("Expected export options");
  auto base = [&]() -> Result<export_::Settings> {
    if (const auto preset = args::text(arguments, "preset"))
      return export_::Settings::preset(*preset);
    return export_::export_defaults(project);
  }();
  // An error from either branch of the lambda, such as a preset that can't be resolved, ends here
  // before the base is read.
  if (!base) return tl::unexpected(std::move(base.error()));
  const auto given = [&](const char* name) { return args::find(arguments, name) != nullptr; };
  // Both conflict checks look only at the request. A base that already holds the other kind is no
  // conflict and is settled after the overlay.
  if (given("normalize_lufs") && given("normalize_peak"))
    return core::fail("Choose LUFS or peak normalization");
  if (given("bitrate_kbps") && given("vbr"))
    return core::fail("Choose constant or variable MP3 bitrate");

  Value settings = base->to_value();
  // The loop walks the settings' own keys, so arguments that are no setting, such as `ids` or
  // `query`, never get in.
  for (auto& [key, value] : settings.items()) {
    if (const Value* replacement = args::find(arguments, key)) value = *replacement;
  }
  // One kind of normalisation and one kind of MP3 rate at a time: the one asked for wins over
  // the base settings' other kind.
  if (given("normalize_lufs")) settings["normalize_peak"] = nullptr;
  // With normalize_lufs -16 in the base and normalize_peak -1 in the request, the overlay leaves
  // both set; this line leaves only the peak.
  if (given("normalize_peak")) settings["normalize_lufs"] = nullptr;
  if (given("bitrate_kbps")) settings["vbr"] = nullptr;
  // Replaced values come straight from the request, so from_value is where they become typed
  // settings, and its error goes to the caller.
  return export_::Settings::from_value(settings);
}

Result<std::vector<const core::Line*>> export_lines(const core::Project& project,
                                                    const Value& arguments) {
  auto selected = select_lines(project, arguments);
  if (!selected) return tl::unexpected(std::move(selected.error()));
  const Value* ids = args::find(arguments, "ids");
  // An empty `ids` array does not count as naming lines, so the query then decides about podcast
  // tracks.
  const bool named = ids && ids->is_array() && !ids->empty();
  const bool podcasts =
      named ||
      core::search::Search::parse(args::text(arguments, "query").value_or("")).include_podcasts();
  std::vector<const core::Line*> out;
  for (const std::string& id : *selected) {
    auto line = project.line(id);
    if (!line) return tl::unexpected(std::move(line.error()));
    // Host tracks are dropped silently, so the list can be shorter than the selection, or empty
    // without an error.
    if (!podcasts && (*line)->episode_id()) continue;
    out.push_back(*line);
  }
  return out;
}

bool overwrite(const Value& arguments) {
  return args::boolean(arguments, "overwrite").value_or(true);
}

}  // namespace quorvel_cli::mcp::exports
