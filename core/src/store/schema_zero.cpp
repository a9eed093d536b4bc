#include "schema_zero.hpp"

#include "quorvel/core/json_reader.hpp"

namespace quorvel_core::store_detail {

Result<bool> schema_zero(std::string_view text) {
  json::Reader reader(text);
  auto kind = reader.peek();
  if (!kind) return fail(std::move(kind.error()));
  if (*kind != json::Reader::Kind::object) {
    if (auto whole = json::parse(text); !whole) return fail(std::move(whole.error()));
    return false;
  }
  if (auto opened = reader.begin_object(); !opened) return fail(std::move(opened.error()));
  for (;;) {
    auto key = reader.next_key();
    if (!key) return fail(std::move(key.error()));
    if (!*key) break;
    if (**key != "schema_version") {
      if (auto skipped = reader.skip(); !skipped) return fail(std::move(skipped.error()));
      continue;
    }
    // The text was read as a project before (which refuses a repeated key) or written by us,
    // so the first top-level schema_version is the only one and the rest need not be read.
    auto value = reader.value();
    if (!value) return fail(std::move(value.error()));
    return value->is_number_integer() && *value == 0;
  }
  if (auto finished = reader.finish(); !finished) return fail(std::move(finished.error()));
  return false;
}

}  // namespace quorvel_core::store_detail
