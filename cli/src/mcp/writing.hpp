#pragma once

#include "quorvel/cli/mcp/tools.hpp"

// The operations of the tools that change the script, takes, transcripts, voices and episodes.
// Each saves at most once, at the end; a failure before the save leaves project.json as it was.
namespace quorvel_cli::mcp::writing {

using quorvel_core::Result;

Result<ToolOutcome> add_lines(Call& call);
Result<ToolOutcome> update_line(Call& call);
Result<ToolOutcome> update_lines(Call& call);
Result<ToolOutcome> move_line(Call& call);
Result<ToolOutcome> rename_line(Call& call);
Result<ToolOutcome> import_script(Call& call);
Result<ToolOutcome> set_voice(Call& call);
Result<ToolOutcome> manage_take(Call& call);
Result<ToolOutcome> correct_word(Call& call);
Result<ToolOutcome> set_transcript(Call& call);
Result<ToolOutcome> save_episode(Call& call);
Result<ToolOutcome> import_episode(Call& call);

inline ToolOutcome plain(quorvel_core::json::Value result) {
  return ToolOutcome{std::move(result), std::nullopt};
}

}  // namespace quorvel_cli::mcp::writing
