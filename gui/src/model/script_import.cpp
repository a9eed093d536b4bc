/*
 * Turns a chosen script file into a preview and, once confirmed, into the project. The rows are
 * read, given ids and imported into a copy of the project, which the preview holds together with
 * its list of changes and the store bytes it was based on. Applying swaps that copy in and commits
 * it, provided the store still has the same bytes. The studio methods at the end connect this to
 * the sheet: they rebuild the preview, confirm it, or open the sheet for dropped files.
 */
#include "quorvel/gui/model/script_import.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include "quorvel/core/unicode.hpp"
#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// "Import Script": the chosen file's import run on a copy of the project, which is what gets
// committed once the user has seen the preview.
namespace quorvel_gui {

namespace script_import {

namespace fs = std::filesystem;
using quorvel_core::fail;
using quorvel_core::Result;
using quorvel_core::Status;
namespace json = quorvel_core::json;

// Merge leaves the switch and shares the final return, so there is a result for a value outside
// the enumerators too.
std::string_view mode_name(ImportMode mode) {
  switch (mode) {
    case ImportMode::Append:
      return "append";
    case ImportMode::Replace:
      return "replace";
    case ImportMode::Merge:
      break;
  }
  return "merge";
}

// Reads one change strictly: the four fields must be present with the right type, while unknown
// keys are skipped.
Result<Change> read_change(const json::Value& value) {
  if (!value.is_object()) return fail("invalid type: expected struct Change");
  static constexpr std::array<std::string_view, 4> kFields{"row", "field", "from", "to"};
  std::array<bool, 4> seen{};
  Change change;
  // Lines up with kFields by index. The first slot is null because row is a number and is handled
  // in its own branch, so it is not dereferenced.
  std::array<std::string*, 4> texts{nullptr, &change.field, &change.from, &change.to};
  for (auto item = value.begin(); item != value.end(); ++item) {
    const auto known = std::find(kFields.begin(), kFields.end(), item.key());
    if (known == kFields.end()) continue;
    const auto index = static_cast<std::size_t>(known - kFields.begin());
    if (seen[index]) return fail("duplicate field `" + item.key() + "`");
    seen[index] = true;
    const json::Value& field = item.value();
    if (index == 0) {
      // Unsigned values are tested first because one above the int64_t maximum, such as
      // 9223372036854775808, would come out negative from the cast.
      if (field.is_number_unsigned()) {
        const auto row = field.get<uint64_t>();
        if (row > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
          return fail("invalid value: integer `" + std::to_string(row) + "`, expected i64");
        }
        change.row = static_cast<int64_t>(row);
      } else if (field.is_number_integer()) {
        change.row = field.get<int64_t>();
      } else {
        return fail("invalid type: expected i64");
      }
    } else {
      if (!field.is_string()) return fail("invalid type: expected a string");
      *texts[index] = field.get<std::string>();
    }
  }
  for (std::size_t index = 0; index < kFields.size(); ++index) {
    if (!seen[index]) return fail("missing field `" + std::string(kFields[index]) + "`");
  }
  return change;
}

namespace {

// A line without an episode id counts as script; podcast tracks alone don't make the import offer
// a choice of mode.
bool has_script_lines(const quorvel_core::Project& project) {
  return std::any_of(project.lines.begin(), project.lines.end(),
                     [](const quorvel_core::Line& line) { return !line.episode_id(); });
}

std::string automatic_id(uint64_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "line_%04llu", static_cast<unsigned long long>(n));
  return text;
}

// Rows without a usable id get "line_NNNN" numbered by their row where that is free, so the
// preview can show every id the import will make up.
std::vector<Change> give_ids(std::vector<json::Value>& rows, const quorvel_core::Project& project) {
  // Ids from the project and from the whole file are collected before the first one is made up, so
  // a new id can't collide with one given further down.
  std::set<std::string> taken;
  for (const auto& line : project.lines) taken.insert(line.id);
  for (const auto& row : rows) {
    const auto id = row.find("id");
    if (id != row.end() && id->is_string()) taken.insert(id->get<std::string>());
  }
  std::vector<Change> changes;
  uint64_t n = 0;
  for (std::size_t j = 1; j <= rows.size(); ++j) {
    auto& row = rows[j - 1];
    if (!row.is_object()) continue;
    const auto id = row.find("id");
    if (id != row.end() && id->is_string() && !id->get_ref<const std::string&>().empty()) continue;
    // Starts at the row's own number but stays above the last number given. If row 3 has no id and
    // "line_0003" is taken, it gets "line_0004"; row 4, also without one, then starts at 5 and
    // gets "line_0005".
    n = std::max<uint64_t>(j, n + 1);
    while (taken.contains(automatic_id(n))) ++n;
    std::string name = automatic_id(n);
    taken.insert(name);
    row["id"] = name;
    changes.push_back({static_cast<int64_t>(j), "id", "", std::move(name)});
  }
  return changes;
}

Result<Preview> preview_of(const ScriptImport& state, const quorvel_core::Store& store,
                           std::string_view column_map, std::string_view id_pattern) {
  auto rows = quorvel_core::script::read_script(state.file, column_map);
  if (!rows) return fail(std::move(rows.error()));
  for (auto& row : *rows) {
    // Whole numbers become text so that give_ids keeps them: 7 turns into "7". A negative or
    // fractional id is left as it is, and give_ids replaces it when there is no id pattern.
    if (!row.is_object()) continue;
    const auto id = row.find("id");
    if (id == row.end()) continue;
    if (id->is_number_unsigned()) {
      *id = std::to_string(id->get<uint64_t>());
    } else if (id->is_number_integer() && id->get<int64_t>() >= 0) {
      *id = std::to_string(id->get<int64_t>());
    }
  }
  Preview preview;
  if (id_pattern.empty()) preview.changes = give_ids(*rows, store.project);

  const auto mode = state.mode.value_or(ImportMode::Merge);
  quorvel_core::script::ImportOptions options;
  options.mode = std::string(mode_name(mode));
  options.column_map = std::string(column_map);
  options.auto_id_pattern = std::string(id_pattern);
  options.sanitize = true;
  // The import changes this copy; the store's project stays as it is until apply.
  preview.project = store.project;
  auto report = preview.project.import(*rows, options);
  if (!report) return fail(std::move(report.error()));

  preview.warnings = report->warnings;
  const json::Value listed = report->to_json();
  if (const auto found = listed.find("warnings"); found != listed.end() && found->is_array()) {
    for (const auto& item : *found) {
      auto change = read_change(item);
      if (!change) return fail(std::move(change.error()));
      preview.changes.push_back(std::move(*change));
    }
  }
  // The stable sort keeps a row's made-up id ahead of the import's own warnings for the same row,
  // as they were added in that order.
  std::stable_sort(preview.changes.begin(), preview.changes.end(),
                   [](const Change& a, const Change& b) { return a.row < b.row; });
  preview.first_row = mode == ImportMode::Append ? store.project.lines.size() : 0;
  preview.rows = rows->size();
  preview.based_on = store.bytes;
  return preview;
}

}  // namespace

// On failure the preview holds the error text in place of a Preview, which apply and button_label
// check for. The page goes back to the first since the rows may differ.
void build_import_preview(ScriptImport& state, const quorvel_core::Store& store,
                          std::string_view column_map, std::string_view id_pattern) {
  state.editing_options = false;
  state.page = 0;
  auto built = preview_of(state, store, column_map, id_pattern);
  if (built) {
    state.preview = std::move(*built);
  } else {
    state.preview = built.error().joined();
  }
}

ScriptImport ScriptImport::create(const quorvel_core::Store& store, fs::path file, bool sample) {
  ScriptImport state;
  state.file = std::move(file);
  state.sample = sample;
  if (has_script_lines(store.project)) state.mode = ImportMode::Merge;
  build_import_preview(state, store, "", "");
  return state;
}

// Changes the mode alone; the preview still shows the old one until the caller rebuilds it.
Status ScriptImport::set_mode(std::string_view name) {
  if (!mode) return fail("No existing script");
  if (name == "merge") {
    mode = ImportMode::Merge;
  } else if (name == "append") {
    mode = ImportMode::Append;
  } else if (name == "replace") {
    mode = ImportMode::Replace;
  } else {
    return fail("Unknown import mode");
  }
  return {};
}

std::string ScriptImport::button_label() const {
  if (editing_options) return "Preview";
  const Preview* shown = built();
  if (!shown) return "Try Again";
  const bool warnings = !shown->warnings.empty();
  if (mode == ImportMode::Replace) return warnings ? "Fix & Replace" : "Replace Script";
  return warnings ? "Fix & Import" : "Import";
}

Result<std::size_t> ScriptImport::apply(quorvel_core::Store& store) {
  if (editing_options) return fail("Review the script first");
  // Must come before std::get, which throws when the preview holds an error.
  if (const std::string* error = failure()) return fail(*error);
  Preview& shown = std::get<Preview>(preview);
  // The copy was made from the project as it was then; a project read again since (saved by
  // another program) must not be overwritten by it.
  if (store.bytes != shown.based_on) return fail("Project changed on disk. Reload before saving");
  quorvel_core::Project before = std::move(store.project);
  store.project = std::move(shown.project);
  // A failed commit undoes both moves, so the store has its old project again and the preview has
  // its copy back.
  if (auto saved = store.commit(); !saved) {
    shown.project = std::move(store.project);
    store.project = std::move(before);
    return fail(std::move(saved.error()));
  }
  return shown.rows;
}

// Picks the first path with a known extension, whatever its case: "scene.CSV" counts as csv. A
// bare dot or an extension that is not valid UTF-8 is passed over.
std::optional<fs::path> script_file(const std::vector<fs::path>& paths) {
  for (const auto& path : paths) {
    const std::string extension = path.extension().string();
    if (extension.size() < 2 || !quorvel_core::unicode::valid_utf8(extension)) continue;
    std::string lower = extension.substr(1);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (lower == "csv" || lower == "json" || lower == "md" || lower == "markdown") return path;
  }
  return std::nullopt;
}

}  // namespace script_import

