#pragma once

#include <string>
#include <vector>

#include "quorvel/core/json.hpp"

namespace quorvel_core::script::detail {

// A line object from field names and cells, paired in order (surplus names or cells are
// ignored). A repeated field name keeps its first place and takes the last cell.
json::Value table_row(const std::vector<std::string>& fields,
                      const std::vector<std::string>& cells);

}  // namespace quorvel_core::script::detail
