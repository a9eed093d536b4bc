/*
 * Renders the project's script as CSV, JSON or Markdown text. `Project::script` first picks the
 * lines that belong to no episode, as pointers into the project, and hands them in project order
 * to one writer. CSV and JSON are built from each line's `summary()`, while Markdown reads the
 * line's fields directly, so a new field has to be added to each path separately.
 */
#include "quorvel/core/csv.hpp"
#include "quorvel/core/script.hpp"
#include "script_text.hpp"

namespace quorvel_core {

namespace {

// These names are both the header cells and the keys looked up in `summary()`; a key that is
// absent there gives an empty cell. Import ignores the last three columns.
constexpr const char* csv_columns[] = {
    "id",   "file_stem",  "character", "chapter", "scene",          "direction",  "locale",
    "tags", "variant_of", "text",      "status",  "active_take_id", "duration_ms"};

// Archived lines are exported as well; belonging to an episode is the sole reason to leave one
// out.
std::vector<const Line*> exported_lines(const std::vector<Line>& lines) {
  std::vector<const Line*> out;
  for (const Line& line : lines)
    if (!line.episode_id()) out.push_back(&line);
  return out;
}

// Lists are joined with semicolons, which import splits again: ["a", "b"] gives "a;b". Numbers and
// other values are written as JSON.
std::string cell(const json::Value& summary, const char* column) {
  const auto found = summary.find(column);
  if (found == summary.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  if (found->is_array()) {
    std::string joined;
    // A flag rather than an index, since skipped items must not leave a leading semicolon.
    bool first = true;
    for (const json::Value& item : *found) {
      if (!item.is_string()) continue;
      if (!first) joined += ';';
      joined += item.get_ref<const std::string&>();
      first = false;
    }
    return joined;
  }
  return json::write(*found);
}

std::string csv_script(const std::vector<const Line*>& lines) {
  std::string out;
  csv::append(out, csv::Record(std::begin(csv_columns), std::end(csv_columns)));
  for (const Line* line : lines) {
    const json::Value summary = line->summary();
    csv::Record record;
    for (const char* column : csv_columns) record.push_back(cell(summary, column));
    csv::append(out, record);
  }
  return out;
}

std::string json_script(const std::vector<const Line*>& lines) {
  json::Value list = json::Value::array();
  for (const Line* line : lines) list.push_back(line->summary());
  return json::write(list, json::Style::pretty);
}

// One field line holds one text line, so line breaks become <br>.
std::string one_line(std::string_view text) {
  // CRLF has to be replaced first, or each one would turn into two <br>.
  return script::detail::replace_all(
      script::detail::replace_all(script::detail::replace_all(text, "\r\n", "<br>"), "\n", "<br>"),
      "\r", "<br>");
}

// The id goes in braces after the title: "# c1 {c1}". Without an id the fallback is the title and
// the braces are empty: "# Chapter {}".
void heading(std::string& out, std::string_view hashes, const std::optional<std::string>& id,
             std::string_view fallback) {
  out += hashes;
  out += ' ';
  out += id ? *id : fallback;
  out += " {";
  if (id) out += *id;
  out += "}\n\n";
}

std::string markdown_script(const std::vector<const Line*>& lines) {
  std::string out;
  // Each line is compared with the one before it, so a chapter that comes back later gets a second
  // heading, and leading lines without a chapter get none.
  std::optional<std::string> chapter;
  std::optional<std::string> scene;
  for (const Line* line : lines) {
    if (line->chapter != chapter) {
      heading(out, "#", line->chapter, "Chapter");
      // Forgetting the scene makes a scene of the same id in the new chapter get its own heading.
      scene.reset();
    }
    if (line->scene != scene) heading(out, "##", line->scene, "Scene");
    out += "### " + line->id + "\n";
    std::string tags;
    for (size_t i = 0; i < line->tags.size(); ++i) tags += (i ? ";" : "") + line->tags[i];
    const std::pair<const char*, std::optional<std::string>> fields[] = {
        {"Character", line->character},
        {"Direction", line->direction},
        {"File name", line->file_stem},
        {"Locale", line->locale},
        {"Tags", tags},
        {"Variant of", line->variant_of}};
    for (const auto& [name, value] : fields) {
      if (!value || value->empty()) continue;
      out += "**";
      out += name;
      out += ":** " + one_line(*value) + "\n";
    }
    // Unlike the fields above, the dialogue keeps its line breaks.
    out += "\n" + line->text + "\n\n";
    chapter = line->chapter;
    scene = line->scene;
  }
  return out;
}

}  // namespace

Result<std::string> Project::script(std::string_view format) const {
  const std::vector<const Line*> exported = exported_lines(lines);
  if (format == "csv") return csv_script(exported);
  if (format == "json") return json_script(exported);
  if (format == "md" || format == "markdown") return markdown_script(exported);
  return fail("Expected csv, json or md");
}

}  // namespace quorvel_core