using quorvel_core::fail;
using quorvel_core::Status;

Status Studio::preview_script_import() {
  auto& import = sheet_state.script_import;
  if (!import) return fail("Choose a script");
  script_import::build_import_preview(*import, store, input_value("Column map"),
                                      input_value("Auto ID pattern"));
  return {};
}

Status Studio::submit_import_script() {
  auto& pending = sheet_state.script_import;
  if (!pending) return fail("Choose a script");
  // The same button rebuilds the preview while the options are open or the last attempt failed;
  // only a preview that was built goes on to the import.
  if (pending->editing_options || pending->failure()) return preview_script_import();

  // The sheet closes before the import is applied: a failure leaves nothing to confirm again.
  ScriptImport import = std::move(*pending);
  // Moving out of an optional leaves it engaged, so it has to be reset by hand.
  pending.reset();
  sheet.clear();
  auto count = import.apply(store);
  if (!count) return fail(std::move(count.error()));
  refresh_lines(false);
  complete_tour_step(0);
  show_status("Imported " + line_count_text(*count));
  return {};
}

// True means the drop was dealt with, even if only by a message; false means that no path was a
// script. The count covers all dropped paths, so a script dropped along with an image is turned
// down too.
bool Studio::drop_script_files(const std::vector<std::filesystem::path>& paths) {
  const auto file = script_import::script_file(paths);
  if (!file) return false;
  if (paths.size() > 1) {
    show_status("Drop one script at a time");
  } else if (recording || pod_capture) {
    show_status("Finish recording before importing a script");
  } else if (row_editor_open || !sheet.empty()) {
    show_status("Finish the current edit before importing");
  } else {
    window.focus_studio = true;
    if (auto opened = open_sheet("Import Script", *file); !opened) {
      report_and_reload(opened.error());
    }
  }
  return true;
}

}  // namespace quorvel_gui
