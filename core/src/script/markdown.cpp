/*
 * Turns Markdown text into a list of JSON row objects, in one of two layouts. The text is split
 * into numbered lines, and the first non-blank one decides: a pipe in it means a table, unless it
 * starts with "#"; anything else is read as dialogue under headings. Table headers go through the
 * column map, while dialogue takes its field names from a fixed list. Either layout fails when it
 * yields no row.
 */
#include <algorithm>
#include <optional>

#include "quorvel/core/script.hpp"
#include "quorvel/core/unicode.hpp"
#include "script_text.hpp"
#include "table_row.hpp"

namespace quorvel_core::script {

namespace {

// The text is a view into the script given to markdown(), so it must not outlive that script.
struct NumberedLine {
  size_t number = 0;  // 0-based
  std::string_view text;
};

// Every line with its number, leaving out only the blank lines at the start.
std::vector<NumberedLine> numbered_lines(std::string_view text) {
  std::vector<NumberedLine> lines;
  size_t number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A newline at the very end leaves nothing behind it, so "a\n" is one line, not two.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Later blank lines stay because they can be part of spoken text. Skipped ones still raise the
    // number, so error messages match the source.
    if (!lines.empty() || !unicode::blank(line)) lines.push_back({number, line});
    ++number;
  }
  return lines;
}

std::string no_dialogue() {
  return "No Markdown dialogue at line 1";
}

// Cells of a table row. An escaped pipe is cell text, never a cell border, also when it ends
// the last cell.
std::vector<std::string> table_cells(std::string_view line) {
  line = unicode::trim(line);
  // Outer pipes go, but not the pipe of a final "\|".
  while (line.starts_with('|')) line.remove_prefix(1);
  while (line.ends_with('|') && !line.ends_with("\\|")) line.remove_suffix(1);
  std::vector<std::string> cells;
  std::string cell;
  // "<br>" becomes a newline only here, after the lines and cells have been split, so it cannot
  // break a row apart.
  const auto finish = [&] {
    cells.push_back(detail::replace_all(unicode::trim(cell), "<br>", "\n"));
    cell.clear();
  };
  for (size_t at = 0; at < line.size(); ++at) {
    // Only a backslash before a pipe is dropped: "a\|b|c" gives the cells "a|b" and "c".
    if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] == '|') {
      cell += '|';
      ++at;
    } else if (line[at] == '|') {
      finish();
    } else {
      cell += line[at];
    }
  }
  finish();
  return cells;
}

// Each cell needs at least one dash, with optional colons around it: ":---:" passes, ":" and an
// empty cell do not.
bool separator_row(std::string_view line) {
  for (const std::string& cell : table_cells(line)) {
    const std::string_view dashes = detail::trim_char(cell, ':');
    if (dashes.empty() || dashes.find_first_not_of('-') != std::string_view::npos) return false;
  }
  return true;
}

// Expects at least one line, which markdown() checks. Some header must map to "text", and the
// separator must directly follow the header.
Result<std::vector<json::Value>> table(const std::vector<NumberedLine>& lines,
                                       std::string_view column_map) {
  std::vector<std::string> fields;
  for (const std::string& header : table_cells(lines[0].text))
    fields.push_back(column(header, column_map));
  const bool has_text = std::find(fields.begin(), fields.end(), "text") != fields.end();
  if (!has_text || lines.size() < 2 || !separator_row(lines[1].text))
    return fail("Invalid Markdown table at line 1 or 2");
  std::vector<json::Value> rows;
  for (size_t i = 2; i < lines.size(); ++i) {
    if (unicode::blank(lines[i].text)) continue;
    std::vector<std::string> cells = table_cells(lines[i].text);
    // table_row() would silently ignore surplus cells, so a row of the wrong width is refused
    // before it gets there.
    if (cells.size() != fields.size())
      return fail("Invalid table at line " + std::to_string(lines[i].number + 1));
    rows.push_back(detail::table_row(fields, cells));
  }
  if (rows.empty()) return fail(no_dialogue());
  return rows;
}

// The level (1 to 3) of a heading line, or 0.
int heading_level(std::string_view line) {
  // The hashes must be followed by a space or the line's end: "## A" gives 2, while "#A" and "####
  // A" give 0 and are handled as ordinary lines.
  for (int level = 3; level >= 1; --level) {
    const std::string_view hashes = std::string_view("###").substr(0, static_cast<size_t>(level));
    if (line == hashes ||
        (line.starts_with(hashes) && line.size() > hashes.size() && line[hashes.size()] == ' '))
      return level;
  }
  return 0;
}

