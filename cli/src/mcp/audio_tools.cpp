#include "quorvel/cli/mcp/tools.hpp"

namespace quorvel_cli::mcp {

// Audio editing, transcription, audio import and speech generation. Until an operation is
// registered here, calling its tool fails with "Unknown operation".
void add_audio_tools(Operations& /*operations*/) {}

}  // namespace quorvel_cli::mcp
