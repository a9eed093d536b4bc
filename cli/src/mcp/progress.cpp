/*
 * Tells the client how far a long request has come, and doubles as a cancellation point, since a
 * cancelled request makes it return an error.
 */
#include "quorvel/cli/mcp/progress.hpp"

namespace quorvel_cli::mcp {

namespace json = quorvel_core::json;

quorvel_core::Status report_progress(Context& context, uint64_t done, uint64_t total,
                                     const std::string& message) {
  // Comes before the return below, so cancellation is seen even when no notice is wanted.
  if (cancelled(context)) return quorvel_core::fail("Request cancelled");
  if (total == 0 || !context.progress_token || !context.output) return {};
  if (done != total) {
    // About a hundred notices whatever the number of steps.
    const uint64_t step = total / 100 + (total % 100 != 0 ? 1 : 0);
    // With total 250 the step is 3: 0, 3 and so on to 249 are sent, and 250 passes as the last.
    if (done % step != 0) return {};
  }
  json::Value params = json::Value::object();
  params["progressToken"] = *context.progress_token;
  params["progress"] = done;
  params["total"] = total;
  params["message"] = message;
  json::Value notice = json::Value::object();
  notice["jsonrpc"] = "2.0";
  notice["method"] = "notifications/progress";
  notice["params"] = std::move(params);
  return send_message(*context.output, notice);
}

}  // namespace quorvel_cli::mcp
