#pragma once

#include <filesystem>
#include <iosfwd>

#include "quorvel/cli/command_line.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"

namespace quorvel_cli {

// Carries out one subcommand on the project folder and gives its one JSON result. Reads `input`
// only for `add-line --stdin-json`. Writes nothing to the standard streams.
quorvel_core::Result<quorvel_core::json::Value> run(const CommandLine& line, std::istream& input);

// The `mcp` subcommand: serves the agent protocol for the project folder until standard input
// ends. Its failure ends the tool with exit code 1, whatever the output mode.
quorvel_core::Status serve(const std::filesystem::path& project, bool read_only);

}  // namespace quorvel_cli
