/*
 * Loads a CSV, JSON or Markdown script and returns its rows as JSON objects. read_script() starts
 * from a file and parse_script() from text in memory; both check size and UTF-8 before they meet
 * in parse_checked(), which drops byte order marks and picks the parser by file extension.
 * column() turns headers and keys into field names, and table_row() pairs those names with cells
 * for CSV and for Markdown tables alike.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "quorvel/core/csv.hpp"
#include "quorvel/core/fd.hpp"
#include "quorvel/core/script.hpp"
#include "quorvel/core/unicode.hpp"
#include "script_text.hpp"
#include "table_row.hpp"

namespace quorvel_core::script {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

std::string too_large() {
  return "Script is larger than " + std::to_string(max_script_bytes >> 20) + " MiB";
}

// Reads at most one byte past the cap, so neither a huge file nor an endless device is taken
// into memory.
Result<std::string> read_capped(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a FIFO without a writer from hanging the caller; it reads as empty.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return fail_os("Cannot read " + path.string(), errno);
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    // A read interrupted by a signal has not failed, so it is simply tried again.
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail_os("Cannot read " + path.string(), errno);
    }
    if (got == 0) return out;
    // Checked before appending, so the string never grows past the cap; a script of exactly the
    // cap is accepted.
    if (out.size() + static_cast<size_t>(got) > max_script_bytes) return fail(too_large());
    out.append(buffer, static_cast<size_t>(got));
  }
}

// The offset in the message is 0-based and counts a leading byte order mark, since marks are
// removed only after this check.
Status check_utf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const unicode::CodePoint next = unicode::decode(text, at);
    if (!next.valid)
      return fail(Error::message("invalid byte at offset " + std::to_string(at))
                      .context("Script is not UTF-8 text"));
    at += next.length;
  }
  return {};
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && detail::ascii_lower(a) == detail::ascii_lower(b);
}

// The first record holds the headers. A short record just lacks its last fields, as table_row()
// stops at the shorter list.
Result<std::vector<json::Value>> parse_csv(std::string_view text, std::string_view column_map) {
  auto records = csv::read(text);
  if (!records) return fail(std::move(records.error()));
  std::vector<json::Value> rows;
  // Input without records gives an empty list, not an error. The return must come before front()
  // and size() - 1, which need at least one record.
  if (records->empty()) return rows;
  std::vector<std::string> fields;
  for (const std::string& header : records->front()) fields.push_back(column(header, column_map));
  rows.reserve(records->size() - 1);
  for (size_t i = 1; i < records->size(); ++i)
    rows.push_back(detail::table_row(fields, (*records)[i]));
  return rows;
}

Result<std::vector<json::Value>> parse_json(std::string_view text, std::string_view column_map) {
  auto value = json::parse(text);
  if (!value) return fail(std::move(value.error()));
  // Points into the parsed value, either at the whole document or at its "lines" member. An object
  // without "lines" then fails the array test.
  const json::Value* list = &*value;
  if (value->is_object() && value->contains("lines")) list = &(*value)["lines"];
  if (!list->is_array()) return fail("Expected a JSON array of lines");
  std::vector<json::Value> rows;
  rows.reserve(list->size());
  for (const json::Value& item : *list) {
    if (!item.is_object()) return fail("Expected a line object");
    json::Value row = json::Value::object();
    // Members keep their JSON types, unlike CSV cells, which are all strings. If two keys map to
    // one field, such as "prompt" and "text", the one visited later wins.
    for (const auto& [key, member] : item.items()) row[column(key, column_map)] = member;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

namespace detail {

json::Value table_row(const std::vector<std::string>& fields,
                      const std::vector<std::string>& cells) {
  json::Value row = json::Value::object();
  const size_t count = std::min(fields.size(), cells.size());
  for (size_t i = 0; i < count; ++i) row[fields[i]] = cells[i];
  return row;
}

}  // namespace detail

// The map is a comma-separated list of field=header entries, and the first match wins. With
// "text=Words,id=Key", the header " WORDS " becomes "words", matches the first entry and gives
// "text".
std::string column(std::string_view header, std::string_view column_map) {
  const std::string key = detail::lower(unicode::trim(header));
  while (!column_map.empty()) {
    const size_t comma = column_map.find(',');
    const std::string_view entry = column_map.substr(0, comma);
    column_map =
        comma == std::string_view::npos ? std::string_view() : column_map.substr(comma + 1);
    const size_t equals = entry.find('=');
    // An entry without "=" is passed over, not reported.
    if (equals == std::string_view::npos) continue;
    if (equal_ignoring_ascii_case(unicode::trim(entry.substr(equals + 1)), key))
      return std::string(unicode::trim(entry.substr(0, equals)));
  }
  // The built-in aliases apply only when the map had no match, so the map can override them. A
  // header known to neither is returned trimmed and lower-cased.
  if (key == "notes" || key == "comments") return "direction";
  if (key == "prompt" || key == "content" || key == "dialogue" || key == "line") return "text";
  if (key == "line_id" || key == "filename" || key == "file_name") return "id";
  if (key == "speaker") return "character";
  if (key == "language") return "locale";
  return key;
}

namespace {

enum class Reader { csv, json, markdown };

// Goes by the extension alone, never the content: "Script.CSV" gives ".CSV", then "csv". A path
// without an extension is refused.
Result<Reader> reader_for(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  extension = detail::ascii_lower(extension);
  if (extension == "csv") return Reader::csv;
  if (extension == "json") return Reader::json;
  if (extension == "md" || extension == "markdown") return Reader::markdown;
  return fail("Choose a CSV, JSON or Markdown script");
}

// `text` is UTF-8 already.
Result<std::vector<json::Value>> parse_checked(const std::filesystem::path& path,
                                               std::string_view text, std::string_view column_map) {
  while (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  // Size and encoding were checked earlier, so those errors are reported ahead of an unknown file
  // type.
  auto reader = reader_for(path);
  if (!reader) return fail(std::move(reader.error()));
  switch (*reader) {
    case Reader::csv:
      return parse_csv(text, column_map);
    case Reader::json:
      return parse_json(text, column_map);
    case Reader::markdown:
      break;
  }
  return markdown(text, column_map);
}

}  // namespace

Result<std::vector<json::Value>> parse_script(const std::filesystem::path& path,
                                              std::string_view text, std::string_view column_map) {
  // The cheap size test comes first, so text over the cap is not scanned for UTF-8. The path
  // serves only for its extension; no file is opened.
  if (text.size() > max_script_bytes) return fail(too_large());
  // Text handed in by a caller is held to the same rule as a file.
  if (auto utf8 = check_utf8(text); !utf8) return fail(std::move(utf8.error()));
  return parse_checked(path, text, column_map);
}

Result<std::vector<json::Value>> read_script(const std::filesystem::path& path,
                                             std::string_view column_map) {
  // The cap is enforced while reading, so no size test is needed here.
  auto text = read_capped(path);
  if (!text) return fail(std::move(text.error()));
  if (auto utf8 = check_utf8(*text); !utf8) return fail(std::move(utf8.error()));
  return parse_checked(path, *text, column_map);
}

}  // namespace quorvel_core::script
