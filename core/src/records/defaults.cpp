/*
 * Supplies two fixed strings, a language tag and a placeholder word.
 */
#include "quorvel/core/records.hpp"

namespace quorvel_core {

std::string locale() {
  return "en-US";
}
std::string initial() {
  return "unrecorded";
}

}  // namespace quorvel_core
