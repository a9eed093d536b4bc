#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "quorvel/cli/mcp/context.hpp"
#include "quorvel/core/json.hpp"

// JSON-RPC envelope checks, protocol versions and the methods the server answers.
namespace quorvel_cli::mcp {

inline constexpr std::array<const char*, 5> supported_versions = {
    "2026-07-28", "2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
inline constexpr const char* default_version = "2025-11-25";
inline constexpr const char* latest_version = "2026-07-28";

namespace code {
inline constexpr int64_t parse_error = -32700;
inline constexpr int64_t invalid_request = -32600;
inline constexpr int64_t method_not_found = -32601;
inline constexpr int64_t invalid_params = -32602;
inline constexpr int64_t resource_not_found = -32002;
inline constexpr int64_t unsupported_version = -32022;
}  // namespace code

quorvel_core::json::Value error_response(const quorvel_core::json::Value& id, int64_t code,
                                         const std::string& message);

// The first catalogue entry whose "name" equals `params.name`, or null.
const quorvel_core::json::Value* find_tool(const quorvel_core::json::Value& catalogue,
                                           const quorvel_core::json::Value& params);

// Turns one parsed message into a reply, or into nothing for a notification. Sets the context's
// progress token for the request.
std::optional<quorvel_core::json::Value> handle_request(Context& context,
                                                        const quorvel_core::json::Value& message);

// Equality of JSON values that keeps integers and fractions apart, as ids and enum entries are
// compared: 1 and 1.0 differ, and so do "1" and 1.
bool same_json(const quorvel_core::json::Value& a, const quorvel_core::json::Value& b);

}  // namespace quorvel_cli::mcp
