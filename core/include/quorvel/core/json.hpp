#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quorvel/core/error.hpp"

namespace quorvel_core::json {

// Any JSON value; objects keep their members in the order read.
using Value = nlohmann::ordered_json;
// Maps of further keys, ordered by key bytes.
using Map = std::map<std::string, Value>;

enum class Style { compact, pretty };

// Writes a value: two-space indentation when pretty, `[]` and `{}` for empty containers, only the
// escapes JSON requires (lowercase \u00xx), non-ASCII raw, no final newline. Invalid UTF-8 in a
// string is written as U+FFFD rather than failing.
std::string write(const Value& value, Style style = Style::compact);

// Reads any JSON value. Errors carry the position as "{} at line {} column {}".
Result<Value> parse(std::string_view text);

// Nesting deeper than this is refused when reading, so hostile files cannot exhaust the stack.
inline constexpr int max_depth = 128;

}  // namespace quorvel_core::json
