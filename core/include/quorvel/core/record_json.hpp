#pragma once

#include <string>
#include <string_view>

#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/transcript.hpp"

// The one JSON form of each record, the same in pretty text, compact text and in-memory values.
namespace quorvel_core::json {

// Reads a record from JSON text; errors end with " at line {} column {}".
template <class T>
Result<T> read(std::string_view text);

// Reads a record from an in-memory value; errors carry no position.
template <class T>
Result<T> from_value(const Value& value);

// Writes a record as text.
template <class T>
std::string write_record(const T& record, Style style = Style::compact);

// Writes a record as an in-memory value.
template <class T>
Value to_value(const T& record);

}  // namespace quorvel_core::json
