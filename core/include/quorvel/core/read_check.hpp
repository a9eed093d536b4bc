#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/core/transcript.hpp"

namespace quorvel_core::transcript {

// What a reading of a script text left out, added or changed, word by word.
struct ReadCheck {
  std::vector<std::string> missing;  // script words not heard, as written, in script order
  std::vector<uint64_t> unexpected;  // positions of heard words not in the script, increasing
  std::map<uint64_t, std::string> substitutions;  // heard position -> the script word it reads as
  uint8_t match_percent = 0;
  std::optional<std::string> suggested_line;  // set by the line rules, never by `compare`
  bool partial = false;

  bool operator==(const ReadCheck&) const = default;

  // The heard text with its one word replaced by the substitution for `position`, punctuation
  // kept; none without a substitution or when the heard text is not exactly one word.
  std::optional<std::string> suggested_text(uint64_t position, std::string_view heard_text) const;
};

// Holds the script `text` against the heard words. Never fails: an alignment too large to make
// falls back to a short, partial result.
ReadCheck compare(std::string_view text, const Transcript& transcript);

}  // namespace quorvel_core::transcript
