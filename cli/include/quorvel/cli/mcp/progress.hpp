#pragma once

#include <cstdint>
#include <string>

#include "quorvel/cli/mcp/context.hpp"
#include "quorvel/core/error.hpp"

namespace quorvel_cli::mcp {

// The cancellation point of a long operation and the sender of its progress notices: fails with
// "Request cancelled" once the request is cancelled; otherwise sends about a hundred notices per
// request when the client gave a progress token, the last step always.
quorvel_core::Status report_progress(Context& context, uint64_t done, uint64_t total,
                                     const std::string& message);

}  // namespace quorvel_cli::mcp
