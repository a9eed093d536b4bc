#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quorvel/core/error.hpp"

// Comma-separated values as RFC 4180 has them: double quotes around fields that hold commas,
// quotes or line breaks, a quote inside doubled.
namespace quorvel_core::csv {

using Record = std::vector<std::string>;

// Every record of the text. The first record fixes the field count: a later record with more or
// fewer fields is refused, as is a quoted field that never closes. Records end at CRLF, LF or
// CR; empty lines between records are skipped.
Result<std::vector<Record>> read(std::string_view text);

// A field as written: quoted only when it holds a comma, a double quote, CR or LF.
std::string field(std::string_view text);

// Appends one record and its line break.
void append(std::string& out, const Record& record);

}  // namespace quorvel_core::csv
