/*
 * Reverses one recorded transfer against the live project. undo_transfer copies the project,
 * undoes the cut on the source line if there was one, then lets UndoTarget handle the splice,
 * added take or moved take. The cut is undone in memory only, so it relies on the target's step to
 * store it. An error from either step puts the copied project back in memory.
 */
#include <algorithm>
#include <utility>
#include <variant>

#include "quorvel/core/paths.hpp"
#include "quorvel/gui/model/transfers.hpp"

// Taking a transfer back. Every check compares the record with the project as it is now, and a
// failure leaves the project exactly as it was.
namespace quorvel_gui::transfers {

using quorvel_core::fail;
using quorvel_core::Line;
using quorvel_core::Take;

namespace {

struct UndoTarget {
  quorvel_core::Store& store;

  Result<std::string> operator()(journal::Insert& insert) const {
    // Copied first, because the timeline is moved away on the next line.
    std::string shown = insert.timeline.selection.id;
    if (auto undone = undo_timeline_edit(std::move(insert.timeline), store.project); !undone) {
      return fail(std::move(undone.error()));
    }
    if (auto saved = store.commit(); !saved) return fail(std::move(saved.error()));
    return shown;
  }

  Result<std::string> operator()(journal::Added& added) const {
    const std::string line = added.previous.id;
    auto found = store.project.line(line);
    if (!found) return fail(std::move(found.error()));
    const Take* active = (*found)->active();
    // The dropped take must still be the selected one and still use the recorded file; otherwise
    // the user has moved on and the undo is refused.
    if (!active || active->id != added.take || active->file != added.file) {
      return fail(kDroppedTakeNotSelected);
    }
    // The earlier take is selected again before the dropped one is trashed, so the line is not
    // left selecting a trashed take.
    if (auto restored = restore_line_selection(std::move(added.previous), store.project);
        !restored) {
      return fail(std::move(restored.error()));
    }
    // The take goes to the trash, where it can still be restored.
    if (auto trashed = store.manage(line, added.take, "trash"); !trashed) {
      return fail(std::move(trashed.error()));
    }
    return line;
  }

  Result<std::string> operator()(journal::Move& move) const {
    auto& project = store.project;
    if (!move.origin.active) return fail(kOriginalTakeMissing);
    const std::string old_id = *move.origin.active;
    const std::string origin_id = move.origin.id;
    auto origin = project.line(origin_id);
    if (!origin) return fail(std::move(origin.error()));
    const auto& origin_takes = (*origin)->takes;
    // The take is about to get its old id back, and two takes on one line must not share an id.
    if (std::any_of(origin_takes.begin(), origin_takes.end(),
                    [&](const Take& t) { return t.id == old_id; })) {
      return fail(kNewerTakeNumber);
    }
    auto destination = project.edit(move.previous.id);
    if (!destination) return fail(std::move(destination.error()));
    Line& to = **destination;
    const Take* selected = to.active();
    // The fingerprint was taken just after the move, so a later edit to the take stops the undo
    // here.
    if (!selected || take_fingerprint(*selected) != move.after) return fail(kMovedTakeChanged);
    const auto found = std::find_if(to.takes.begin(), to.takes.end(), [&](const Take& t) {
      return to.active_take_id && t.id == *to.active_take_id;
    });
    if (found == to.takes.end()) return fail(kTakeMissing);

    // Both ends of the file move stay inside the project, whatever the files said.
    const std::string current = found->file;
    if (auto inside = quorvel_core::local(store.root, current); !inside) {
      return fail(std::move(inside.error()));
    }
    if (auto inside = quorvel_core::local(store.root, move.original_file); !inside) {
      return fail(std::move(inside.error()));
    }

    // Erasing invalidates `found` and `selected`, so the take is moved out first; its present path
    // lives on in `current`.
    Take take = std::move(*found);
    to.takes.erase(found);
    take.id = old_id;
    take.text_sha256 = move.original_hash;
    take.file = move.original_file;
    auto back = project.edit(origin_id);
    if (!back) return fail(std::move(back.error()));
    auto& takes = (*back)->takes;
    // The line may have lost takes since the move. A recorded index of 3 on a line that now has 2
    // takes becomes 2, which appends.
    const auto at =
        static_cast<std::ptrdiff_t>(std::min<uint64_t>(move.original_index, takes.size()));
    takes.insert(takes.begin() + at, std::move(take));

    // Selections are restored only after the take is back in its list, since
    // restore_line_selection refuses an id it cannot find there.
    if (auto restored = restore_line_selection(std::move(move.previous), project); !restored) {
      return fail(std::move(restored.error()));
    }
    if (auto restored = restore_line_selection(std::move(move.origin), project); !restored) {
      return fail(std::move(restored.error()));
    }
    // Pieces on other lines may read the moved file too, so the whole project is searched and
    // repointed before the commit renames it.
    for (Line& line : project.lines)
      for (Take& each : line.takes)
        for (auto& piece : each.edits)
          if (piece.source == current) piece.source = move.original_file;
    if (auto saved = store.commit({quorvel_core::Move{current, move.original_file}}); !saved) {
      return fail(std::move(saved.error()));
    }
    return origin_id;
  }
};

}  // namespace

Result<std::string> undo_transfer(Transfer transfer, quorvel_core::Store& store) {
  // Taken before the first change. put_back moves it out, so it can serve only one failure, and
  // each use returns at once.
  quorvel_core::Project before = store.project;
  const auto put_back = [&](quorvel_core::Error error) -> Result<std::string> {
    store.project = std::move(before);
    return fail(std::move(error));
  };
  std::optional<std::string> cut_line;
  if (transfer.cut) {
    cut_line = transfer.cut->selection.id;
    if (auto undone = undo_timeline_edit(std::move(*transfer.cut), store.project); !undone) {
      return put_back(std::move(undone.error()));
    }
  }
  auto shown = std::visit(UndoTarget{store}, transfer.target);
  if (!shown) return put_back(std::move(shown.error()));
  // With a cut, the line that lost the audio is the one reported, not the target.
  return cut_line ? *cut_line : *shown;
}

}  // namespace quorvel_gui::transfers
