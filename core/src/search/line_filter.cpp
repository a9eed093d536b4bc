/*
 * Tests a line against a key and value pair, and moves one line beside another within a project.
 * Keys with a fixed meaning compare whole values exactly; any other key hands its value to the
 * query parser. A move finds both positions before it touches the vector, so a failed lookup
 * leaves the order as it was.
 */
#include <algorithm>

#include "line_facts.hpp"
#include "quorvel/core/search.hpp"

namespace quorvel_core {

bool Line::matches(std::string_view key, std::string_view value) const {
  if (value.empty()) return true;
  if (key == "tag") return std::find(tags.begin(), tags.end(), value) != tags.end();
  if (key == "scene") return scene && *scene == value;
  if (key == "chapter") return chapter && *chapter == value;
  if (key == "character") return character.value_or("Narrator") == value;
  if (key == "status") {
    if (value == "clipped") {
      const Take* active = search::detail::active_take(*this);
      return active && active->clipped;
    }
    if (value == "mismatch") return search::detail::mismatched(*this);
    if (value == "stale_script" || value == "script_changed") {
      return search::detail::script_changed(*this);
    }
    return status == value;
  }
  // The key itself is dropped here. With no project passed, chapter and scene titles, character
  // display names and the project's locale cannot match.
  return search::Search::parse(value).matches(nullptr, *this);
}

Status Project::place_line(std::string_view id, std::string_view target, bool after) {
  const auto index_of = [&](std::string_view wanted) {
    return static_cast<std::size_t>(
        std::find_if(lines.begin(), lines.end(),
                     [&](const Line& line) { return line.id == wanted; }) -
        lines.begin());
  };
  const std::size_t from = index_of(id);
  if (from == lines.size()) return fail("Line has moved");
  const std::size_t to = index_of(target);
  if (to == lines.size()) return fail("Destination has moved");
  if (from == to) return {};
  // The target shifts down by one once the moving line is taken out before it.
  const std::size_t insert_at = to + (after ? 1 : 0) - (from < to ? 1 : 0);
  Line moving = std::move(lines[from]);
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from));
  // insert_at counts positions after the erase. Moving A after C in A B C D gives 2 + 1 - 1 = 2,
  // and B C D becomes B C A D.
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), std::move(moving));
  return {};
}

}  // namespace quorvel_core
