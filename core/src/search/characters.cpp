#include "characters.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "quorvel/core/fold.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_core::search::detail {

namespace {

// Enough for every character of ordinary scripts; past it, characters are folded uncached so
// hostile text cannot grow the table without end.
constexpr std::size_t folded_characters_kept = 8192;

const std::string& fold_character(char32_t c, std::string_view bytes, std::string& scratch) {
  // The last character folded is the likeliest next one (accents repeat within a script).
  thread_local char32_t last = 0;
  thread_local const std::string* last_folded = nullptr;
  if (last_folded && last == c) return *last_folded;
  thread_local std::unordered_map<char32_t, std::string> folded;
  if (const auto found = folded.find(c); found != folded.end()) {
    last = c, last_folded = &found->second;
    return found->second;
  }
  scratch = transcript::fold(bytes);
  if (folded.size() >= folded_characters_kept) return scratch;
  const std::string& kept = folded.emplace(c, scratch).first->second;
  last = c, last_folded = &kept;
  return kept;
}

}  // namespace

namespace {

constexpr uint64_t every_byte = 0x0101010101010101ull;
constexpr uint64_t high_bits = 0x8080808080808080ull;

// Appends the ASCII run that starts at `at`, lower-cased, eight bytes at a time where it can;
// returns where the run ends (at the first non-ASCII byte or the end).
std::size_t lower_ascii(std::string_view text, std::size_t at, std::string& out) {
  std::size_t end = at;
  while (text.size() - end >= 8) {
    uint64_t chunk;
    std::memcpy(&chunk, text.data() + end, 8);
    if (chunk & high_bits) break;
    end += 8;
  }
  while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
  const std::size_t start = out.size();
  out.append(text, at, end - at);
  char* bytes = out.data() + start;
  std::size_t left = end - at;
  for (; left >= 8; bytes += 8, left -= 8) {
    uint64_t chunk;
    std::memcpy(&chunk, bytes, 8);
    // A byte's high bit says whether it is at least 'A', and whether it is above 'Z'.
    const uint64_t upper =
        ((chunk + (0x80 - 'A') * every_byte) ^ (chunk + (0x80 - 'Z' - 1) * every_byte)) & high_bits;
    chunk |= upper >> 2;
    std::memcpy(bytes, &chunk, 8);
  }
  for (; left > 0; ++bytes, --left) {
    if (*bytes >= 'A' && *bytes <= 'Z') *bytes = static_cast<char>(*bytes + ('a' - 'A'));
  }
  return end;
}

}  // namespace

void fold_append(std::string_view text, std::string& out) {
  const std::size_t begin = out.size();
  std::string scratch;
  for (std::size_t at = lower_ascii(text, 0, out); at < text.size();
       at = lower_ascii(text, at, out)) {
    const unicode::CodePoint next = unicode::decode(text, at);
    if (!next.valid) {
      // Broken UTF-8 is left to the folding itself, which replaces it as a whole.
      out.resize(begin);
      out += transcript::fold(text);
      return;
    }
    out += fold_character(next.value, text.substr(at, next.length), scratch);
    at += next.length;
  }
}

void fold_into(std::string_view text, std::string& out) {
  out.clear();
  fold_append(text, out);
}

std::string fold(std::string_view text) {
  std::string out;
  fold_append(text, out);
  return out;
}

namespace {

enum class Kind : unsigned char { gap, alphanumeric, apostrophe };

constexpr std::array<Kind, 128> ascii_kinds = [] {
  std::array<Kind, 128> kinds{};
  for (int c = 0; c < 128; ++c) {
    const bool alphanumeric =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    kinds[static_cast<std::size_t>(c)] = alphanumeric ? Kind::alphanumeric
                                         : c == '\''  ? Kind::apostrophe
                                                      : Kind::gap;
  }
  return kinds;
}();

}  // namespace

void compact_into(std::string_view text, std::string& out) {
  out.clear();
  bool gap = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    Kind kind = Kind::gap;
    std::size_t length = 1;
    if (byte < 0x80) {
      kind = ascii_kinds[byte];
    } else if (const unicode::CodePoint next = unicode::decode(text, at); next.valid) {
      length = next.length;
      if (unicode::is_alphanumeric(next.value)) kind = Kind::alphanumeric;
    }
    if (kind == Kind::alphanumeric) {
      if (gap && !out.empty()) out.push_back(' ');
      gap = false;
      out.append(text, at, length);
    } else if (kind == Kind::gap) {
      // An apostrophe keeps a word whole (don't reads as dont); everything else splits it.
      gap = true;
    }
    at += length;
  }
}

}  // namespace quorvel_core::search::detail
