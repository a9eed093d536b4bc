#include "reading.hpp"

namespace quorvel_cli::mcp {

void add_reading_tools(Operations& operations) {
  using namespace reading;
  operations["project_status"] = project_status;
  operations["validate_project"] = validate_project;
  operations["exported_lines"] = exported_lines;
  operations["list_lines"] = list_lines;
  operations["get_line"] = get_line;
}

}  // namespace quorvel_cli::mcp
