#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"

// The tool's entry: reads the command line, runs one subcommand and turns its outcome into text
// on standard output or standard error and an exit code. Scripts and agents depend on the
// channels and codes, so they are fixed here and nowhere else.
namespace quorvel_cli {

// On when any argument, the program name included, is exactly "--json". Found before parsing, so
// even a command line that does not parse is answered in JSON.
bool json_mode(const std::vector<std::string>& args);

// A failed subcommand: 4 when any link is an operating-system error, 5 for audio and MP3 encoder
// failures, 3 otherwise.
int exit_code(const quorvel_core::Error& error);
// A result: 3 when its top-level "ok" is the boolean false, 0 otherwise.
int exit_code(const quorvel_core::json::Value& result);

// {"ok": false, "error": the chain joined by ": "}.
quorvel_core::json::Value failure(const std::string& message);

// Writes a result or failure: one compact line on `out` in JSON mode; otherwise pretty JSON on
// `err` for a non-zero code, and on `out` the line listing for a value with a "lines" array or
// the pretty value.
void print(const quorvel_core::json::Value& value, int code, bool as_json, std::ostream& out,
           std::ostream& err);

// One run of the tool over `args` (the program name first); returns the exit code.
int run_tool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err);

}  // namespace quorvel_cli