// "Part One {p1}" names p1; without braces the words are lower-cased and joined by "_".
std::string heading_name(std::string_view text) {
  // For "Part One {p1}" the brace is at 9 and the size is 13, so 13 - 9 - 2 = 2 characters are
  // taken from 10.
  const size_t open = text.rfind('{');
  if (text.ends_with('}') && open != std::string_view::npos)
    return std::string(text.substr(open + 1, text.size() - open - 2));
  const std::string folded = detail::lower(text);
  std::string name;
  // A run of white space is written as one "_" and only once another character follows, so the
  // name neither starts nor ends with one made from a space.
  bool gap = false;
  for (size_t at = 0; at < folded.size();) {
    const unicode::CodePoint next = unicode::decode(folded, at);
    if (next.valid && unicode::is_white_space(next.value)) {
      gap = !name.empty();
    } else {
      if (gap) name += '_';
      gap = false;
      name.append(folded, at, next.length);
    }
    at += next.length;
  }
  return name;
}

// The field a "**Key:** value" line sets, or none when the key is no line field.
std::optional<std::string> field_key(std::string_view key) {
  std::string name = detail::lower(key);
  if (name == "variant of") name = "variant_of";
  if (name == "file name") name = "file_stem";
  static const char* const known[] = {
      "id",   "file_stem",  "character", "chapter", "scene",          "direction",  "locale",
      "tags", "variant_of", "text",      "status",  "active_take_id", "duration_ms"};
  for (const char* candidate : known)
    if (name == candidate) return name;
  return std::nullopt;
}

// At most one row is open at a time. A level 3 heading opens it with the current chapter and
// scene, the lines below fill it, and the next heading of levels 1 to 3 or the end of input closes
// it.
Result<std::vector<json::Value>> dialogue(const std::vector<NumberedLine>& lines) {
  std::vector<json::Value> rows;
  std::string chapter;
  std::string scene;
  std::optional<json::Value> open;
  // Blank lines before the next heading were added to the text as they came, so its end is trimmed
  // here.
  const auto close = [&] {
    if (!open) return;
    json::Value& text = (*open)["text"];
    if (text.is_string()) text = std::string(detail::trim_end(text.get_ref<const std::string&>()));
    rows.push_back(std::move(*open));
    open.reset();
  };
  for (const NumberedLine& numbered : lines) {
    const std::string_view line = unicode::trim(numbered.text);
    if (const int level = heading_level(line)) {
      close();
      std::string_view text = line;
      while (text.starts_with('#')) text.remove_prefix(1);
      text = unicode::trim(text);
      if (level == 3) {
        open = json::Value::object();
        (*open)["id"] = std::string(text);
        (*open)["chapter"] = chapter;
        (*open)["scene"] = scene;
        (*open)["text"] = "";
      } else if (level == 2) {
        scene = heading_name(text);
      } else {
        chapter = heading_name(text);
        // A scene belongs to its chapter, so rows after a new chapter heading have an empty scene
        // until the next level 2 heading.
        scene.clear();
      }
      continue;
    }
    // Outside a row, before the first level 3 heading or after a level 1 or 2 heading, only blank
    // lines may stand.
    if (!open) {
      if (line.empty()) continue;
      return fail("Unexpected Markdown at line " + std::to_string(numbered.number + 1));
    }
    if (line.starts_with("**")) {
      // In "**Text:** Hi" the match is at 6, so the key is the 4 characters from 2 and the value
      // starts at 9. An unknown key leaves the line to the spoken text below.
      const size_t end = line.find(":**", 2);
      if (end != std::string_view::npos) {
        if (auto key = field_key(line.substr(2, end - 2))) {
          (*open)[*key] = detail::replace_all(unicode::trim(line.substr(end + 3)), "<br>", "\n");
          continue;
        }
      }
    }
    json::Value& text = (*open)["text"];
    if (!text.is_string()) text = "";
    std::string& so_far = text.get_ref<std::string&>();
    // Empty lines ahead of the first words add no newline. The untrimmed line is stored, which
    // keeps its indentation.
    if (so_far.empty()) {
      so_far.assign(numbered.text);
    } else {
      so_far += '\n';
      so_far.append(numbered.text);
    }
  }
  close();
  if (rows.empty()) return fail(no_dialogue());
  return rows;
}

}  // namespace

Result<std::vector<json::Value>> markdown(std::string_view text, std::string_view column_map) {
  const std::vector<NumberedLine> lines = numbered_lines(text);
  if (lines.empty()) return fail(no_dialogue());
  const std::string_view first = unicode::trim(lines[0].text);
  // The "#" test keeps a heading such as "# A | B" from being read as a table.
  if (first.find('|') != std::string_view::npos && !first.starts_with('#'))
    return table(lines, column_map);
  return dialogue(lines);
}

}  // namespace quorvel_core::script
