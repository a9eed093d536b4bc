/*
 * Turns a tool call's context and arguments into the request that jobs take.
 */
#include "quorvel/cli/mcp/job_request.hpp"

#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/progress.hpp"

namespace quorvel_cli::mcp {

jobs::Request job_request(Context& context, const quorvel_core::json::Value& arguments) {
  jobs::Request request;
  // The callback holds a reference, so the context must outlive the request.
  request.report = [&context](uint64_t done, uint64_t total, const std::string& message) {
    return report_progress(context, done, total, message);
  };
  if (context.cancel) request.cancel = context.cancel;
  request.if_revision = args::text(arguments, "if_revision");
  return request;
}

}  // namespace quorvel_cli::mcp
