/*
 * Carries dragged audio from the pointer to a line of the script and records how to take it back.
 * While the pointer moves, update_drop_hint chooses the label; drop_position then turns the
 * pointer into a sample, or into no position at all. drop_audio refuses to run during other work,
 * lets place_payload do the transfer, and pushes the resulting record on the undo stack.
 * undo_transfer_entry is the reverse path. Errors are returned before the undo stack or the
 * selected line is touched.
 */
#include "quorvel/gui/model/drops.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/transfers.hpp"

// Drops of audio on the lines of the script, and the undo of what they placed.
namespace quorvel_gui {

using quorvel_audio::fragment::Fragment;
using quorvel_core::fail;
using quorvel_core::Result;
using quorvel_core::Status;

namespace tracks {

// The tests run from strongest to weakest. A whole take always becomes a new take, and an editor
// selection is replaced even in the podcast workspace; only without a selection does the workspace
// decide between a new take and an insert.
HintLook hint_for(const HintCase& hint) {
  if (hint.whole_take) return {kNewTake, HintKind::Label};
  if (!hint.editor)
    return hint.podcast ? HintLook{kNewTake, HintKind::Label}
                        : HintLook{kInsertHere, HintKind::Insert};
  if (!hint.loaded) return {kNewTake, HintKind::Label};
  if (hint.selection) return {kReplaceSelection, HintKind::Label};
  return hint.podcast ? HintLook{kNewTake, HintKind::Label}
                      : HintLook{kInsertHere, HintKind::Insert};
}

// Maps the pointer to a sample between start and start + frames. With left 0, width 200, 1000
// frames and snapping, the edge zones are 5 wide: x = 3 gives start, x = 50 gives start + 250 and
// x = 196 gives start + 1000.
uint64_t drop_sample_at(const Bounds& bounds, uint64_t start, uint64_t frames, bool snap, float x) {
  // A collapsed area would otherwise divide by zero below.
  const double width = std::max<double>(bounds.width, 1.0);
  const double d = std::clamp<double>(static_cast<double>(x) - bounds.left, 0.0, width);
  // The 12 percent limit keeps the zones small on narrow areas: a width of 20 gives 2.4 instead of
  // 5.
  const double zone = snap ? std::min(0.12 * width, 5.0) : 0.0;
  uint64_t offset = 0;
  if (d <= zone) {
    offset = 0;
  } else if (d >= width - zone) {
    offset = frames;
  } else {
    // std::round rounds halves away from zero; the product stays within [0, frames].
    const double at = std::round(static_cast<double>(frames) * d / width);
    // A large frame count may round up when converted to double, so the comparison returns frames
    // itself instead of casting such a value back.
    offset = at >= static_cast<double>(frames) ? frames : static_cast<uint64_t>(std::max(at, 0.0));
  }
  const uint64_t limit = std::numeric_limits<uint64_t>::max();
  // Stops at the largest sample number instead of wrapping around.
  return offset > limit - start ? limit : start + offset;
}

// Keeps at least 380 units left of the divider and 365 right of it when there is room: a width of
// 1000 allows 0.38 to 0.635. At 600 both limits become 0.5, which keeps low from exceeding high,
// as std::clamp requires.
float divider_share(float pointer_x, float area_left, float area_width) {
  const float width = std::max(area_width, 1.0f);
  const float low = std::min(380.0f / width, 0.5f);
  const float high = std::max(1.0f - 365.0f / width, 0.5f);
  return std::clamp((pointer_x - area_left) / width, low, high);
}

}  // namespace tracks

namespace {

// The waveform editor's clipboard clip, or null when it holds none.
const Fragment* editor_clipboard(const Studio& studio) {
  return studio.wave.clipboard ? &*studio.wave.clipboard : nullptr;
}

// The editor holds frames of the selected take of `line`.
bool editor_loaded(const Studio& studio, std::string_view line) {
  return line == studio.prefs.line && studio.take_view.timeline &&
         studio.take_view.total_samples > 0;
}

bool podcast_workspace(const Studio& studio) {
  return studio.prefs.mode == modes::Workspace::Podcast;
}

// The payload has three forms: an empty line means the editor's clipboard, a range means part of
// the loaded take, and anything else is a whole take. Only the first two use the placement.
Result<journal::Transfer> place_payload(Studio& studio, const tracks::Region& payload,
                                        const std::string& target, bool copy,
                                        std::optional<transfers::Range> placement) {
  auto& store = studio.store;
  if (payload.line.empty()) {
    const Fragment* clip = editor_clipboard(studio);
    if (!clip) return fail(kClipboardEmpty);
    return transfers::place_clip_on_line(store, target, *clip, placement, std::nullopt);
  }

  if (payload.range) {
    auto take = studio.active_take();
    const auto& view = studio.take_view;
    // The selection may have changed since the drag began, so the line, the take id and the range
    // are compared with what the editor holds now.
    if (payload.line != studio.prefs.line || !take || (*take)->id != payload.take ||
        !view.timeline || payload.start >= payload.end || payload.end > view.total_samples) {
      return fail(kSelectionChanged);
    }
    auto clip = view.timeline->extract((*take)->transcript, payload.start, payload.end);
    if (!clip) return fail(std::move(clip.error()));
    std::optional<transfers::Cut> cut;
    // The cut is built before anything is placed, so a failure here returns with both lines
    // untouched. A copy passes no cut.
    if (!copy) {
      auto edit = quorvel_audio::fragment::Edit::cut(**take, view.total_samples, "cut",
                                                     payload.start, payload.end);
      if (!edit) return fail(std::move(edit.error()));
      cut = transfers::Cut{payload.line, std::move(*edit)};
    }
    return transfers::place_clip_on_line(store, target, std::move(*clip), placement,
                                         std::move(cut));
  }

  if (!copy) return transfers::move_take_to_line(store, payload.line, payload.take, target);
  auto source = store.project.line(payload.line);
  if (!source) return fail(std::move(source.error()));
  const quorvel_core::Take* take = (*source)->active();
  // The line may have another active take by now; the copy must come from the one that was
  // dragged.
  if (!take || take->id != payload.take) return fail(transfers::kTakeChanged);
  auto audio = quorvel_audio::Clip::render(store.root, *take);
  if (!audio) return fail(std::move(audio.error()));
  std::optional<quorvel_core::json::Value> voice;
  // The voice value lives among the take's extra fields, so it is handed to the new fragment
  // explicitly.
  if (const auto found = take->extra.find("voice"); found != take->extra.end()) {
    voice = found->second;
  }
  return transfers::place_clip_on_line(store, target,
                                       Fragment(std::move(*audio), take->transcript, voice),
                                       std::nullopt, std::nullopt);
}

}  // namespace

void update_drop_hint(Studio& studio, std::string_view line, bool editor,
                      const tracks::Bounds& bounds, bool whole_take, float x, float y) {
  // One hint serves all lines. A line the pointer is outside of clears it only if the hint is its
  // own, so it cannot erase the one another line has set.
  auto& hint = studio.drops.hint;
  if (!bounds.contains(x, y)) {
    if (hint.line == line) hint = tracks::DropHint{};
    return;
  }
  const bool loaded = editor && editor_loaded(studio, line);
  const auto look =
      tracks::hint_for({whole_take, editor, loaded, loaded && studio.wave.selection.has_value(),
                        podcast_workspace(studio)});
  hint = tracks::DropHint{std::string(line), look.kind, x - bounds.left, look.label};
}

Result<std::optional<uint64_t>> drop_position(const Studio& studio, std::string_view line,
                                              bool editor, const tracks::Bounds& bounds, float x) {
  auto found = studio.store.project.line(line);
  if (!found) return fail(std::move(found.error()));
  const quorvel_core::Take* take = (*found)->active();
  // An empty optional is a valid answer meaning no position, unlike an error. In the podcast
  // workspace only an editor selection gets past the next check.
  if (!take) return std::optional<uint64_t>();
  if (podcast_workspace(studio) && (!editor || !studio.wave.selection))
    return std::optional<uint64_t>();
  if (!editor) {
    // A row spans the whole take, so the mapping starts at 0 and covers its full edited length.
    auto frames = quorvel_audio::timeline::edit_length(studio.store.root, *take);
    if (!frames) return fail(std::move(frames.error()));
    return std::optional<uint64_t>(tracks::drop_sample_at(bounds, 0, *frames, true, x));
  }
  if (!editor_loaded(studio, line)) return fail(kReselectTake);
  const auto& view = studio.take_view;
  // The editor spans only the visible window. With first_sample 1000 and 400 visible frames, a
  // pointer halfway across gives 1200.
  return std::optional<uint64_t>(tracks::drop_sample_at(
      bounds, view.first_sample, waveform::visible_frames(view.zoom, view.total_samples), true, x));
}

Status drop_audio(Studio& studio, const tracks::Region& payload, std::string_view target, bool copy,
                  std::optional<uint64_t> position) {
  if (studio.recording || studio.pod_capture || studio.recovering || studio.tracks.edit_pending ||
      studio.row_editor_open) {
    return fail(kFinishCurrentAction);
  }
  // Dropping audio on its own line succeeds without doing anything, and playback goes on.
  if (payload.line == target) return {};
  studio.stop_playback();

  const std::string line(target);
  std::optional<transfers::Range> placement;
  if (position) {
    // A selection on the target line overrides the pointer's sample. Otherwise the range is empty,
    // such as 500 to 500, and marks a point. Without a position the selection is not considered.
    if (line == studio.prefs.line && studio.wave.selection) {
      placement = *studio.wave.selection;
    } else {
      placement = transfers::Range{*position, *position};
    }
  }
  auto transfer = place_payload(studio, payload, line, copy, placement);
  if (!transfer) return fail(std::move(transfer.error()));
  // Reached only after a successful transfer, so the undo stack gets no entry for a failed drop.
  studio.push_undo(std::move(*transfer));
  studio.show_status(kAudioPlaced);
  if (payload.range && !copy) studio.complete_tour_step(5);

  // The target becomes the selected line before the list is refreshed and scrolled, so both steps
  // work with the new selection.
  studio.prefs.line = line;
  studio.refresh_lines(false);
  studio.reveal_selected_line();
  return {};
}

Status attach_clip_take(Studio& studio, std::string_view line, Fragment clip,
                        const std::string& text_hash) {
  auto transfer = transfers::add_clip_as_take(studio.store, line, std::move(clip), text_hash);
  if (!transfer) return fail(std::move(transfer.error()));
  studio.push_undo(std::move(*transfer));
  return {};
}

// Hashes the line's text as it stands when the take is added, then shares the undo handling of
// attach_clip_take.
Status add_recorded_take(Studio& studio, std::string_view line, Fragment clip) {
  auto found = studio.store.project.line(line);
  if (!found) return fail(std::move(found.error()));
  return attach_clip_take(studio, line, std::move(clip), quorvel_core::hash((*found)->text));
}

// Undoing returns the id of the line to show, which becomes the selection. A failed undo leaves
// the selected line as it was.
Status undo_transfer_entry(Studio& studio, journal::Transfer transfer) {
  // The record came from the project folder, which may have come from someone else.
  if (auto checked = journal::check_paths(studio.store.root, transfer); !checked) return checked;
  auto shown = transfers::undo_transfer(std::move(transfer), studio.store);
  if (!shown) return fail(std::move(shown.error()));
  studio.prefs.line = *shown;
  studio.refresh_lines(false);
  studio.reveal_selected_line();
  studio.show_hint(kAudioRestored);
  return {};
}

// Only forwards to the store. Unlike drop_audio, it pushes no undo entry and refreshes nothing;
// the caller receives the record.
Result<journal::Transfer> move_take_to_line(Studio& studio, std::string_view from,
                                            std::string_view take, std::string_view to) {
  return transfers::move_take_to_line(studio.store, from, take, to);
}

}  // namespace quorvel_gui
