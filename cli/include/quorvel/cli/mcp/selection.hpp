#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

// Argument rules shared by the tools: which lines, which take, which part of a take, where
// deliveries go and which project files an agent may name.
namespace quorvel_cli::mcp {

// The ids of the lines, in script order, that `query`, `ids` and `include_archived` select.
// Every id given must name a line; an archived one needs archived lines included.
quorvel_core::Result<std::vector<std::string>> select_lines(
    const quorvel_core::Project& project, const quorvel_core::json::Value& arguments);

// `take` of the line when given (outside the trash), else the line's active take.
quorvel_core::Result<const quorvel_core::Take*> choose_take(
    const quorvel_core::Line& line, const quorvel_core::json::Value& arguments);

// A half-open frame range of a take.
using Frames = std::pair<uint64_t, uint64_t>;

// Reads a range object ({first_word, last_word} or {start_ms, end_ms}) over a take of
// `length` frames. In point mode only the start is read and the end equals it.
quorvel_core::Result<Frames> parse_range(const quorvel_core::json::Value& range,
                                         const quorvel_core::Take& take, uint64_t length,
                                         bool point = false);

// The take's playable length in frames (its pieces, or the frames of its WAV file).
quorvel_core::Result<uint64_t> take_length(const quorvel_core::Store& store,
                                           const quorvel_core::Take& take);

// `folder` as the delivery folder: exports/ itself when absent, else one safe folder name
// inside it.
quorvel_core::Result<std::filesystem::path> delivery_folder(
    const quorvel_core::Store& store, const quorvel_core::json::Value& arguments);

// A project-relative file named by the argument `name` (a required text): refused outside the
// project, through a symbolic link, or inside the project's own .quorvel folder.
quorvel_core::Result<std::filesystem::path> project_file(const quorvel_core::Store& store,
                                                         const quorvel_core::json::Value& arguments,
                                                         std::string_view name);

}  // namespace quorvel_cli::mcp
