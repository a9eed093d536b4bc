#pragma once

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"

namespace quorvel_cli::mcp {

// Checks tool arguments against a tool's input schema before the tool runs. Understands "type",
// "minimum", "maximum", "enum", "required", "properties", "minItems", "uniqueItems" and
// "items"; the first failure is returned, wrapped in "Invalid <name>" per object member.
quorvel_core::Status validate_arguments(const quorvel_core::json::Value& value,
                                        const quorvel_core::json::Value& schema);

}  // namespace quorvel_cli::mcp
