#pragma once

#include <string_view>

#include "quorvel/core/error.hpp"

namespace quorvel_core::store_detail {

// True when the JSON text is an object whose `schema_version` is the integer 0. Reads only as
// far as that key: a commit asks this of the whole `project.json`, where it comes first.
Result<bool> schema_zero(std::string_view text);

}  // namespace quorvel_core::store_detail
