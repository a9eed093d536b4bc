/*
 * Wraps detail::compact_into() for callers that want a new string.
 */
#include "characters.hpp"
#include "quorvel/core/search.hpp"

namespace quorvel_core::search {

std::string compact(std::string_view text) {
  std::string out;
  detail::compact_into(text, out);
  return out;
}

}  // namespace quorvel_core::search
