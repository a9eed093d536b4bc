#pragma once

#include <string>
#include <utility>
#include <vector>

#include "quorvel/core/json.hpp"

// The tools an agent sees in "tools/list", with their input schemas and hints.
namespace quorvel_cli::mcp {

// One argument of a tool: its name and property schema.
using Property = std::pair<std::string, quorvel_core::json::Value>;

// Appends one tool object to `catalogue`. A read-only connection leaves out every tool that
// writes (`read_only_tool` false) or reaches an outside service (`open_world`); a tool that
// writes is given "if_revision" as its last property.
void add_tool(quorvel_core::json::Value& catalogue, bool read_only, const std::string& name,
              const std::string& description, std::vector<Property> properties,
              const std::vector<std::string>& required, bool read_only_tool, bool open_world);

// The 33 tools in their fixed order; 12 of them on a read-only connection.
quorvel_core::json::Value build_catalog(bool read_only);

}  // namespace quorvel_cli::mcp
