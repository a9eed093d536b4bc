#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"

// The agent server's per-call state and its one way of writing to the client.
namespace quorvel_cli::mcp {

// Set by the reader thread when the client cancels a request; read by the main thread and by
// long operations at their progress steps.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

CancelFlag new_cancel_flag();

// The client's channel: one descriptor, written one whole message at a time under its lock, so
// replies and progress notices never interleave.
struct Output {
  int fd = 1;
  std::mutex lock;
};

// Writes `value` as compact JSON and a line feed under the output lock; a write error is
// returned.
quorvel_core::Status send_message(Output& output, const quorvel_core::json::Value& value);

// What a tool hands back: its result and, for the listening tools, WAV audio as Base64 text.
struct ToolOutcome {
  quorvel_core::json::Value result;
  std::optional<std::string> audio_base64;
};

struct Context;

// Runs one catalogue tool by name with validated arguments.
using ToolRunner = std::function<quorvel_core::Result<ToolOutcome>(
    Context&, const std::string& name, const quorvel_core::json::Value& arguments)>;

// One per server, owned by the main thread; the token and flag belong to the request being
// handled.
struct Context {
  std::filesystem::path project;
  quorvel_core::json::Value catalogue = quorvel_core::json::Value::array();
  std::optional<quorvel_core::json::Value> progress_token;
  CancelFlag cancel = new_cancel_flag();
  bool read_only = false;
  Output* output = nullptr;
  ToolRunner call_tool;
};

bool cancelled(const Context& context);

}  // namespace quorvel_cli::mcp
