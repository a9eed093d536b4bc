#pragma once

#include <cstdint>
#include <vector>

#include "quorvel/core/read_check.hpp"
#include "quorvel/core/records.hpp"

// The behaviour of lines, takes and projects lives in the record methods of records.hpp; this
// header adds what they need to be called (the full read check) and the free functions.
namespace quorvel_core {

// The part of the timeline that `pieces` form laid end to end, from frame `from` (included) to
// frame `to` (excluded), as new pieces over the same sources. Positions are summed without
// overflow, so pieces of any length are cut exactly.
std::vector<Piece> slice(const std::vector<Piece>& pieces, uint64_t from, uint64_t to);

}  // namespace quorvel_core
