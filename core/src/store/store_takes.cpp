/*
 * Trashes, restores, selects and moves takes. Each operation edits the project in memory, collects
 * the file moves that go with the edit, and hands them to commit() in one call, so the record and
 * the audio paths change as a pair. Requests that do not fit the current state are refused before
 * the edit starts. Moving a take to another line touches more of the record, so it keeps a full
 * copy to put back on failure.
 */
#include <algorithm>
#include <optional>

#include "quorvel/core/clock.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_core {

namespace {

// Replaces the first `from` in `path` by `to`; a path without it stays as it is, which the
// validation before saving then refuses.
std::string swap_first(std::string path, std::string_view from, std::string_view to) {
  if (const size_t at = path.find(from); at != std::string::npos) path.replace(at, from.size(), to);
  return path;
}

// Where every new take's audio lies: named after the line id (never its file stem).
std::string take_file(std::string_view line_id, std::string_view take_id, std::string_view stamp) {
  std::string out = "takes/";
  out.append(line_id).append("/").append(take_id).append("_").append(stamp).append(".wav");
  return out;
}

// Searches from the back, so the take added last wins; nullopt when there is no usable take.
std::optional<std::string> last_untrashed(const Line& line) {
  for (auto take = line.takes.rbegin(); take != line.takes.rend(); ++take)
    if (!take->trashed) return take->id;
  return std::nullopt;
}

}  // namespace

Status Store::manage(std::string_view line_id, std::string_view take_id, std::string_view action) {
  auto found = project.edit(line_id);
  if (!found) return fail(std::move(found.error()));
  Line& line = **found;
  auto take = std::find_if(line.takes.begin(), line.takes.end(),
                           [&](const Take& t) { return t.id == take_id; });
  if (take == line.takes.end()) return fail("Unknown take");

  std::vector<Move> moves;
  if (action == "trash") {
    if (take->trashed) return fail("Take already in requested state");
    // Both paths are captured before take->file is overwritten: takes/a/b.wav gives a move to
    // trash/a/b.wav.
    Move move{take->file, swap_first(take->file, "takes/", "trash/")};
    take->file = move.destination;
    take->trashed = true;
    moves.push_back(std::move(move));
    // The take is already marked trashed, so the search passes over it. Trashing a take that is
    // not active leaves the selection alone.
    if (line.active_take_id == take_id) line.select(last_untrashed(line));
  } else if (action == "restore") {
    if (!take->trashed) return fail("Take already in requested state");
    Move move{take->file, swap_first(take->file, "trash/", "takes/")};
    take->file = move.destination;
    take->trashed = false;
    moves.push_back(std::move(move));
    line.select(take->id);
  } else if (action == "select") {
    if (take->trashed) return fail("Take is in trash");
    // Already selected, so nothing is committed.
    if (line.active_take_id == take_id) return {};
    line.select(take->id);
  } else {
    return fail("Invalid take action");
  }
  return commit(moves);
}

Result<std::string> Store::move_take(std::string_view from_line, std::string_view take_id,
                                     std::string_view to_line) {
  if (from_line == to_line) return fail("Choose a different line");
  auto destination = project.line(to_line);
  if (!destination) return fail(std::move(destination.error()));
  if ((*destination)->archived) return fail("Restore this line first");
  const std::string new_id = (*destination)->next_take();
  const std::string new_file = take_file(to_line, new_id, stamp());

  auto source = project.line(from_line);
  if (!source) return fail(std::move(source.error()));
  // Only the active take can be moved; a different id means the selection is no longer the one the
  // caller named.
  const Take* active = (*source)->active();
  if (!active || active->id != take_id) return fail("The dragged take has changed");

  // Copied just before the first edit, so the checks above can return without a rollback.
  Project before = project;
  auto restore = [&](Error error) {
    project = std::move(before);
    return fail(std::move(error));
  };

  Line& from = **project.edit(from_line);
  auto found = std::find_if(from.takes.begin(), from.takes.end(),
                            [&](const Take& t) { return t.id == take_id; });
  if (found == from.takes.end()) return restore(Error::message("Missing take"));
  // Moved out first because erase() destroys the element and invalidates the iterator. Selecting
  // after the erase keeps the departing take from being picked again.
  Take take = std::move(*found);
  from.takes.erase(found);
  from.select(last_untrashed(from));

  const std::string old_file = take.file;
  take.file = new_file;
  take.id = new_id;
  Line& to = **project.edit(to_line);
  // The take now belongs to the destination line, so its hash is taken from that line's text.
  take.text_sha256 = hash(to.text);
  to.takes.push_back(std::move(take));
  to.select(new_id);

  // Edits in any take may cut from the moved file. The take is already in its new line here, so
  // its own pieces are updated too.
  for (Line& line : project.lines)
    for (Take& each : line.takes)
      for (Piece& piece : each.edits)
        if (piece.source == old_file) piece.source = new_file;

  if (auto saved = commit({Move{old_file, new_file}}); !saved)
    return restore(std::move(saved.error()));
  return new_id;
}

}  // namespace quorvel_core
