#pragma once

#include <iosfwd>
#include <string_view>
#include <vector>

#include "quorvel/cli/command_line.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

// One function per subcommand; each returns the subcommand's JSON result.
namespace quorvel_cli::subcommands {

using quorvel_core::Result;
using quorvel_core::Store;
using quorvel_core::json::Value;

Result<Value> init(const Init& args);
Result<Value> import_script(Store& store, const Import& args);
// The rows `add-line` adds: its options, or the JSON on standard input with `--stdin-json`.
Result<std::vector<Value>> line_rows(const AddLine& args, std::istream& input);
Result<Value> add_line(Store& store, const std::vector<Value>& rows);
Result<Value> edit_line(Store& store, const EditLine& args);
Result<Value> rename_id(Store& store, const RenameId& args);
Result<Value> list(const Store& store, const List& args);
Result<Value> line(const Store& store, const LineCommand& args);
Result<Value> export_script(const Store& store, const ExportScript& args);
Result<Value> take(Store& store, const TakeCommand& args);
Result<Value> devices();
Result<Value> export_audio(const Store& store, const Export& args);

// Whether a line passes `list`'s and `export`'s line filter.
bool passes(const quorvel_core::Project& project, const quorvel_core::Line& line,
            const Filter& filter);

}  // namespace quorvel_cli::subcommands
