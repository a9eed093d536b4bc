/*
 * Reads JSON text through a cursor, pos_, either piece by piece or as a whole Value tree. peek()
 * classifies the next token by its first byte, and the typed readers check that kind before moving
 * pos_ past the token. Containers are walked with begin_object() or begin_array(), then next_key()
 * or next_element() until it reports the end, with one value read after each key or element.
 * depth_ holds the nesting level and first_ tells whether a comma is due. A failed call does not
 * put pos_ back, so an error ends the reading.
 */
#include "quorvel/core/json_reader.hpp"

#include "quorvel/core/json_writer.hpp"
#include "quorvel/core/unicode.hpp"

#include <charconv>
#include <cmath>
#include <unordered_map>

namespace quorvel_core::json {

namespace {

// A number as a type error shows it: every digit of an integral value, then ".0".
std::string shown_double(double value) {
  // to_chars gives the shortest text that reads back as the same value: 3 comes out as "3" and
  // becomes "3.0", while 0.5 and 1e+30 already show that they are not integers and stay as they
  // are.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string shown(buffer, result.ptr);
  if (shown.find_first_of(".e") == std::string::npos) shown += ".0";
  return shown;
}

// Takes either letter case and returns -1 for a byte that is not a hex digit.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// True when a number token that did not fit a double lies below 1 in magnitude, so its range
// error was an underflow (the value reads as zero) rather than an overflow.
bool below_one(std::string_view token) {
  size_t i = token[0] == '-' ? 1 : 0;
  int64_t magnitude = 0;  // decimal position of the first significant digit
  bool significant = false;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    if (token[i] != '0') significant = true;
    if (significant) ++magnitude;
  }
  if (i < token.size() && token[i] == '.') {
    for (++i; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
      // Digits after the first significant one do not move it, so they are passed over just to
      // reach the exponent.
      if (significant) continue;
      if (token[i] != '0') {
        significant = true;
        ++magnitude;
      } else {
        --magnitude;
      }
    }
  }
  int64_t exponent = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    for (; i < token.size(); ++i) {
      // Saturates: any exponent this large is far outside the range of a double.
      if (exponent < 1000000000) exponent = exponent * 10 + (token[i] - '0');
    }
  }
  // For 1e-400 the sum is 1 - 400 = -399, an underflow; for 1e400 it is 401, an overflow. Without
  // an exponent, a long run of zeros after the point brings the sum below zero by itself.
  return magnitude + (negative ? -exponent : exponent) <= 0;
}

// Reads a scanned number token as a double. A value too small for a double reads as zero, as
// JSON readers usually do; one too large fails.
bool to_double(std::string_view token, double& value) {
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  // from_chars reports both ends of the range with the same code and leaves value untouched, so
  // the token's text has to decide and the zero is stored here, with the sign kept: -1e-400 gives
  // -0.0.
  if (result.ec == std::errc::result_out_of_range && below_one(token)) {
    value = token[0] == '-' ? -0.0 : 0.0;
    return true;
  }
  return result.ec == std::errc() && std::isfinite(value);
}

}  // namespace

Error Reader::error_at(size_t offset, std::string message) const {
  if (!positions_) return Error::message(std::move(message));
  // pos_ + 1 can lie one past the end, as for a lone "-", where the missing digit is looked for at
  // the end of the text.
  if (offset > text_.size()) offset = text_.size();
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Error::message(message + " at line " + std::to_string(line) + " column " +
                        std::to_string(offset - line_start));
}

Error Reader::error(std::string message) const {
  return error_at(pos_, std::move(message));
}

// Places the message just after the last key read. Every next_key() moves that mark, so this must
// be called before the keys of a nested object are read.
Error Reader::error_at_key(std::string message) const {
  return error_at(key_end_, std::move(message));
}

// Consumes white space but not the token, so it can be called again freely. Only the first byte is
// looked at: "nul" still counts as null here, and the reader of that kind checks the whole word.
Result<Reader::Kind> Reader::peek() {
  skip_space();
  if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
  switch (text_[pos_]) {
    case 'n':
      return Kind::null;
    case 't':
    case 'f':
      return Kind::boolean;
    case '"':
      return Kind::string;
    case '[':
      return Kind::array;
    case '{':
      return Kind::object;
    default:
      if (text_[pos_] == '-' || (text_[pos_] >= '0' && text_[pos_] <= '9')) return Kind::number;
      return fail(error_at(pos_ + 1, "expected value"));
  }
}

