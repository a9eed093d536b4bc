#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "quorvel/core/fold.hpp"

namespace quorvel_core::transcript {

// The word-level differences of two token lists that have no common first or last token.
struct Alignment {
  bool gave_up = false;       // too large to align, or no way through the band
  bool banded = false;        // only a band around the diagonal was visited
  bool touched_edge = false;  // the way back ran along the band's edge, so it may not be the best
  uint64_t distance = 0;
  uint64_t cells = 0;                // cells visited, one byte each kept for the way back
  std::vector<std::string> missing;  // in reading order
  std::vector<uint64_t> unexpected;  // in reading order, runs of one position collapsed
  std::map<uint64_t, std::string> substitutions;
};

// Edit distance over tokens with a match costing 0 and a missing, extra or substituted token 1;
// ties go to a match, then a missing script token, then an extra heard token. Both lists must
// be non-empty.
Alignment align(std::span<const Token> script, std::span<const Token> heard);

}  // namespace quorvel_core::transcript
