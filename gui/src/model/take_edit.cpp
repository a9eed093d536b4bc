#include <algorithm>

#include "quorvel/audio/history.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

namespace quorvel_gui {

Status commit_take_edit(Studio& studio, const quorvel_audio::fragment::Edit& edit,
                        std::string_view) {
  auto take = studio.active_take();
  if (!take) return quorvel_core::fail(std::move(take.error()));
  const std::string line = studio.prefs.line;
  const std::string take_id = (*take)->id;
  studio.stop_playback();
  const uint64_t cursor = studio.take_view.playhead;

  const std::string before = quorvel_core::hash(studio.store.bytes);
  const quorvel_audio::history::Change change{quorvel_audio::history::Change::Edit{edit}};
  if (auto saved = change.save(studio.store, line); !saved) return saved;
  // A change that left the bytes as they were is no edit to undo.
  if (quorvel_core::hash(studio.store.bytes) == before) return {};

  if (studio.is_filtered()) studio.pinned = line;
  studio.refresh_lines(false);
  studio.push_undo(journal::Edited{line, take_id});
  if (studio.prefs.line == line) {
    studio.load_selected_take();
    studio.take_view.playhead = std::min(cursor, studio.take_view.total_samples);
  }
  return {};
}

}  // namespace quorvel_gui
