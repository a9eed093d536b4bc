#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/core/hash.hpp"
#include "quorvel/core/script.hpp"
#include "quorvel/core/tool_ops.hpp"
#include "subcommands.hpp"

namespace quorvel_cli::subcommands {

namespace core = quorvel_core;

namespace {

bool any(const Fields& fields) {
  return fields.text || fields.chapter || fields.scene || fields.character || fields.direction ||
         fields.file_stem || fields.locale || fields.tags || fields.variant_of;
}

// The given fields as a script row; `--tags` stays one text, which the import splits at commas
// and semicolons like a script cell.
void put_fields(const Fields& fields, Value& row) {
  const std::pair<const char*, const std::optional<std::string>*> named[] = {
      {"text", &fields.text},
      {"chapter", &fields.chapter},
      {"scene", &fields.scene},
      {"character", &fields.character},
      {"direction", &fields.direction},
      {"file_stem", &fields.file_stem},
      {"locale", &fields.locale},
      {"tags", &fields.tags},
      {"variant_of", &fields.variant_of},
  };
  for (const auto& [key, value] : named)
    if (*value) row[key] = **value;
}

// One JSON value from standard input: an object with a "lines" array gives those lines, any
// other value is the one line.
Result<std::vector<Value>> read_lines(std::istream& input) {
  // Read in blocks up to one byte past the script limit, so an endless or huge input is refused
  // without being held in memory.
  std::string text;
  char buffer[65536];
  while (input) {
    input.read(buffer, sizeof buffer);
    const auto got = static_cast<size_t>(input.gcount());
    if (text.size() + got > core::script::max_script_bytes)
      return core::fail("Standard input is larger than " +
                        std::to_string(core::script::max_script_bytes >> 20) + " MiB");
    text.append(buffer, got);
  }
  if (input.bad()) return core::fail("Cannot read standard input");
  auto value = core::json::parse(text);
  if (!value) return tl::unexpected(std::move(value.error()).context("Invalid line JSON"));
  if (value->is_object()) {
    const auto lines = value->find("lines");
    if (lines != value->end() && lines->is_array())
      return std::vector<Value>(lines->begin(), lines->end());
  }
  return std::vector<Value>{std::move(*value)};
}

}  // namespace

Result<std::vector<Value>> line_rows(const AddLine& args, std::istream& input) {
  std::vector<Value> rows;
  if (args.stdin_json) {
    // Mixing the two would leave it unclear which value wins, so one source is required.
    if (args.id || any(args.fields))
      return core::fail("Give the line either on standard input or as options, not both");
    auto read = read_lines(input);
    if (!read) return tl::unexpected(std::move(read.error()));
    rows = std::move(*read);
  } else {
    Value row = Value::object();
    row["id"] = *args.id;
    put_fields(args.fields, row);
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<Value> add_line(Store& store, const std::vector<Value>& rows) {
  core::script::ImportOptions options;
  options.mode = "append";
  auto report = store.project.import(rows, options);
  if (!report) return tl::unexpected(std::move(report.error()));
  if (auto saved = store.commit(); !saved) return tl::unexpected(std::move(saved.error()));
  return report->to_json();
}

Result<Value> edit_line(Store& store, const EditLine& args) {
  core::Project& project = store.project;
  if (auto found = project.line(args.id); !found) return tl::unexpected(std::move(found.error()));
  if (args.before && !project.line(*args.before)) return core::fail("Unknown destination");

  Value changes = Value::object();
  put_fields(args.fields, changes);
  if (args.archived) changes["archived"] = *args.archived;
  if (args.status) changes["status"] = *args.status;
  if (args.acknowledge) {
    const core::Line& line = **project.line(args.id);
    if (auto take = line.selected(); !take) return tl::unexpected(std::move(take.error()));
    // A take acknowledged for the new text keeps its approval.
    if (!args.status && line.status == "approved") changes["status"] = line.status;
  }
  if (auto patched = core::patch_line(project, args.id, changes); !patched)
    return tl::unexpected(std::move(patched.error()));
  if (args.acknowledge) {
    // The active take counts as read from the text the line has after this edit.
    auto edited = project.edit(args.id);
    if (!edited) return tl::unexpected(std::move(edited.error()));
    auto take = (*edited)->selected();
    if (!take) return tl::unexpected(std::move(take.error()));
    (*take)->text_sha256 = core::hash((*edited)->text);
  }
  if (args.before) {
    if (auto placed = project.place_line(args.id, *args.before, false); !placed)
      return tl::unexpected(std::move(placed.error()));
  }
  if (auto saved = store.commit(); !saved) return tl::unexpected(std::move(saved.error()));

  auto line = project.line(args.id);
  if (!line) return tl::unexpected(std::move(line.error()));
  Value out = Value::object();
  out["ok"] = true;
  out["line"] = (*line)->summary();
  return out;
}

}  // namespace quorvel_cli::subcommands
