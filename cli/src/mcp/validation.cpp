/*
 * Checks a tool's arguments against a subset of JSON Schema and reports the first mismatch as a
 * message. validate_arguments tests a value's type, limits and choices, then hands objects and
 * arrays to validate_object and validate_array. Those two call it again for the values inside, so
 * nesting in the arguments follows nesting in the schema. The helpers before them only look up
 * schema members and word the messages.
 */
#include "quorvel/cli/mcp/validation.hpp"

#include <charconv>
#include <cstdio>
#include <string>

#include "quorvel/cli/mcp/protocol.hpp"

namespace quorvel_cli::mcp {

namespace json = quorvel_core::json;
using quorvel_core::fail;
using quorvel_core::Status;

namespace {

// A schema type must be a single name: a list of types or an unknown name matches nothing, so the
// value is refused. A number held as floating point does not count as an integer, even when it is
// whole.
bool type_matches(const json::Value& value, const json::Value& type) {
  if (!type.is_string()) return false;
  const std::string& name = type.get_ref<const std::string&>();
  if (name == "string") return value.is_string();
  if (name == "number") return value.is_number();
  // Counts and positions: whole numbers from zero up.
  if (name == "integer")
    return value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
  if (name == "boolean") return value.is_boolean();
  if (name == "array") return value.is_array();
  if (name == "object") return value.is_object();
  return false;
}

// Shortest decimal form without an exponent: 1, -120, 0.5.
std::string decimal(const json::Value& number) {
  if (number.is_number_unsigned()) return std::to_string(number.get<uint64_t>());
  if (number.is_number_integer()) return std::to_string(number.get<int64_t>());
  // The largest doubles need 309 digits in fixed form, which fits here. If the conversion fails
  // anyway, the number is written as JSON.
  char buffer[400];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, number.get<double>(), std::chars_format::fixed);
  if (written.ec != std::errc()) return json::write(number);
  return std::string(buffer, written.ptr);
}

void append_debug_text(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[16];
          std::snprintf(code, sizeof code, "\\u{%x}", static_cast<unsigned>(c));
          out += code;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The entry list as a developer's debug listing shows it: [String("wav"), Number(1)].
std::string debug_list(const json::Value& entries) {
  std::string out = "[";
  bool first = true;
  for (const json::Value& entry : entries) {
    if (!first) out += ", ";
    first = false;
    if (entry.is_string()) {
      out += "String(";
      append_debug_text(out, entry.get_ref<const std::string&>());
      out += ')';
    } else if (entry.is_number()) {
      out += "Number(" + json::write(entry) + ")";
    } else if (entry.is_boolean()) {
      out += entry.get<bool>() ? "Bool(true)" : "Bool(false)";
    } else if (entry.is_null()) {
      out += "Null";
    } else {
      // Arrays and objects inside the list are shown as plain JSON.
      out += json::write(entry);
    }
  }
  return out + "]";
}

// Gives null both for a missing key and for a value that is not an object, so callers need one
// test. The pointer refers into `object` and lasts no longer than it does.
const json::Value* member(const json::Value& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// Expects `value` to be an object, which validate_arguments has established. Missing names are
// reported before unexpected ones.
Status validate_object(const json::Value& value, const json::Value& schema) {
  if (const json::Value* required = member(schema, "required"); required && required->is_array()) {
    for (const json::Value& name : *required) {
      if (!name.is_string()) continue;
      if (!value.contains(name.get_ref<const std::string&>()))
        return fail("Missing " + name.get<std::string>());
    }
  }
  const json::Value* properties = member(schema, "properties");
  for (const auto& [name, argument] : value.items()) {
    // An argument must be declared in the schema. If there are no properties at all, only an empty
    // object passes.
    const json::Value* property = properties ? member(*properties, name.c_str()) : nullptr;
    if (!property) return fail("Unexpected argument. Check tools/list.");
    // Each level adds its own name as the error travels outwards: a bad `start_ms` inside `range`
    // is wrapped first with `start_ms` and then with `range`.
    if (Status checked = validate_arguments(argument, *property); !checked)
      return fail(std::move(checked.error()).context("Invalid " + name));
  }
  return {};
}

Status validate_array(const json::Value& value, const json::Value& schema) {
  if (const json::Value* least = member(schema, "minItems");
      least && least->is_number_unsigned() && value.size() < least->get<uint64_t>())
    return fail("Empty list");
  if (const json::Value* unique = member(schema, "uniqueItems");
      unique && unique->is_boolean() && unique->get<bool>()) {
    // Compares each pair once, so 4 items take up to 6 comparisons. The cost grows with the square
    // of the length.
    for (size_t i = 0; i < value.size(); ++i)
      for (size_t j = i + 1; j < value.size(); ++j)
        if (same_json(value[i], value[j])) return fail("Duplicate item");
  }
  // One schema serves the whole list, and an element's error is passed on without its position.
  if (const json::Value* items = member(schema, "items")) {
    for (const json::Value& element : value)
      if (Status checked = validate_arguments(element, *items); !checked) return checked;
  }
  return {};
}

}  // namespace

Status validate_arguments(const json::Value& value, const json::Value& schema) {
  // The type comes first because the later steps depend on it. A schema without one refuses the
  // value with "Expected null".
  const json::Value* type = member(schema, "type");
  if (!type || !type_matches(value, *type))
    return fail("Expected " + json::write(type ? *type : json::Value(nullptr)));
  if (value.is_number()) {
    // Both limits are inclusive: a minimum of 1 accepts 1 and refuses 0.
    const double number = value.get<double>();
    if (const json::Value* minimum = member(schema, "minimum");
        minimum && minimum->is_number() && number < minimum->get<double>())
      return fail("Minimum value is " + decimal(*minimum));
    if (const json::Value* maximum = member(schema, "maximum");
        maximum && maximum->is_number() && number > maximum->get<double>())
      return fail("Maximum value is " + decimal(*maximum));
  }
  if (const json::Value* choices = member(schema, "enum"); choices && choices->is_array()) {
    bool found = false;
    for (const json::Value& choice : *choices) found = found || same_json(value, choice);
    if (!found) return fail("Choose one of " + debug_list(*choices));
  }
  // The value's own checks have passed by now, so its contents are visited last. Strings, numbers
  // and booleans have nothing further to check.
  if (value.is_object()) return validate_object(value, schema);
  if (value.is_array()) return validate_array(value, schema);
  return {};
}

}  // namespace quorvel_cli::mcp
