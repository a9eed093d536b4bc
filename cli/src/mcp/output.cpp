#include <string>

#include "quorvel/cli/mcp/context.hpp"
#include "quorvel/core/fd.hpp"

namespace quorvel_cli::mcp {

CancelFlag new_cancel_flag() {
  return std::make_shared<std::atomic<bool>>(false);
}

bool cancelled(const Context& context) {
  return context.cancel && context.cancel->load();
}

quorvel_core::Status send_message(Output& output, const quorvel_core::json::Value& value) {
  std::string line = quorvel_core::json::write(value, quorvel_core::json::Style::compact);
  line.push_back('\n');
  // The descriptor is written directly, so every message is on its way when this returns.
  const std::lock_guard<std::mutex> held(output.lock);
  return quorvel_core::write_all(output.fd, line, "standard output");
}

}  // namespace quorvel_cli::mcp
