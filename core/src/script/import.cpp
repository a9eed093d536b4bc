/*
 * Turns script rows, given as JSON objects, into project lines and merges them with the lines
 * already there. `Project::import` settles each row's id, lays the row's fields over the existing
 * line of that id or an empty object, and reads the result back as a `Line`. The sets of lowered
 * names carry what earlier rows used to later ones, so rows are handled strictly in order. The new
 * project is built as a copy and replaces the current one only after its checks pass.
 */
#include <cmath>
#include <map>
#include <set>

#include "names.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/record_json.hpp"
#include "quorvel/core/script.hpp"
#include "quorvel/core/unicode.hpp"
#include "script_text.hpp"

namespace quorvel_core {

namespace script {

json::Value Report::to_json() const {
  json::Value out = json::Value::object();
  // Always true, because a failed import returns an error and no report.
  out["ok"] = true;
  out["imported"] = imported;
  out["preview"] = preview;
  json::Value changes = json::Value::array();
  for (const Change& change : warnings) {
    json::Value item = json::Value::object();
    item["row"] = change.row;
    item["field"] = change.field;
    item["from"] = change.from;
    item["to"] = change.to;
    changes.push_back(std::move(item));
  }
  out["warnings"] = std::move(changes);
  return out;
}

}  // namespace script

namespace {

// Merge updates lines by id and keeps the others. Append never updates: an id already in the
// project is an error, or is renamed when sanitizing. Replace updates like merge, then drops the
// lines no row named, or archives those that have takes.
enum class Mode { merge, append, replace };

// The fields a script may set; every other key of a line object is ignored.
constexpr const char* import_fields[] = {"id",         "file_stem", "character", "chapter",
                                         "scene",      "direction", "locale",    "tags",
                                         "variant_of", "text"};

std::string lower(std::string_view name) {
  return script::detail::ascii_lower(name);
}

// A line's file stem: its own, or its id.
const std::string& stem_of(const Line& line) {
  return line.file_stem ? *line.file_stem : line.id;
}

// A value that is not a string reads as empty, the same as a missing key.
std::string row_text(const json::Value& row, const char* key) {
  const auto found = row.find(key);
  return found != row.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The id pattern filled in for one row: {chapter}, {scene}, {character} and {0N}, the row number
// padded to N digits. One pass, so a value that looks like a placeholder stays as it is.
std::string pattern_id(std::string_view pattern, const json::Value& row, uint64_t number) {
  // With chapter "c1" and row 7, "{chapter}-{03}" gives "c1-007". A number longer than the width
  // is not cut: row 1234 gives "c1-1234". An unknown or unclosed placeholder is copied as plain
  // text.
  std::string out;
  size_t pos = 0;
  while (pos < pattern.size()) {
    if (pattern[pos] == '{') {
      const size_t close = pattern.find('}', pos);
      if (close != std::string_view::npos) {
        const std::string_view token = pattern.substr(pos + 1, close - pos - 1);
        if (token == "chapter" || token == "scene" || token == "character") {
          out += row_text(row, std::string(token).c_str());
          pos = close + 1;
          continue;
        }
        // {01} to {012}: a zero, then a width from 1 to 12 without a leading zero of its own.
        if (token.size() >= 2 && token.size() <= 3 && token[0] == '0' && token[1] != '0' &&
            token.find_first_not_of("0123456789") == std::string_view::npos) {
          const int width = std::stoi(std::string(token.substr(1)));
          if (width >= 1 && width <= 12) {
            const std::string digits = std::to_string(number);
            if (digits.size() < static_cast<size_t>(width))
              out.append(static_cast<size_t>(width) - digits.size(), '0');
            out += digits;
            pos = close + 1;
            continue;
          }
        }
      }
    }
    out += pattern[pos++];
  }
  return out;
}

// "a; b,,c " gives [a, b, c].
json::Value split_tags(std::string_view text) {
  json::Value tags = json::Value::array();
  while (true) {
    const size_t end = text.find_first_of(",;");
    const std::string_view piece = unicode::trim(text.substr(0, end));
    if (!piece.empty()) tags.push_back(std::string(piece));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return tags;
}

// Copies the script's fields of one row over the line object.
void copy_fields(const json::Value& row, json::Value& object) {
  // A key missing from the row leaves the line's value alone, while an empty one clears it. A CSV
  // without a "scene" column therefore keeps the scenes, and an empty "scene" cell removes that
  // line's scene.
  for (const char* key : import_fields) {
    const auto found = row.find(key);
    if (found == row.end()) continue;
    const json::Value& value = *found;
    const std::string_view name = key;
    if (name == "text") {
      object[key] = value;
    } else if (name == "direction") {
      object[key] = value.is_null() ? json::Value("") : value;
    } else if (name == "tags") {
      // An empty string becomes an empty list, so it clears the tags.
      object[key] = value.is_string() ? split_tags(value.get_ref<const std::string&>()) : value;
    } else if (value.is_string() && value.get_ref<const std::string&>().empty()) {
      object[key] = nullptr;
    } else {
      object[key] = value;
    }
  }
}

}  // namespace

// All or nothing: each failure returns before `*this` is assigned, so the project is then
// unchanged.
Result<script::Report> Project::import(const std::vector<json::Value>& script_rows,
                                       const script::ImportOptions& options) {
  Mode mode;
  if (options.mode.empty() || options.mode == "merge") {
    mode = Mode::merge;
  } else if (options.mode == "append") {
    mode = Mode::append;
  } else if (options.mode == "replace") {
    mode = Mode::replace;
  } else {
    return fail("Unknown import mode");
  }
  if (script_rows.empty()) return fail("Empty script");
  const bool sanitize = options.sanitize;

  std::vector<json::Value> rows = script_rows;
  for (json::Value& row : rows) {
    const auto id = row.find("id");
    if (id == row.end()) continue;
    // Ids are strings from here on, because `row_text` would read a number as empty. Values such
    // as -1 or 7.5 are not converted and so count as having no id.
    if (id->is_number_unsigned()) {
      *id = std::to_string(id->get<uint64_t>());
    } else if (id->is_number_integer() && id->get<int64_t>() >= 0) {
      *id = std::to_string(id->get<int64_t>());
    } else if (id->is_number_float()) {
      // 7.0 or 1e3 is a whole number too; only values a 64-bit count holds are converted.
      const double value = id->get<double>();
      // The bound is 2^64, and it is tested before the cast, which is undefined for values out of
      // range.
      if (value >= 0 && value < 18446744073709551616.0 && std::floor(value) == value)
        *id = std::to_string(static_cast<uint64_t>(value));
    }
  }

  // The match is exact, unlike the lowered sets below. In a merge, a row "a1" does not update a
  // line "A1"; without sanitizing, the two are refused as duplicates by the final `check()`.
  std::map<std::string, size_t> existing;  // exact id to index in `lines`
  for (size_t i = 0; i < lines.size(); ++i) existing.try_emplace(lines[i].id, i);

  // A name in a taken set makes a row fail below; the reserved sets serve just as input to
  // `unique_name`.
  std::set<std::string> taken_ids, reserved_ids, taken_stems, reserved_stems;
  if (sanitize) {
    // All rows are gathered before the first is named, so `unique_name` is also given the names
    // that later rows ask for.
    for (const json::Value& row : rows) {
      const std::string id = row_text(row, "id");
      const std::string stem = row_text(row, "file_stem");
      reserved_ids.insert(lower(id));
      reserved_stems.insert(lower(stem.empty() ? id : stem));
    }
  }
  if (sanitize || mode == Mode::append) {
    // Existing stems count as taken only in append mode, where each existing line stays. Otherwise
    // they are merely reserved, as an updated line would clash with its own stem.
    for (const Line& line : lines) {
      taken_ids.insert(lower(line.id));
      (mode == Mode::append ? taken_stems : reserved_stems).insert(lower(stem_of(line)));
    }
  }
  script::detail::Suffixes id_suffixes, stem_suffixes;

  script::Report report;
  std::vector<Line> imported;
  imported.reserve(rows.size());
  std::set<std::string> new_parents;  // ids of the rows that set or change `variant_of`
  // Marks by index the existing lines that a row has taken over; the unmarked ones are dealt with
  // after the loop.
  std::vector<bool> updated(lines.size(), false);
  for (size_t index = 0; index < rows.size(); ++index) {
    const json::Value& row = rows[index];
    const uint64_t number = index + 1;
    const std::string row_label = std::to_string(number);
    const auto text = row.find("text");
    if (text == row.end() || !text->is_string())
      return fail("Missing dialogue on row " + row_label);

    std::string id = row_text(row, "id");
    if (id.empty() && !options.auto_id_pattern.empty())
      id = pattern_id(options.auto_id_pattern, row, number);
    if (sanitize) {
      // A row may update the existing line of its id, but only the first such row does; a
      // second one is renamed like any other clash instead of making a duplicate line.
      const auto named = existing.find(id);
      // Existing ids were loaded as taken, so without this erase each update would look like a
      // clash. The id is put back once the row has passed.
      if (mode != Mode::append && named != existing.end() && !updated[named->second])
        taken_ids.erase(lower(id));
      std::string repaired =
          script::detail::unique_name(id, false, taken_ids, reserved_ids, id_suffixes);
      if (repaired != id) {
        report.warnings.push_back({number, "id", id, repaired});
        id = std::move(repaired);
      }
    }
    if (!legal(id, false) || taken_ids.contains(lower(id)))
      return fail("Invalid or duplicate id '" + id + "' on row " + row_label);
    taken_ids.insert(lower(id));

    json::Value object = json::Value::object();
    const Line* previous = nullptr;
    if (const auto found = existing.find(id); found != existing.end()) {
      previous = &lines[found->second];
      if (previous->episode_id()) return fail("ID " + id + " is reserved for a podcast track");
      updated[found->second] = true;
      // Starting from the old line keeps what a script cannot set, such as its status and takes.
      object = json::to_value(*previous);
    }
    copy_fields(row, object);
    // Set after the copy, since the row may hold no id or the one from before the repair.
    object["id"] = id;
    auto line = json::from_value<Line>(object);
    if (!line) return fail(std::move(line.error()));
    if (previous) line->keep_take_hashes(previous->text);

    if (sanitize) {
      // A line without a stem of its own uses its id, here already the repaired one.
      const std::string stem = stem_of(*line);
      std::string repaired =
          script::detail::unique_name(stem, true, taken_stems, reserved_stems, stem_suffixes);
      if (repaired != stem) {
        report.warnings.push_back({number, "file_stem", stem, repaired});
        line->file_stem = std::move(repaired);
      }
    }
    const std::string stem_key = lower(stem_of(*line));
    if (taken_stems.contains(stem_key)) return fail("Duplicate file stem " + stem_of(*line));
    taken_stems.insert(stem_key);

    // Just the rows that set or change a parent are checked later, so a line whose old parent link
    // is already broken can still be updated.
    if (line->variant_of && (!previous || previous->variant_of != line->variant_of))
      new_parents.insert(line->id);
    if (report.preview.size() < 3) report.preview.push_back(line->id);
    imported.push_back(std::move(*line));
  }

  std::vector<Line> kept;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (updated[i]) continue;
    Line line = lines[i];
    // Episode lines are kept as they are in each mode, never dropped or archived.
    if (!line.episode_id()) {
      if (mode == Mode::replace && line.takes.empty()) continue;
      if (options.archive_missing || mode == Mode::replace) line.archived = true;
    }
    kept.push_back(std::move(line));
  }

  // Counted now because the vector is moved from below.
  report.imported = imported.size();
  Project result = *this;
  // Append puts the new lines after the existing ones; the other modes put the rows first, in
  // script order, followed by the lines they did not name.
  std::vector<Line>& first = mode == Mode::append ? kept : imported;
  std::vector<Line>& second = mode == Mode::append ? imported : kept;
  result.lines = std::move(first);
  result.lines.insert(result.lines.end(), std::make_move_iterator(second.begin()),
                      std::make_move_iterator(second.end()));
  if (auto valid = result.check(); !valid) return fail(std::move(valid.error()));
  // Collected by id from the finished list, because the lines have moved since the loop. Checking
  // this late also lets a row name a parent that comes further down the script.
  std::vector<const Line*> parented;
  for (const Line& line : result.lines)
    if (new_parents.contains(line.id)) parented.push_back(&line);
  if (auto valid = result.check_parents(parented); !valid) return fail(std::move(valid.error()));
  *this = std::move(result);
  return report;
}

}  // namespace quorvel_core
