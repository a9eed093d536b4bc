#include "exports.hpp"

namespace quorvel_cli::mcp {

// Deliveries: scripts, per-line audio, sequences and episode mixes.
void add_export_tools(Operations& operations) {
  using namespace exports;
  operations["export_script"] = export_script;
  operations["plan_export"] = plan_export;
  operations["export_audio"] = export_audio;
  operations["export_sequence"] = export_sequence;
  operations["export_episode"] = export_episode;
}

}  // namespace quorvel_cli::mcp
