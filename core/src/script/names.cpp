/*
 * Makes names from free text that fit a small ASCII set, a length limit and the names in use. A
 * name is cut, cleaned and repaired, then numbered until neither set blocks it. The sets are only
 * read, so recording the result is left to the caller.
 */
#include "names.hpp"

#include "quorvel/core/paths.hpp"
#include "quorvel/core/script.hpp"
#include "script_text.hpp"

namespace quorvel_core::script {

namespace {

// Cleaned text has one byte per character, so this limits both.
constexpr size_t max_name = 128;

bool continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first `count` characters (code points) of UTF-8 text.
std::string_view first_characters(std::string_view text, size_t count) {
  size_t end = 0;
  for (size_t seen = 0; end < text.size(); ++seen) {
    if (seen == count) break;
    ++end;
    while (end < text.size() && continuation_byte(text[end])) ++end;
  }
  return text.substr(0, end);
}

}  // namespace

std::string clean(std::string_view text, bool dots) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (continuation_byte(c)) continue;  // one "_" per character, not per byte
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || (dots && c == '.');
    out += keep ? c : '_';
  }
  return out;
}

namespace detail {

std::string unique_name(std::string_view text, bool dots, const std::set<std::string>& taken,
                        const std::set<std::string>& reserved, Suffixes& suffixes) {
  std::string name(trim_char(clean(first_characters(text, max_name), dots), '.'));
  // Dropping the last character of a full-length name makes room for the "_".
  if (!legal(name, dots)) name = "_" + name.substr(0, max_name - 1);
  // Lookups use lower-cased keys, so both sets must hold lower-case names. A reserved name is
  // still granted to text spelled exactly like it.
  const auto blocked = [&](const std::string& candidate) {
    const std::string key = ascii_lower(candidate);
    return taken.contains(key) || (reserved.contains(key) && candidate != text);
  };
  if (!blocked(name)) return name;
  uint64_t& next = suffixes.try_emplace(name, 2).first->second;
  for (;; ++next) {
    const std::string suffix = "_" + std::to_string(next);
    // The name gives way to the suffix: with "_2", at most 126 characters of it remain.
    std::string candidate = name.substr(0, max_name - suffix.size()) + suffix;
    if (!blocked(candidate)) {
      ++next;
      return candidate;
    }
  }
}

}  // namespace detail

std::string unique_name(std::string_view text, bool dots, const std::set<std::string>& taken,
                        const std::set<std::string>& reserved) {
  detail::Suffixes suffixes;
  return detail::unique_name(text, dots, taken, reserved, suffixes);
}

}  // namespace quorvel_core::script