// Bounds the recursion of value(), which would otherwise let deeply nested input exhaust the
// stack. The level is given back when next_key() or next_element() consumes the closing bracket.
Status Reader::enter() {
  if (++depth_ > max_depth) return fail(error_at(pos_ + 1, "recursion limit exceeded"));
  return {};
}

Status Reader::begin_object() {
  auto kind = peek();
  if (!kind) return fail(kind.error());
  if (*kind != Kind::object) return fail(invalid_type("a map"));
  if (auto entered = enter(); !entered) return entered;
  ++pos_;
  // No comma may come before the first key.
  first_ = true;
  return {};
}

Status Reader::begin_array() {
  auto kind = peek();
  if (!kind) return fail(kind.error());
  if (*kind != Kind::array) return fail(invalid_type("a sequence"));
  if (auto entered = enter(); !entered) return entered;
  ++pos_;
  first_ = true;
  return {};
}

// Returns the key with pos_ just past the colon, so its value must be read or skipped before the
// next call; nothing is returned once the closing brace is consumed. The view may point into
// scratch_, which a later key can overwrite, so copy it if it must outlive the reading of its
// value.
Result<std::optional<std::string_view>> Reader::next_key() {
  skip_space();
  if (pos_ >= text_.size()) return fail(error("EOF while parsing an object"));
  if (text_[pos_] == '}') {
    ++pos_;
    --depth_;
    // One flag serves all levels: the container just closed was itself an item of the one around
    // it, so there a comma is due next.
    first_ = false;
    return std::optional<std::string_view>();
  }
  if (!first_) {
    if (text_[pos_] != ',') return fail(error_at(pos_ + 1, "expected `,` or `}`"));
    ++pos_;
    skip_space();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing an object"));
    // Checked here so that {"a":1,} is reported as a trailing comma and not as a bad key.
    if (text_[pos_] == '}') return fail(error_at(pos_ + 1, "trailing comma"));
  }
  first_ = false;
  if (text_[pos_] != '"') return fail(error_at(pos_ + 1, "key must be a string"));
  auto name = parse_string_view();
  if (!name) return fail(name.error());
  // Remembered for error_at_key(), which may be called after pos_ has moved past the colon.
  key_end_ = pos_;
  skip_space();
  if (pos_ >= text_.size()) return fail(error("EOF while parsing an object"));
  if (text_[pos_] != ':') return fail(error_at(pos_ + 1, "expected `:`"));
  ++pos_;
  return std::optional<std::string_view>(*name);
}

// True means that an element must be read from pos_ before the next call; false means that the
// closing bracket was consumed. The element itself is not looked at, so "[,1]" passes here and
// fails when its value is read.
Result<bool> Reader::next_element() {
  skip_space();
  if (pos_ >= text_.size()) return fail(error("EOF while parsing a list"));
  if (text_[pos_] == ']') {
    ++pos_;
    --depth_;
    first_ = false;
    return false;
  }
  if (!first_) {
    if (text_[pos_] != ',') return fail(error_at(pos_ + 1, "expected `,` or `]`"));
    ++pos_;
    skip_space();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a list"));
    if (text_[pos_] == ']') return fail(error_at(pos_ + 1, "trailing comma"));
  }
  first_ = false;
  return true;
}

Result<std::string_view> Reader::parse_string_view() {
  // Most keys hold no escapes and no control characters: hand out a view of the text itself.
  size_t run = pos_ + 1;
  while (run < text_.size()) {
    const unsigned char c = static_cast<unsigned char>(text_[run]);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
    ++run;
  }
  // Reached only when the run ended at the closing quote. In the other cases pos_ is still at the
  // opening quote, so the full parser below starts over, decodes escapes, checks UTF-8 and reports
  // errors.
  if (run < text_.size() && text_[run] == '"') {
    const std::string_view view = text_.substr(pos_ + 1, run - pos_ - 1);
    pos_ = run + 1;
    return view;
  }
  auto text = parse_string_token();
  if (!text) return fail(text.error());
  // Kept in the reader because the returned view needs storage that outlives this call.
  scratch_ = std::move(*text);
  return std::string_view(scratch_);
}

