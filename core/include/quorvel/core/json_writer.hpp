#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/core/json.hpp"

namespace quorvel_core::json {

// Streams JSON text. Records write themselves through it, so their text is produced in one pass
// without building an intermediate value.
class Writer {
 public:
  explicit Writer(Style style = Style::compact) : style_(style) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void null();
  void boolean(bool value);
  void u64(uint64_t value);
  void i64(int64_t value);
  void f64(double value);  // shortest text that reads back the same; integral values get ".0"
  void string(std::string_view text);
  void value(const Value& value);

  std::string take() { return std::move(out_); }
  const std::string& text() const { return out_; }

 private:
  void before_value();
  void newline_indent();

  struct Frame {
    bool empty = true;
  };
  std::string out_;
  Style style_;
  std::vector<Frame> stack_;
  bool after_key_ = false;
};

// Appends `text` as a JSON string literal; invalid UTF-8 becomes U+FFFD.
void append_quoted(std::string& out, std::string_view text);
// Appends the shortest digits that read back to the same double, in plain decimals between 1e-5
// and 1e16 (integral values with ".0"), with an exponent outside; non-finite values become null.
void append_double(std::string& out, double value);

}  // namespace quorvel_core::json
