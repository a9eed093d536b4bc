#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "quorvel/core/json_reader.hpp"

namespace quorvel_core::json::detail {

// What a record looks like to the reader: its name in errors, its keys in table order, which of
// them are required, and whether the array form is accepted.
template <size_t N>
struct Shape {
  std::string_view name;
  std::array<std::string_view, N> fields;
  uint32_t required = 0;
  bool array_form = false;
  // Fields that `read_field` only notes down, to be read after the whole object: their
  // repetitions are not refused here.
  uint32_t deferred = 0;
};

// Reads one record. `read_field(index)` converts the value of the field at `index`; unknown keys
// go to `extra` when the record keeps them, else they are skipped.
template <size_t N, class ReadField>
Status read_struct(Reader& reader, const Shape<N>& shape, ReadField&& read_field, Map* extra) {
  auto kind = reader.peek();
  if (!kind) return tl::unexpected(kind.error());
  const std::string expected = "struct " + std::string(shape.name);
  if (*kind == Reader::Kind::object) {
    if (auto begun = reader.begin_object(); !begun) return begun;
    uint32_t seen = 0;
    while (true) {
      auto key = reader.next_key();
      if (!key) return tl::unexpected(key.error());
      if (!*key) break;
      size_t index = N;
      for (size_t i = 0; i < N; ++i) {
        if (shape.fields[i] == **key) {
          index = i;
          break;
        }
      }
      if (index < N) {
        if ((seen & (1u << index)) && !(shape.deferred & (1u << index))) {
          return fail(reader.error_at_key("duplicate field `" + std::string(**key) + "`"));
        }
        seen |= 1u << index;
        if (auto read = read_field(index); !read) return read;
      } else if (extra) {
        std::string name(**key);  // the view dies with the next string read
        auto value = reader.value();
        if (!value) return tl::unexpected(value.error());
        (*extra)[std::move(name)] = std::move(*value);
      } else if (auto skipped = reader.skip(); !skipped) {
        return skipped;
      }
    }
    for (size_t i = 0; i < N; ++i) {
      if ((shape.required & (1u << i)) && !(seen & (1u << i))) {
        return fail(reader.error("missing field `" + std::string(shape.fields[i]) + "`"));
      }
    }
    return {};
  }
  if (*kind == Reader::Kind::array && shape.array_form) {
    if (auto begun = reader.begin_array(); !begun) return begun;
    size_t count = 0;
    while (true) {
      auto more = reader.next_element();
      if (!more) return tl::unexpected(more.error());
      if (!*more) break;
      if (count >= N) {
        if (auto skipped = reader.skip(); !skipped) return skipped;
        ++count;
        continue;
      }
      if (auto read = read_field(count); !read) return read;
      ++count;
    }
    if (count > N) {
      return fail(reader.error("invalid length " + std::to_string(count) +
                               ", expected fewer elements in array"));
    }
    for (size_t i = count; i < N; ++i) {
      if (shape.required & (1u << i)) {
        return fail(reader.error("invalid length " + std::to_string(count) + ", expected " +
                                 expected + " with " + std::to_string(N) + " elements"));
      }
    }
    return {};
  }
  return fail(reader.invalid_type(expected));
}

// Reads a JSON array, calling `read_element()` for each element.
template <class ReadElement>
Status read_list(Reader& reader, ReadElement&& read_element) {
  if (auto begun = reader.begin_array(); !begun) return begun;
  while (true) {
    auto more = reader.next_element();
    if (!more) return tl::unexpected(more.error());
    if (!*more) return {};
    if (auto read = read_element(); !read) return read;
  }
}

}  // namespace quorvel_core::json::detail
