#pragma once

#include <cstddef>
#include <filesystem>

#include "quorvel/core/error.hpp"

namespace quorvel_cli::mcp {

// Longest input line taken; a longer one is answered as a parse error and skipped without being
// kept in memory. Large enough for any tool call (a long transcript of timed words), small
// enough that a runaway client cannot exhaust memory.
inline constexpr std::size_t max_line_bytes = 16u << 20;

// Capacity of the channel from the reader thread to the main thread.
inline constexpr std::size_t channel_capacity = 256;

// Serves the agent protocol for the project folder: requests read line by line from `input`,
// one JSON line per reply on `output`, until `input` ends.
quorvel_core::Status run_server(const std::filesystem::path& project, bool read_only, int input,
                                int output);

}  // namespace quorvel_cli::mcp
