// Our own reader and writer: the project needs only strict RFC 4180 with line numbers in its
// errors, and no well-kept C++ CSV library is packaged for Debian.
#include "quorvel/core/csv.hpp"

#include <string>

namespace quorvel_core::csv {

namespace {

bool ends_field(char c) {
  return c == ',' || c == '\r' || c == '\n';
}

// Steps over a line break at `pos` (CRLF counts once) and counts it.
void skip_break(std::string_view text, size_t& pos, size_t& line) {
  // The caller must have checked that `pos` is on a CR or LF. A lone CR counts as a break too.
  if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
  ++pos;
  ++line;
}

std::string at_line(size_t line) {
  return "Invalid CSV at line " + std::to_string(line) + ": ";
}

}  // namespace

// Returns all records or the first error. The first record is the header and sets the field count
// for the rest; text that is empty or has just line breaks gives no records.
Result<std::vector<Record>> read(std::string_view text) {
  std::vector<Record> records;
  size_t pos = 0;
  size_t line = 1;
  while (pos < text.size()) {
    if (text[pos] == '\r' || text[pos] == '\n') {
      skip_break(text, pos, line);
      continue;
    }
    // A quoted field can span lines, so a wrong field count is reported where the record began.
    const size_t record_line = line;
    Record record;
    for (;;) {
      std::string value;
      // A quote opens a quoted field only as its first character; in `a"b` it is plain text.
      if (pos < text.size() && text[pos] == '"') {
        const size_t open_line = line;
        ++pos;
        for (;;) {
          if (pos >= text.size()) return fail(at_line(open_line) + "a quoted field is not closed");
          const char c = text[pos];
          if (c == '"') {
            if (pos + 1 < text.size() && text[pos + 1] == '"') {
              value += '"';
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          if (c == '\r' || c == '\n') {
            // The break is copied exactly as written, CRLF included; `skip_break` is used to keep
            // the line count right.
            const size_t start = pos;
            skip_break(text, pos, line);
            value.append(text.substr(start, pos - start));
            continue;
          }
          value += c;
          ++pos;
        }
        if (pos < text.size() && !ends_field(text[pos]))
          return fail(at_line(line) + "text after a closing quote");
      } else {
        const size_t start = pos;
        while (pos < text.size() && !ends_field(text[pos])) ++pos;
        value.assign(text.substr(start, pos - start));
      }
      record.push_back(std::move(value));
      // After a comma another field always follows, even at the end of the text: "a," gives "a"
      // and an empty field.
      if (pos < text.size() && text[pos] == ',') {
        ++pos;
        continue;
      }
      break;
    }
    // The loop above ends only at a line break or the end of the text, so `skip_break`'s
    // precondition holds.
    if (pos < text.size()) skip_break(text, pos, line);
    if (!records.empty() && record.size() != records.front().size())
      return fail(at_line(record_line) + std::to_string(record.size()) +
                  " fields, but the header has " + std::to_string(records.front().size()));
    records.push_back(std::move(record));
  }
  return records;
}

// Quotes are doubled inside a quoted field, so `say "hi"` becomes `"say ""hi"""`. Text without a
// comma, quote or line break is written bare.
std::string field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

void append(std::string& out, const Record& record) {
  // A lone empty field would read back as an empty line, which readers skip.
  if (record.size() == 1 && record.front().empty()) {
    out += "\"\"\n";
    return;
  }
  for (size_t i = 0; i < record.size(); ++i) {
    if (i) out += ',';
    out += field(record[i]);
  }
  out += '\n';
}

}  // namespace quorvel_core::csv
