/*
 * Forwards the search's questions about a line to the line's own methods, so the query terms and
 * the key filters share one answer.
 */
#include "line_facts.hpp"

#include "quorvel/core/read_check.hpp"

namespace quorvel_core::search::detail {

const Take* active_take(const Line& line) {
  return line.active();
}

bool is_track_line(const Line& line) {
  return line.episode_id().has_value();
}

bool script_changed(const Line& line) {
  return line.changed();
}

bool mismatched(const Line& line) {
  const auto check = line.read_check();
  // A partial check never counts, whatever words it lists, and neither does an absent one.
  return check && !check->partial && (!check->missing.empty() || !check->unexpected.empty());
}

}  // namespace quorvel_core::search::detail
