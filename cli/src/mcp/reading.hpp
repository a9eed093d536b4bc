/*
 * Declares handlers that share one signature, taking the Call and giving an outcome or an error,
 * so that add_reading_tools can put them in a single table of operations.
 */
#pragma once

#include "quorvel/cli/mcp/tools.hpp"

// The operations of the tools that read the project and its recordings.
namespace quorvel_cli::mcp::reading {

using quorvel_core::Result;

// A handler declared here also needs its entry in add_reading_tools.
Result<ToolOutcome> project_status(Call& call);
Result<ToolOutcome> validate_project(Call& call);
Result<ToolOutcome> exported_lines(Call& call);
Result<ToolOutcome> list_lines(Call& call);
Result<ToolOutcome> get_line(Call& call);
Result<ToolOutcome> get_transcript(Call& call);
Result<ToolOutcome> find_audio(Call& call);
Result<ToolOutcome> get_episode(Call& call);
Result<ToolOutcome> audit_audio(Call& call);
Result<ToolOutcome> list_voices(Call& call);
Result<ToolOutcome> listen(Call& call);
Result<ToolOutcome> listen_episode(Call& call);
Result<ToolOutcome> listen_sequence(Call& call);

}  // namespace quorvel_cli::mcp::reading
