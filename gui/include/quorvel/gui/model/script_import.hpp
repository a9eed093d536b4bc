#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/script.hpp"
#include "quorvel/core/store.hpp"

// "Import Script": the chosen file imported into a copy of the project, shown as a preview, and
// that very copy committed when the user confirms.
namespace quorvel_gui::script_import {

enum class ImportMode { Merge = 0, Append = 1, Replace = 2 };

// "merge", "append" or "replace".
std::string_view mode_name(ImportMode mode);

// One name the import makes up or repairs.
struct Change {
  int64_t row = 0;    // 1-based row of the source file
  std::string field;  // "id", or the export file field
  std::string from;   // empty when the row had no value
  std::string to;

  bool operator==(const Change&) const = default;
};

// Reads one change of an import report: an object with exactly "row", "field", "from" and "to".
quorvel_core::Result<Change> read_change(const quorvel_core::json::Value& value);

// A preview that could be built: the imported copy and what it changed.
struct Preview {
  quorvel_core::Project project;
  std::vector<quorvel_core::script::Change> warnings;
  std::vector<Change> changes;  // by row
  std::size_t first_row = 0;    // the first imported line in the copy's lines
  std::size_t rows = 0;         // rows read from the file
  std::string based_on;         // the project.json text the copy started from
};

inline constexpr std::size_t kChangesPerPage = 3;

struct ScriptImport {
  std::filesystem::path file;
  std::optional<ImportMode> mode;  // none: the project has no script lines
  bool editing_options = false;    // the preview is out of date meanwhile
  std::size_t page = 0;
  // The error text of a failed preview, or the preview.
  std::variant<std::string, Preview> preview = std::string();
  bool sample = false;

  // Merge unless the project holds no script lines, then a preview without column map or ID
  // pattern.
  static ScriptImport create(const quorvel_core::Store& store, std::filesystem::path file,
                             bool sample);
  quorvel_core::Status set_mode(std::string_view name);
  std::string button_label() const;
  // Commits the previewed copy; gives the number of rows read. On failure the store keeps the
  // project it had.
  quorvel_core::Result<std::size_t> apply(quorvel_core::Store& store);

  const Preview* built() const { return std::get_if<Preview>(&preview); }
  const std::string* failure() const { return std::get_if<std::string>(&preview); }
};

// Rebuilds the whole preview of `state` from its file against `store`'s project.
void build_import_preview(ScriptImport& state, const quorvel_core::Store& store,
                          std::string_view column_map, std::string_view id_pattern);

// The script file among dropped paths: the first with a csv, json, md or markdown extension.
std::optional<std::filesystem::path> script_file(const std::vector<std::filesystem::path>& paths);

}  // namespace quorvel_gui::script_import
