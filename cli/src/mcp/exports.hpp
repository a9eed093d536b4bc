#pragma once

#include <vector>

#include "quorvel/audio/export_settings.hpp"
#include "quorvel/cli/mcp/tools.hpp"

// The operations of the tools that write delivery files under the project's exports folder,
// and the export settings and line choice they share.
namespace quorvel_cli::mcp::exports {

using quorvel_core::Result;

Result<ToolOutcome> export_script(Call& call);
Result<ToolOutcome> plan_export(Call& call);
Result<ToolOutcome> export_audio(Call& call);
Result<ToolOutcome> export_sequence(Call& call);
Result<ToolOutcome> export_episode(Call& call);

// The preset named by `preset` (else the project's export defaults) with every argument that
// names a setting put in its place.
Result<quorvel_audio::export_::Settings> export_options(const quorvel_core::Project& project,
                                                        const quorvel_core::json::Value& arguments);

// The selected lines in script order; podcast host tracks only when `ids` names lines or the
// query asks for podcasts.
Result<std::vector<const quorvel_core::Line*>> export_lines(
    const quorvel_core::Project& project, const quorvel_core::json::Value& arguments);

// `overwrite` is on unless given as false.
bool overwrite(const quorvel_core::json::Value& arguments);

inline ToolOutcome plain(quorvel_core::json::Value result) {
  return ToolOutcome{std::move(result), std::nullopt};
}

}  // namespace quorvel_cli::mcp::exports
