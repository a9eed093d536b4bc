/*
 * Reads single values out of a tool's JSON arguments. All lookups go through find, and the
 * optional readers treat a value of the wrong type like an absent one, so their callers fall back
 * to a default. Errors come from required_text and limit alone.
 */
#include "quorvel/cli/mcp/arguments.hpp"

#include "quorvel/core/unicode.hpp"

namespace quorvel_cli::mcp::args {

namespace json = quorvel_core::json;
using json::Value;

// The pointer leads into `arguments` and is valid only while that value lives unchanged.
const Value* find(const Value& arguments, std::string_view name) {
  if (!arguments.is_object()) return nullptr;
  const auto found = arguments.find(name);
  return found == arguments.end() ? nullptr : &*found;
}

// A missing, non-text or blank value gives the same error.
quorvel_core::Result<std::string> required_text(const Value& arguments, std::string_view name) {
  const Value* value = find(arguments, name);
  if (!value || !value->is_string() ||
      quorvel_core::unicode::blank(value->get_ref<const std::string&>()))
    return quorvel_core::fail("Provide " + std::string(name));
  return value->get<std::string>();
}

std::optional<std::string> text(const Value& arguments, std::string_view name) {
  const Value* value = find(arguments, name);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<uint64_t> count(const Value& arguments, std::string_view name) {
  const Value* value = find(arguments, name);
  if (!value) return std::nullopt;
  // Unsigned values are taken first because those above the int64_t range would not survive the
  // signed read below. So 5 gives 5, while -1 and 2.0 give nothing.
  if (value->is_number_unsigned()) return value->get<uint64_t>();
  if (value->is_number_integer() && value->get<int64_t>() >= 0)
    return static_cast<uint64_t>(value->get<int64_t>());
  return std::nullopt;
}

std::optional<bool> boolean(const Value& arguments, std::string_view name) {
  const Value* value = find(arguments, name);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

bool is_true(const Value& arguments, std::string_view name) {
  return boolean(arguments, name).value_or(false);
}

quorvel_core::Result<uint64_t> limit(const Value& arguments, const PageSize& page) {
  // An absent limit, or one that is not a whole number from 0 up, becomes the fallback. An
  // explicit 0 is kept and then refused.
  const uint64_t asked = count(arguments, "limit").value_or(page.fallback);
  if (asked < 1 || asked > page.most) return quorvel_core::fail(page.message);
  return asked;
}

uint64_t offset(const Value& arguments) {
  return count(arguments, "offset").value_or(0);
}

Value next_offset(uint64_t next, uint64_t total) {
  // Null marks the last page: with a total of 150, next 100 gives 100 and next 150 gives null.
  return next < total ? Value(next) : Value(nullptr);
}

}  // namespace quorvel_cli::mcp::args
