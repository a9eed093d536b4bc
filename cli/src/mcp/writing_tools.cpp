#include "quorvel/cli/mcp/tools.hpp"

namespace quorvel_cli::mcp {

// Script, line, take, transcript, voice and episode changes. Until an operation is registered here,
// calling its tool fails with "Unknown operation".
void add_writing_tools(Operations& /*operations*/) {}

}  // namespace quorvel_cli::mcp
