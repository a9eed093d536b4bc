#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"

// Script files in and out of a project. Reading gives line objects: JSON objects whose keys are
// line field names, strings for CSV and Markdown cells and any JSON values for JSON input.
// `Project::import` merges them into the project's lines; `Project::script` writes the lines back.
namespace quorvel_core::script {

// Larger script files are refused before they are read whole. Real scripts are a few megabytes
// at most; the cap keeps a wrong file (a recording, a disk image) from exhausting memory.
inline constexpr std::size_t max_script_bytes = std::size_t{64} << 20;

// Reads a script file as UTF-8 text and parses it with `parse_script`.
Result<std::vector<json::Value>> read_script(const std::filesystem::path& path,
                                             std::string_view column_map);

// Parses script text by the path's extension: csv, json, md or markdown, in any letter case.
// Byte order marks at the start are dropped; text that is not UTF-8 is refused.
Result<std::vector<json::Value>> parse_script(const std::filesystem::path& path,
                                              std::string_view text, std::string_view column_map);

// The line field for a column header or JSON key. The column map is a comma-separated list of
// `field=Header` entries; headers it does not name go through the usual aliases (speaker gives
// character, line gives text, and so on); any other header, trimmed and lower-cased, is its own
// field name.
std::string column(std::string_view header, std::string_view column_map);

// Markdown: a table whose header names a text column, or dialogue under headings
// ("# Chapter {id}", "## Scene {id}", "### line_id") with "**Key:** value" field lines.
Result<std::vector<json::Value>> markdown(std::string_view text, std::string_view column_map);

// The characters a name may hold: ASCII letters, digits, "-" and "_", and "." when `dots` is set
// (file stems); any other character, non-ASCII ones included, becomes "_".
std::string clean(std::string_view text, bool dots);

// Makes `text` a legal id (or file stem, with `dots`) that is not taken, and that is not
// reserved unless it is `text` itself: cleaned, then numbered _2, _3, ... on a clash. Both sets
// hold lower-case names.
std::string unique_name(std::string_view text, bool dots, const std::set<std::string>& taken,
                        const std::set<std::string>& reserved);

struct ImportOptions {
  // "merge" (also when empty), "append" or "replace".
  std::string mode;
  // Used by `read_script`, see `column`.
  std::string column_map;
  // Builds ids for rows without one: {chapter}, {scene}, {character}, and {01} to {012} for the
  // row number zero-padded to that many digits.
  std::string auto_id_pattern;
  // Repairs ids and file stems instead of refusing clashes; each repair is reported.
  bool sanitize = false;
  // Archives existing lines that the script no longer holds (replace mode always does).
  bool archive_missing = false;
};

// One repaired name.
struct Change {
  uint64_t row = 0;   // 1-based
  std::string field;  // "id" or "file_stem"
  std::string from;
  std::string to;

  bool operator==(const Change&) const = default;
};

// What an import did.
struct Report {
  uint64_t imported = 0;
  // The ids of the first three imported lines.
  std::vector<std::string> preview;
  std::vector<Change> warnings;

  // {"ok": true, "imported", "preview", "warnings": [{"row", "field", "from", "to"}]}.
  json::Value to_json() const;
};

}  // namespace quorvel_core::script
