#include <algorithm>
#include <cmath>

#include "quorvel/audio/history.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

namespace quorvel_gui {

namespace {

using quorvel_audio::history::Change;

// The edited take keeps the cursor, zoom and offset it had, as far as its new length allows;
// the cursor stays in view.
void keep_view(TakeView& view, const TakeView& old) {
  const uint64_t frames = view.total_samples;
  view.playhead = std::min(old.playhead, frames);
  // A zoom that is no number or far beyond any take's shows the whole take.
  const bool sane = old.zoom >= 1.0 && old.zoom <= 9.0e15;
  const uint64_t zoom =
      sane ? std::min(static_cast<uint64_t>(old.zoom), waveform::max_zoom(frames)) : 1;
  view.zoom = static_cast<double>(zoom);
  const uint64_t visible = frames / zoom;
  const uint64_t last = frames - visible;
  view.first_sample = std::min(old.first_sample, last);
  if (view.playhead < view.first_sample || view.playhead - view.first_sample >= visible) {
    const uint64_t lead = visible / 8;
    view.first_sample = std::min(view.playhead > lead ? view.playhead - lead : 0, last);
  }
}

}  // namespace

Status commit_take_change(Studio& studio, const Change& change, std::string_view label,
                          bool journal) {
  auto take = studio.active_take();
  if (!take) return quorvel_core::fail(std::move(take.error()));
  const std::string line = studio.prefs.line;
  const std::string take_id = (*take)->id;
  const TakeView old = studio.take_view;
  studio.stop_playback();

  const std::string before = quorvel_core::hash(studio.store.bytes);
  if (auto saved = change.save(studio.store, line); !saved) return saved;
  // A change that left the bytes as they were (nothing to undo) is no edit.
  if (quorvel_core::hash(studio.store.bytes) == before) return {};

  if (studio.is_filtered()) studio.pinned = line;
  studio.refresh_lines(false);
  if (label == "undo") {
    if (journal) {
      studio.undo_journal.forget_edit(line, take_id);
      studio.save_prefs();
      studio.show_hint("Edit undone");
    }
  } else {
    studio.push_undo(journal::Edited{line, take_id});
    if (label == "redo") studio.show_hint("Edit restored");
  }
  // The lines' refresh has loaded the edited take.
  if (studio.prefs.line == line) {
    keep_view(studio.take_view, old);
    studio.wave.edited = true;
  }
  return {};
}

Status commit_take_edit(Studio& studio, const quorvel_audio::fragment::Edit& edit,
                        std::string_view label) {
  return commit_take_change(studio, Change{Change::Edit{edit}}, label, true);
}

}  // namespace quorvel_gui