// Expects pos_ at the opening quote, which the callers make sure of through peek() or their own
// test. Each round copies a run of plain ASCII in one go, then handles the single byte that
// stopped it: the closing quote, a control character, a multi-byte character or an escape.
Result<std::string> Reader::parse_string_token() {
  ++pos_;  // opening quote
  std::string out;
  while (true) {
    size_t run = pos_;
    while (run < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[run]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++run;
    }
    out.append(text_.data() + pos_, run - pos_);
    pos_ = run;
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
    const unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return out;
    }
    if (c < 0x20) {
      return fail(
          error_at(pos_ + 1, "control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (c >= 0x80) {
      const unicode::CodePoint next = unicode::decode(text_, pos_);
      // An invalid byte is decoded with length 1, so the valid flag has to be tested; going by
      // length alone would copy the bad byte into the result.
      const size_t length = next.valid ? next.length : 0;
      if (length == 0) return fail(error_at(pos_ + 1, "invalid unicode code point"));
      out.append(text_.data() + pos_, length);
      pos_ += length;
      continue;
    }
    // Escape sequence.
    if (pos_ + 1 >= text_.size()) return fail(error("EOF while parsing a string"));
    const char escape = text_[pos_ + 1];
    pos_ += 2;
    switch (escape) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        // Reads four hex digits at pos_ and moves past them only when all four are good, so the
        // error is placed at the start of the digits.
        const auto read_hex = [&](uint32_t& code) -> bool {
          if (pos_ + 4 > text_.size()) return false;
          code = 0;
          for (int k = 0; k < 4; ++k) {
            const int digit = hex_digit(text_[pos_ + k]);
            if (digit < 0) return false;
            code = code * 16 + static_cast<uint32_t>(digit);
          }
          pos_ += 4;
          return true;
        };
        uint32_t code;
        if (!read_hex(code)) return fail(error_at(pos_ + 1, "invalid escape"));
        if (code >= 0xDC00 && code <= 0xDFFF) {
          return fail(error("lone trailing surrogate in hex escape"));
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
          uint32_t low;
          if (pos_ + 2 > text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
            return fail(error("lone leading surrogate in hex escape"));
          }
          pos_ += 2;
          if (!read_hex(low)) return fail(error_at(pos_ + 1, "invalid escape"));
          if (low < 0xDC00 || low > 0xDFFF) {
            return fail(error("lone leading surrogate in hex escape"));
          }
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
        break;
      }
      default:
        return fail(error("invalid escape"));
    }
  }
}

// Finds the end of the number by the JSON grammar without moving pos_, so a caller can still
// report or rescan the token. A fraction or an exponent clears integral whatever the value, so 1e2
// and 2.0 are not integers.
Status Reader::scan_number(size_t& begin, size_t& end, bool& integral) {
  begin = pos_;
  size_t i = pos_;
  integral = true;
  const auto digit = [&](size_t k) {
    return k < text_.size() && text_[k] >= '0' && text_[k] <= '9';
  };
  if (i < text_.size() && text_[i] == '-') ++i;
  if (!digit(i)) return fail(error_at(i + 1, "invalid number"));
  // A leading zero stands alone: in "012" the token ends after the 0, and the rest fails later as
  // unexpected text.
  if (text_[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < text_.size() && text_[i] == '.') {
    integral = false;
    ++i;
    if (!digit(i)) return fail(error_at(i + 1, "invalid number"));
    while (digit(i)) ++i;
  }
  if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
    integral = false;
    ++i;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
    if (!digit(i)) return fail(error_at(i + 1, "invalid number"));
    while (digit(i)) ++i;
  }
  end = i;
  return {};
}

// Consumes what it describes, so an error made afterwards is placed behind the offending token.
// For an array or object only the opening bracket is consumed.
std::string Reader::describe_next() {
  auto kind = peek();
  if (!kind) return "end of input";
  switch (*kind) {
    case Kind::null:
      if (text_.substr(pos_, 4) == "null") pos_ += 4;
      return "null";
    case Kind::boolean: {
      const bool truth = text_[pos_] == 't';
      pos_ += truth ? 4 : 5;
      // The word was judged by its first letter alone, so the text may end inside it; later substr
      // calls need pos_ within the text.
      if (pos_ > text_.size()) pos_ = text_.size();
      return std::string("boolean `") + (truth ? "true" : "false") + "`";
    }
    case Kind::string: {
      auto text = parse_string_token();
      return text ? "string \"" + *text + "\"" : "string";
    }
    case Kind::number: {
      size_t begin, end;
      bool integral;
      if (!scan_number(begin, end, integral)) return "number";
      pos_ = end;
      const std::string token(text_.substr(begin, end - begin));
      // An integer that fits neither 64-bit type falls through and is described as floating point,
      // in line with how value() stores it.
      if (integral) {
        if (token[0] == '-') {
          int64_t value;
          if (std::from_chars(token.data(), token.data() + token.size(), value).ec == std::errc())
            return "integer `" + token + "`";
        } else {
          uint64_t value;
          if (std::from_chars(token.data(), token.data() + token.size(), value).ec == std::errc())
            return "integer `" + token + "`";
        }
      }
      double value = 0;
      if (!to_double(token, value)) return "floating point `" + token + "`";
      return "floating point `" + shown_double(value) + "`";
    }
    case Kind::array:
      ++pos_;
      return "sequence";
    case Kind::object:
      ++pos_;
      return "map";
  }
  return "value";
}

