/*
 * Turns values into JSON text, either compact or with line breaks and two-space indentation.
 * Writer appends to one string, and its stack of open containers together with the after-key flag
 * decides where commas, line breaks and indents go. Calls must therefore come in document order: a
 * key before its value in an object, and one end call for each begin. Strings and doubles go
 * through two free functions that know nothing of that state.
 */
#include "quorvel/core/json_writer.hpp"

#include "quorvel/core/unicode.hpp"

#include <charconv>
#include <cmath>

namespace quorvel_core::json {

// Valid UTF-8 beyond ASCII is copied as it is; only quotes, backslashes and bytes below 0x20 are
// escaped.
void append_quoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    // Copy the longest run that needs no escaping in one go.
    size_t run = i;
    while (run < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[run]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++run;
    }
    out.append(text.data() + i, run - i);
    i = run;
    if (i >= text.size()) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const unicode::CodePoint next = unicode::decode(text, i);
      const size_t length = next.valid ? next.length : 0;
      // A byte that starts no valid sequence becomes U+FFFD, and only that one byte is passed
      // over, so decoding resumes at the very next one.
      if (length == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(text.data() + i, length);
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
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
        // Control characters without a short form get four hex digits: 0x1F adds 1 and f after the
        // two zeros.
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
    }
    ++i;
  }
  out.push_back('"');
}

// JSON has no infinity or NaN, so both become null. Finite values keep a point or an exponent, so
// 5 is written as 5.0.
void append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The shortest digits that read back to the same double, as d.ddde<exp>.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const size_t e = text.find('e');
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // drop the point after the first digit
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so the plus in e+03 is stepped over.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  exponent);
  // Where the decimal point falls after the digits' first one.
  const int point = exponent + 1;
  const int length = static_cast<int>(digits.size());
  // 1e15 has point 16 and is spelled out with its zeros, while 1e16 has point 17 and takes the
  // exponent form.
  if (point >= length && point <= 16) {
    // Integral: all digits, the zeros up to the point, then ".0".
    out += digits;
    out.append(static_cast<size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    // For 1234.5 the digits are 12345 and the point is 4, which splits them into 1234 and 5.
    out.append(digits, 0, static_cast<size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(point));
  } else if (point > -5 && point <= 0) {
    // 0.00001 has point -4, so four zeros precede the 1; 0.000001 has point -5 and takes the
    // exponent form.
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else {
    // Very large or very small: one digit, the rest after a point, then the exponent.
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out += std::to_string(exponent);
  }
}

void Writer::newline_indent() {
  out_.push_back('\n');
  out_.append(stack_.size() * 2, ' ');
}

// The value right after a key returns early, because the key has already written the comma and
// line break for the pair.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Frame& frame = stack_.back();
  if (!frame.empty) out_.push_back(',');
  frame.empty = false;
  if (style_ == Style::pretty) newline_indent();
}

void Writer::begin_object() {
  before_value();
  // The new frame is pushed only after before_value has updated the parent's frame, which must
  // still be on top at that moment.
  out_.push_back('{');
  stack_.push_back({});
}

void Writer::end_object() {
  // Needs an open container. Popping before the indent lines the brace up with the line that
  // opened the object, and an empty object gets no line break.
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  if (!empty && style_ == Style::pretty) newline_indent();
  out_.push_back('}');
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  stack_.push_back({});
}

void Writer::end_array() {
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  if (!empty && style_ == Style::pretty) newline_indent();
  out_.push_back(']');
}

void Writer::key(std::string_view name) {
  before_value();
  append_quoted(out_, name);
  out_ += style_ == Style::pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::u64(uint64_t value) {
  before_value();
  // A 64-bit integer needs at most 20 characters, sign included, so to_chars always has room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
}

void Writer::i64(int64_t value) {
  before_value();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
}

void Writer::f64(double value) {
  before_value();
  append_double(out_, value);
}

void Writer::string(std::string_view text) {
  before_value();
  append_quoted(out_, text);
}

void Writer::value(const Value& value) {
  switch (value.type()) {
    case Value::value_t::object:
      begin_object();
      for (const auto& [name, member] : value.items()) {
        key(name);
        this->value(member);
      }
      end_object();
      break;
    case Value::value_t::array:
      begin_array();
      for (const auto& element : value) this->value(element);
      end_array();
      break;
    case Value::value_t::string:
      string(value.get_ref<const std::string&>());
      break;
    case Value::value_t::boolean:
      boolean(value.get<bool>());
      break;
    case Value::value_t::number_unsigned:
      u64(value.get<uint64_t>());
      break;
    case Value::value_t::number_integer:
      i64(value.get<int64_t>());
      break;
    case Value::value_t::number_float:
      f64(value.get<double>());
      break;
    default:
      // Null and any type without a case of its own end up here.
      null();
  }
}

std::string write(const Value& value, Style style) {
  Writer writer(style);
  writer.value(value);
  return writer.take();
}

}  // namespace quorvel_core::json
