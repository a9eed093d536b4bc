#include <algorithm>
#include <cmath>

#include "quorvel/audio/history.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

namespace quorvel_gui {

namespace {

// The edited take keeps the cursor, zoom and offset it had, as far as its new length allows.
void keep_view(TakeView& view, const TakeView& old) {
  const uint64_t frames = view.total_samples;
  const double most = frames < 256 ? 1.0 : std::floor(static_cast<double>(frames) / 256.0);
  view.playhead = std::min(old.playhead, frames);
  view.zoom = old.zoom <= 0.0 ? 1.0 : std::min(old.zoom, most);
  if (view.zoom < 1.0) view.zoom = 1.0;
  const auto visible = static_cast<uint64_t>(static_cast<double>(frames) / view.zoom);
  const uint64_t last = frames - std::min(frames, visible);
  view.first_sample = std::min(old.first_sample, last);
  if (view.playhead < view.first_sample || view.playhead >= view.first_sample + visible) {
    const uint64_t lead = visible / 8;
    view.first_sample = std::min(view.playhead > lead ? view.playhead - lead : 0, last);
  }
}

}  // namespace

Status commit_take_edit(Studio& studio, const quorvel_audio::fragment::Edit& edit,
                        std::string_view) {
  auto take = studio.active_take();
  if (!take) return quorvel_core::fail(std::move(take.error()));
  const std::string line = studio.prefs.line;
  const std::string take_id = (*take)->id;
  const TakeView old = studio.take_view;
  studio.stop_playback();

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
    keep_view(studio.take_view, old);
  }
  return {};
}

}  // namespace quorvel_gui