Error Reader::invalid_type(std::string_view expected) {
  // Must run before error(), which takes its position from the pos_ that this call moves.
  const std::string what = describe_next();
  return error("invalid type: " + what + ", expected " + std::string(expected));
}

Result<std::string> Reader::string(std::string_view expected) {
  auto kind = peek();
  if (!kind) return fail(kind.error());
  if (*kind != Kind::string) return fail(invalid_type(expected));
  return parse_string_token();
}

// Consumes the value only when it is null; otherwise pos_ stays at it for the next reader, which
// is what optional_string() relies on.
Result<bool> Reader::null_next() {
  auto kind = peek();
  if (!kind) return fail(kind.error());
  if (*kind != Kind::null) return false;
  // peek() saw only the n, so the rest of the word is checked here.
  if (text_.substr(pos_, 4) != "null") return fail(error_at(pos_ + 1, "expected ident"));
  pos_ += 4;
  return true;
}

Result<std::optional<std::string>> Reader::optional_string() {
  auto is_null = null_next();
  if (!is_null) return fail(is_null.error());
  if (*is_null) return std::optional<std::string>();
  auto text = string();
  if (!text) return fail(text.error());
  return std::optional<std::string>(std::move(*text));
}

Result<bool> Reader::boolean(std::string_view expected) {
  auto kind = peek();
  if (!kind) return fail(kind.error());
  if (*kind != Kind::boolean) return fail(invalid_type(expected));
  // peek() succeeded, so pos_ is inside the text; substr shortens the piece at the end, and a
  // cut-off word simply compares unequal.
  if (text_.substr(pos_, 4) == "true") {
    pos_ += 4;
    return true;
  }
  if (text_.substr(pos_, 5) == "false") {
    pos_ += 5;
    return false;
  }
  return fail(error_at(pos_ + 1, "expected ident"));
}

// Tells two kinds of failure apart. With a max of 255, 256 and -1 are integers of the wrong value,
// while 2.0, 1e2 and integers beyond 64 bits are described as the wrong type.
Result<uint64_t> Reader::unsigned_integer(uint64_t max, std::string_view expected) {
  auto kind = peek();
  if (!kind) return fail(kind.error());
  if (*kind != Kind::number) return fail(invalid_type(expected));
  size_t begin, end;
  bool integral;
  if (auto scanned = scan_number(begin, end, integral); !scanned) return fail(scanned.error());
  const std::string_view token = text_.substr(begin, end - begin);
  if (integral && token[0] != '-') {
    uint64_t value;
    if (std::from_chars(token.data(), token.data() + token.size(), value).ec == std::errc()) {
      // Moved before the range check, so the error is placed after the number.
      pos_ = end;
      if (value > max) {
        return fail(error("invalid value: integer `" + std::string(token) + "`, expected " +
                          std::string(expected)));
      }
      return value;
    }
  }
  if (integral && token[0] == '-') {
    int64_t value;
    if (std::from_chars(token.data(), token.data() + token.size(), value).ec == std::errc()) {
      pos_ = end;
      return fail(error("invalid value: integer `" + std::string(token) + "`, expected " +
                        std::string(expected)));
    }
  }
  // pos_ is still at the start of the number here, as describe_next() needs in order to scan it
  // again.
  return fail(invalid_type(expected));
}

// Accepts integers as well as fractions. A value too large for a double fails, while one too small
// reads as zero.
Result<double> Reader::number(std::string_view expected) {
  auto kind = peek();
  if (!kind) return fail(kind.error());
  if (*kind != Kind::number) return fail(invalid_type(expected));
  size_t begin, end;
  bool integral;
  if (auto scanned = scan_number(begin, end, integral); !scanned) return fail(scanned.error());
  double value = 0;
  pos_ = end;
  if (!to_double(text_.substr(begin, end - begin), value))
    return fail(error("number out of range"));
  return value;
}

