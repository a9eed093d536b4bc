#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace quorvel_core::script::detail {

// The next number suffix to try for each cleaned name. Names only ever join the taken set during
// an import, so the numbers below it stay taken and need not be tried again; this keeps a script
// of many rows without ids from costing quadratic time.
using Suffixes = std::map<std::string, uint64_t>;

std::string unique_name(std::string_view text, bool dots, const std::set<std::string>& taken,
                        const std::set<std::string>& reserved, Suffixes& suffixes);

}  // namespace quorvel_core::script::detail
