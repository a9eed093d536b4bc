/*
 * Enters the reading handlers in the table of operations, each under a tool name equal to its
 * function's name.
 */
#include "reading.hpp"

namespace quorvel_cli::mcp {

void add_reading_tools(Operations& operations) {
  using namespace reading;
  // The resources pass project_status, exported_lines, audit_audio and get_line to call_tool by
  // name, so those keys must stay in step with them.
  operations["project_status"] = project_status;
  operations["validate_project"] = validate_project;
  operations["exported_lines"] = exported_lines;
  operations["list_lines"] = list_lines;
  operations["get_line"] = get_line;
  operations["get_transcript"] = get_transcript;
  operations["find_audio"] = find_audio;
  operations["get_episode"] = get_episode;
  operations["audit_audio"] = audit_audio;
  operations["list_voices"] = list_voices;
  operations["listen"] = listen;
  operations["listen_episode"] = listen_episode;
  operations["listen_sequence"] = listen_sequence;
}

}  // namespace quorvel_cli::mcp