// Calls itself for elements and members; begin_array() and begin_object() stop it at the depth
// limit. The first error ends the whole read, and the partly built tree is dropped.
Result<Value> Reader::value() {
  auto kind = peek();
  if (!kind) return fail(kind.error());
  switch (*kind) {
    case Kind::null: {
      auto is_null = null_next();
      if (!is_null) return fail(is_null.error());
      return Value(nullptr);
    }
    case Kind::boolean: {
      auto truth = boolean();
      if (!truth) return fail(truth.error());
      return Value(*truth);
    }
    case Kind::string: {
      auto text = parse_string_token();
      if (!text) return fail(text.error());
      return Value(std::move(*text));
    }
    case Kind::number: {
      size_t begin, end;
      bool integral;
      if (auto scanned = scan_number(begin, end, integral); !scanned) return fail(scanned.error());
      const char* first = text_.data() + begin;
      const char* last = text_.data() + end;
      pos_ = end;
      // Negative integers are stored as signed, others as unsigned, and those that fit neither
      // become doubles. So 18446744073709551615 stays exact while 18446744073709551616 turns into
      // a double, and -0 becomes the integer 0 while -0.0 keeps its sign.
      if (integral) {
        if (*first == '-') {
          int64_t value;
          if (std::from_chars(first, last, value).ec == std::errc()) return Value(value);
        } else {
          uint64_t value;
          if (std::from_chars(first, last, value).ec == std::errc()) return Value(value);
        }
      }
      double value = 0;
      if (!to_double(text_.substr(begin, end - begin), value)) {
        return fail(error("number out of range"));
      }
      return Value(value);
    }
    case Kind::array: {
      if (auto begun = begin_array(); !begun) return fail(begun.error());
      Value array = Value::array();
      while (true) {
        auto more = next_element();
        if (!more) return fail(more.error());
        if (!*more) break;
        auto element = value();
        if (!element) return fail(element.error());
        array.push_back(std::move(*element));
      }
      return array;
    }
    case Kind::object: {
      if (auto begun = begin_object(); !begun) return fail(begun.error());
      Value object = Value::object();
      // The ordered members are a vector underneath; it is used as one to append and replace.
      auto& members = static_cast<Value::object_t::Container&>(object.get_ref<Value::object_t&>());
      // Looking keys up in the ordered members is linear, so a large object gets an index; without
      // it an object of many keys would take quadratic time.
      std::unordered_map<std::string, size_t> index;
      while (true) {
        auto name = next_key();
        if (!name) return fail(name.error());
        if (!*name) break;
        // Copied before the member is read, because a nested object may overwrite the storage
        // behind the view.
        std::string key(**name);
        auto member = value();
        if (!member) return fail(member.error());
        // A repeated key keeps its first place and its last value.
        if (members.size() >= 16 && index.empty()) {
          index.reserve(2 * members.size());
          for (size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
        }
        // The member count stands for "not found" and is also the place a new member will take.
        size_t found = members.size();
        if (index.empty()) {
          for (size_t i = 0; i < members.size(); ++i) {
            if (members[i].first == key) {
              found = i;
              break;
            }
          }
        } else if (auto at = index.find(key); at != index.end()) {
          found = at->second;
        } else {
          // Records the place before the member exists; found still equals the count, so the
          // append below fills exactly that place.
          index.emplace(key, members.size());
        }
        if (found < members.size()) {
          // In {"a":1,"b":2,"a":3} the third member finds place 0 and replaces the 1, giving a =
          // 3, then b = 2.
          members[found].second = std::move(*member);
        } else {
          members.emplace_back(std::move(key), std::move(*member));
        }
      }
      return object;
    }
  }
  return fail(error("expected value"));
}

// Builds the value and drops it, so skipped input is checked as strictly as input that is kept and
// costs as much to read.
Status Reader::skip() {
  auto skipped = value();
  if (!skipped) return fail(skipped.error());
  return {};
}

// Call it after the top-level value; only white space may remain.
Status Reader::finish() {
  skip_space();
  if (pos_ != text_.size()) return fail(error_at(pos_ + 1, "trailing characters"));
  return {};
}

Result<Value> parse(std::string_view text) {
  Reader reader(text);
  auto value = reader.value();
  if (!value) return value;
  // Without this check "1 2" would be accepted as 1.
  if (auto finished = reader.finish(); !finished) return fail(finished.error());
  return value;
}

}  // namespace quorvel_core::json
