#pragma once

#include "quorvel/cli/jobs.hpp"
#include "quorvel/cli/mcp/context.hpp"
#include "quorvel/core/json.hpp"

namespace quorvel_cli::mcp {

// The request of a long job run for a tool call: steps go to `report_progress` on the context
// (which also fails once the call is cancelled), the cancel flag is the call's, `if_revision`
// comes from the arguments when it is text. The context must outlive the request.
jobs::Request job_request(Context& context, const quorvel_core::json::Value& arguments);

}  // namespace quorvel_cli::mcp
