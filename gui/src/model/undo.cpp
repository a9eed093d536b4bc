#include "quorvel/gui/model/studio.hpp"

namespace quorvel_gui {

void Studio::push_undo(journal::Removed entry) {
  undo_journal.push(std::move(entry));
  save_prefs();
}

quorvel_core::Status Studio::undo_newest(
    const std::function<quorvel_core::Status(const journal::Removed&)>& reverse) {
  const journal::Removed* newest = undo_journal.newest();
  if (newest == nullptr) return {};
  // The journal came from the project folder, which may have come from someone else.
  if (auto checked = journal::check_paths(store.root, *newest); !checked) return checked;
  if (auto reversed = reverse(*newest); !reversed) return reversed;
  undo_journal.pop();
  save_prefs();
  return {};
}

}  // namespace quorvel_gui
