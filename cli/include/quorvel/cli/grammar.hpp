#pragma once

#include <string>
#include <variant>
#include <vector>

#include "quorvel/cli/command_line.hpp"

// The tool's command line: name, version, global options, the subcommands and their arguments,
// with the parser's help, version and usage texts.
namespace quorvel_cli {

inline constexpr const char* program_name = "quorvel-cli";
inline constexpr const char* program_version = "0.1.0";
inline constexpr const char* program_description = "Quorvel recording, delivery and agent tools";

// How the parser itself ended the run: a help or version text (exit 0, standard output) or a
// usage failure (exit 2) with the parser's full message, usage line and hint included.
struct ParseExit {
  int code = 2;
  std::string message;
  bool help_or_version = false;
};

using Parsed = std::variant<CommandLine, ParseExit>;

// Reads the process arguments, the program name first.
Parsed parse(const std::vector<std::string>& args);

}  // namespace quorvel_cli
