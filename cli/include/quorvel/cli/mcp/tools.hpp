#pragma once

#include <functional>
#include <map>
#include <string>

#include "quorvel/cli/mcp/context.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/store.hpp"

// The one road of every tool call: the project opened afresh, the revision guard, the operation
// found by name and the revision stamped on its result.
namespace quorvel_cli::mcp {

// What an operation works with: the request, the project as this call opened it (a writing
// operation commits through it) and the arguments (an object, possibly empty).
struct Call {
  Context& context;
  quorvel_core::Store& store;
  const quorvel_core::json::Value& arguments;
};

// A result without audio.
inline ToolOutcome plain(quorvel_core::json::Value result) {
  return ToolOutcome{std::move(result), std::nullopt};
}

using Operation = std::function<quorvel_core::Result<ToolOutcome>(Call&)>;
using Operations = std::map<std::string, Operation>;

// Each group of tools registers its operations in a file of its own; a tool whose operation is
// in no group fails with "Unknown operation".
void add_reading_tools(Operations& operations);
void add_writing_tools(Operations& operations);
void add_export_tools(Operations& operations);
void add_audio_tools(Operations& operations);

// Every registered operation, built once.
const Operations& operations();

// Lowercase SHA-256 of the `project.json` bytes the store holds.
std::string revision(const quorvel_core::Store& store);

// The refusal of a stale `if_revision`.
inline constexpr const char* kProjectChanged =
    "The project changed. Read it again and review the new plan.";

// Runs one operation by name (catalogue tools and the internal "exported_lines"). A successful
// object result gets "revision" of the project as the call leaves it.
quorvel_core::Result<ToolOutcome> call_tool(Context& context, const std::string& name,
                                            const quorvel_core::json::Value& arguments);

}  // namespace quorvel_cli::mcp
