#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "quorvel/cli/mcp/context.hpp"
#include "quorvel/core/json.hpp"

namespace quorvel_cli::mcp {

struct RpcError {
  int64_t code = 0;
  std::string message;
};

// Answers the resource and prompt methods; nothing when `method` is none of them.
std::optional<tl::expected<quorvel_core::json::Value, RpcError>> resource_or_prompt(
    Context& context, const std::string& method, const quorvel_core::json::Value& params);

}  // namespace quorvel_cli::mcp
