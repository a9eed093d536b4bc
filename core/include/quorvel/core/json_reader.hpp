#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvel/core/json.hpp"

namespace quorvel_core::json {

// A pull reader over JSON text. Records read themselves through it in one pass, so errors can
// name where in the text they happened ("{} at line {} column {}").
class Reader {
 public:
  enum class Kind { null, boolean, number, string, array, object };

  // With `positions` off (text made from an in-memory value), errors carry no position.
  explicit Reader(std::string_view text, bool positions = true)
      : text_(text), positions_(positions) {}

  // The kind of the next value, without consuming it.
  Result<Kind> peek();

  Status begin_object();
  // The next key of the current object (its ':' consumed), or nothing at the closing brace.
  // The view stays valid until the next call that reads a string.
  Result<std::optional<std::string_view>> next_key();
  Status begin_array();
  // True when another element follows in the current array; false at the closing bracket.
  Result<bool> next_element();

  Result<std::string> string(std::string_view expected = "a string");
  Result<std::optional<std::string>> optional_string();
  Result<bool> boolean(std::string_view expected = "a boolean");
  // An integer within [0, max]; fractions, exponents and signs are refused.
  Result<uint64_t> unsigned_integer(uint64_t max, std::string_view expected);
  Result<double> number(std::string_view expected = "f64");
  Result<bool> null_next();  // consumes a null when one comes next
  Result<Value> value();
  Status skip();
  // Only white space may remain.
  Status finish();

  // Where the reader stands, and a return to such a place, so that a value skipped earlier can
  // be read later. Only positions between values of the current object or array are meaningful.
  size_t offset() const { return pos_; }
  void seek(size_t offset) { pos_ = offset; }

  // Errors at the current position, or at the end of the last key read.
  Error error(std::string message) const;
  Error error_at_key(std::string message) const;
  // "invalid type: {what the next value is}, expected {expected}" for the next value.
  Error invalid_type(std::string_view expected);

 private:
  void skip_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c > ' ' || (c != ' ' && c != '\n' && c != '\r' && c != '\t')) return;
      ++pos_;
    }
  }
  // Reads a string token; the view points into the text or into `scratch_`.
  Result<std::string_view> parse_string_view();
  Error error_at(size_t offset, std::string message) const;
  Result<std::string> parse_string_token();
  Status scan_number(size_t& begin, size_t& end, bool& integral);
  std::string describe_next();
  Status enter();

  std::string_view text_;
  std::string scratch_;
  size_t pos_ = 0;
  size_t key_end_ = 0;
  int depth_ = 0;
  bool first_ = false;
  bool positions_;
};

}  // namespace quorvel_core::json
