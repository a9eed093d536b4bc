#include "quorvel/cli/mcp/tools.hpp"

namespace quorvel_cli::mcp {

// Deliveries: scripts, per-line audio, sequences and episode mixes. Until an operation is
// registered here, calling its tool fails with "Unknown operation".
void add_export_tools(Operations& /*operations*/) {}

}  // namespace quorvel_cli::mcp
