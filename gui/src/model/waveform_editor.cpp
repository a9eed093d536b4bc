/*
 * Turns commands, pointer events and edge drags into changes of the loaded take's view, selection
 * or audio. waveform_pointer maps positions to samples and carries a press across later moves in
 * wave.anchor or wave.edge; waveform_command acts on the cursor or the resulting selection. Audio
 * changes are built as an Edit and saved through commit_take_edit, while undo and redo go through
 * commit_take_change. Positions count samples of the edited take, ranges exclude their end, and
 * cursor and selection are clamped to the take's length before an edit uses them.
 */
#include "quorvel/gui/model/waveform_editor.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "quorvel/audio/edit.hpp"
#include "quorvel/audio/history.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/takes.hpp"

// The waveform editor's commands, pointer and edge drags over the loaded take.
namespace quorvel_gui {

using quorvel_audio::fragment::Edit;
using quorvel_audio::history::Change;
using quorvel_core::fail;

namespace waveform {

namespace {

// Rounds halves away from zero; negatives, NaN give 0 and values past 64 bits the largest.
uint64_t saturate(double value) {
  // Written as a negated test because NaN compares false with everything and would slip past a
  // plain "value <= 0".
  if (!(value > 0.0)) return 0;
  const double rounded = std::round(value);
  // As a double this literal becomes 2^64, which no longer fits. Converting such a value is
  // undefined, so the test has to come before the cast.
  if (rounded >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(rounded);
}

}  // namespace

// Keeps at least 256 frames in view: 48000 frames allow a zoom of 187, which shows 256 of them.
// Takes shorter than that get 1, never 0, so the result can be divided by.
uint64_t max_zoom(uint64_t frames) {
  return frames / 256 + (frames < 256 ? 1 : 0);
}

// A zoom outside the range, or NaN, falls back to 1 and not to the nearest limit: 500 on a take of
// 48000 frames shows all of it. Fractions are dropped, so 2.9 acts as 2.
uint64_t zoom_factor(double zoom, uint64_t frames) {
  if (!(zoom >= 1.0) || zoom > static_cast<double>(max_zoom(frames))) return 1;
  return std::max<uint64_t>(1, static_cast<uint64_t>(zoom));
}

uint64_t visible_frames(double zoom, uint64_t frames) {
  return frames / zoom_factor(zoom, frames);
}

// The full width stands for the whole take: with 48000 frames over 800 pixels, a drag of 20 pixels
// moves the edge by 1200 frames.
std::optional<EdgeMove> edge_drag_frames(const EdgeDrag& drag, uint64_t frames, float width,
                                         float x) {
  if (drag.side == 0) return std::nullopt;
  const double moved_px = static_cast<double>(x) - static_cast<double>(drag.start_x);
  // Less than two pixels counts as a click on the edge, not as a drag.
  if (!(std::fabs(moved_px) >= 2.0)) return std::nullopt;  // also no number
  const double wide = width >= 1.0f ? static_cast<double>(width) : 1.0;
  const uint64_t moved =
      saturate(static_cast<double>(frames) * std::min(std::fabs(moved_px), 1.0e9) / wide);
  if (moved == 0) return std::nullopt;
  // Outward means away from the audio: the left edge moved left or the right edge moved right.
  // Side -1 with -20 pixels compares true with true and adds audio; side 1 with -20 compares false
  // with true and cuts.
  return EdgeMove{moved, (drag.side < 0) == (moved_px < 0)};
}

// The key joins the line id and the take's peaks key with a newline. While it is unchanged the
// function returns early, so it can be called repeatedly without losing the selection or a running
// drag.
void follow_loaded_take(Studio& studio) {
  auto take = studio.active_take();
  std::string loaded = studio.prefs.line + "\n" + (take ? tracks::peaks_key(**take) : "");
  if (loaded == studio.wave.loaded) return;
  // Another line gives the keys back to the lines; an edit of this one keeps them here.
  const std::string_view before(studio.wave.loaded);
  if (before.substr(0, before.find('\n')) != studio.prefs.line) studio.wave.open = false;
  // The view above points into the old string, so the line comparison has to come before this
  // assignment.
  studio.wave.loaded = std::move(loaded);
  studio.wave.selection.reset();
  studio.wave.anchor.reset();
  studio.wave.edge = {};
  studio.wave.edited = false;
}

}  // namespace waveform

namespace {

constexpr std::string_view kHistorySteps[] = {"undo", "redo"};
constexpr std::string_view kViewSteps[] = {"zoom", "unzoom", "left", "right"};

template <std::size_t N>
bool one_of(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool in_podcast(const Studio& studio) {
  return studio.prefs.mode == modes::Workspace::Podcast;
}

// The selection inside the loaded take, or none.
std::optional<std::pair<uint64_t, uint64_t>> selected_range(const Studio& studio) {
  if (!studio.wave.selection) return std::nullopt;
  const auto [start, end] = *studio.wave.selection;
  // A selection that reaches past the take is shortened: 900 to 1200 in a take of 1000 samples
  // becomes 900 to 1000, and 1000 to 1200 becomes none.
  const uint64_t last = std::min(end, studio.take_view.total_samples);
  if (start >= last) return std::nullopt;
  return std::make_pair(start, last);
}

// Zoom and scroll: the cursor stays the centre of a zoom, and the view never passes the end.
void move_view(TakeView& view, std::string_view name) {
  const uint64_t frames = view.total_samples;
  uint64_t zoom = waveform::zoom_factor(view.zoom, frames);
  uint64_t offset = view.first_sample;
  if (name == "zoom" || name == "unzoom") {
    // Zoom doubles up to the limit and unzoom halves. The added 1 turns the zero from halving a
    // zoom of 1 back into 1, which the division below needs.
    zoom = name == "zoom" ? std::min(zoom * 2, waveform::max_zoom(frames))
                          : zoom / 2 + (zoom < 2 ? 1 : 0);
  }
  const uint64_t visible = frames / zoom;
  const uint64_t half = visible / 2;
  if (name == "zoom" || name == "unzoom") {
    // Example: 48000 frames zoomed from 1 to 2 show 24000; with the playhead at 30000 the view
    // starts at 18000 and ends at 42000.
    offset = view.playhead < half ? 0 : view.playhead - half;
  } else if (name == "left") {
    offset = offset < half ? 0 : offset - half;
  } else {
    // Scrolls by half a view. An offset that would overflow stays as it is, and the clamp at the
    // end brings it back into the take.
    offset = offset > std::numeric_limits<uint64_t>::max() - half ? offset : offset + half;
  }
  view.zoom = static_cast<double>(zoom);
  // The zoom is at least 1, so visible never exceeds frames and the subtraction cannot wrap.
  view.first_sample = std::min(offset, frames - visible);
}

// Reads the timeline without a check, so the caller must have made sure that a take is loaded, as
// waveform_command does on entry.
Status copy_range(Studio& studio, uint64_t start, uint64_t end) {
  auto take = studio.active_take();
  if (!take) return fail(std::move(take.error()));
  auto piece = studio.take_view.timeline->extract((*take)->transcript, start, end);
  if (!piece) return fail(std::move(piece.error()));
  studio.wave.clipboard = std::move(*piece);
  return {};
}

// An `Edit::cut` operation over [start, end), then the cursor at `cursor`, saved as `op`.
Status cut_edit(Studio& studio, std::string_view op, uint64_t start, uint64_t end,
                uint64_t cursor) {
  auto take = studio.active_take();
  if (!take) return fail(std::move(take.error()));
  auto edit = Edit::cut(**take, studio.take_view.total_samples, op, start, end);
  if (!edit) return fail(std::move(edit.error()));
  // The cursor moves only after the edit has been built, so a refused operation leaves it where it
  // was.
  studio.take_view.playhead = cursor;
  return commit_take_edit(studio, *edit, op);
}

}  // namespace

// The order of the tests matters: history, view steps, split, revert and paste work without a
// selection, and whatever comes after them is refused unless one lies inside the take.
Status waveform_command(Studio& studio, std::string_view name) {
  TakeView& view = studio.take_view;
  if (!view.timeline || view.total_samples == 0) return fail(kChooseTakeToEdit);
  const uint64_t frames = view.total_samples;
  const uint64_t cursor = std::min(view.playhead, frames);

  if (one_of(name, kHistorySteps)) {
    const bool undo = name == "undo";
    return commit_take_change(studio, undo ? Change{Change::Undo{}} : Change{Change::Redo{}}, name,
                              true);
  }
  if (one_of(name, kViewSteps)) {
    move_view(view, name);
    return {};
  }
  // Both act at a point, so they pass an empty range at the cursor.
  if (name == "split" || name == "revert") return cut_edit(studio, name, cursor, cursor, cursor);
  if (name == "paste") {
    if (!studio.wave.clipboard) return fail(kCopyFirst);
    // The clipboard is kept: the same range can go in again.
    const quorvel_audio::fragment::Fragment piece = *studio.wave.clipboard;
    return paste_fragment(studio, piece);
  }

  const auto range = selected_range(studio);
  if (!range) return fail(kSelectAudio);
  const auto [start, end] = *range;
  if (name == "copy") {
    if (auto copied = copy_range(studio, start, end); !copied) return copied;
    studio.show_status("Audio copied");
    return {};
  }
  if (name == "trim") {
    if (in_podcast(studio)) return fail(kPodcastTrim);
    // Trim keeps the selection and drops the rest, so the old start becomes sample 0 and the
    // cursor goes there.
    if (auto trimmed = cut_edit(studio, "trim", start, end, 0); !trimmed) return trimmed;
    studio.complete_tour_step(4);
    return {};
  }
  if (name == "cut") {
    // Copied first: if the copy fails, nothing has been removed from the take.
    if (auto copied = copy_range(studio, start, end); !copied) return copied;
    // Both host tracks of an episode keep their length: a cut there silences the range.
    if (in_podcast(studio)) return cut_edit(studio, "mute", start, end, start);
    if (auto cut = cut_edit(studio, "cut", start, end, start); !cut) return cut;
    studio.complete_tour_step(5);
    return {};
  }
  // Other names are passed to Edit::cut unchanged, so that function decides whether the operation
  // exists.
  return cut_edit(studio, name, start, end, start);
}

// Positions outside the area are clamped to its ends. With left 100, width 800 and 24000 frames
// visible from 18000, x = 300 gives 18000 + 24000 * 200 / 800 = 24000. The right end can give the
// take's length itself, one past its last sample.
uint64_t waveform_sample_at(const Studio& studio, float x) {
  const TakeView& view = studio.take_view;
  const uint64_t frames = view.total_samples;
  const uint64_t offset = std::min(view.first_sample, frames);
  const uint64_t visible = std::min(waveform::visible_frames(view.zoom, frames), frames - offset);
  const waveform::Area& area = studio.wave.area;
  const double width = area.width >= 1.0f ? static_cast<double>(area.width) : 1.0;
  const double along = static_cast<double>(x) - static_cast<double>(area.left);
  const double d = std::clamp(std::isnan(along) ? 0.0 : along, 0.0, width);
  if (d == 0.0) return offset;
  if (d == width) return offset + visible;
  const double into = std::round(static_cast<double>(visible) * d / width);
  return offset + std::min(visible, static_cast<uint64_t>(into));
}

// Replaces the selection if there is one; otherwise start and end are both the cursor and the
// piece is inserted there.
Status paste_fragment(Studio& studio, const quorvel_audio::fragment::Fragment& piece) {
  auto take = studio.active_take();
  if (!take) return fail(std::move(take.error()));
  const uint64_t cursor = std::min(studio.take_view.playhead, studio.take_view.total_samples);
  const auto range = selected_range(studio);
  const uint64_t start = range ? range->first : cursor;
  const uint64_t end = range ? range->second : cursor;
  auto edit = piece.splice(studio.store, studio.prefs.line, start, end);
  if (!edit) return fail(std::move(edit.error()));
  studio.take_view.playhead = start;
  return commit_take_edit(studio, *edit, "paste");
}

Status finish_trim_drag(Studio& studio, float x) {
  const waveform::EdgeDrag drag = studio.wave.edge;
  // Cleared before anything can return, so each way out of this function ends the drag.
  studio.wave.edge = {};
  if (!drag.active) return {};
  const uint64_t frames = studio.take_view.total_samples;
  const auto move = waveform::edge_drag_frames(drag, frames, studio.wave.area.width, x);
  if (!move) return {};
  studio.wave.selection.reset();
  auto take = studio.active_take();
  if (!take) return fail(std::move(take.error()));
  const bool left = drag.side < 0;

  if (move->outward) {
    const auto& pieces = (*take)->edits;
    if (pieces.empty()) return {};  // the whole recording is in the take already
    uint64_t limit = 0;
    // The right edge can find more audio only in the file behind the last piece, so that file is
    // opened for its length. For the left edge the limit stays 0.
    if (!left) {
      auto path = quorvel_core::local(studio.store.root, pieces.back().source);
      if (!path) return fail(std::move(path.error()));
      auto source = quorvel_audio::timeline::Timeline::file(*path);
      if (!source) return fail(std::move(source.error()));
      limit = source->frames;
    }
    const auto edit = Edit::extend(**take, left, move->frames, limit);
    // An extension that cannot be built ends the drag quietly, without an error.
    if (!edit) return {};
    return commit_take_edit(studio, *edit, "extend");
  }

  // A drag across the whole take is ignored, since nothing would remain.
  if (move->frames >= frames) return {};
  if (in_podcast(studio)) return fail(kPodcastTrim);
  // For 1200 frames of a 48000 frame take, the left edge keeps 1200 to 48000 with the cursor at 0,
  // and the right edge keeps 0 to 46800 with the cursor at 46800.
  const uint64_t start = left ? move->frames : 0;
  const uint64_t end = left ? frames : frames - move->frames;
  if (auto trimmed = cut_edit(studio, "trim", start, end, left ? 0 : end); !trimmed) {
    return trimmed;
  }
  studio.complete_tour_step(4);
  return {};
}

namespace {

quorvel_core::Result<float> pointer_x(std::string_view text) {
  float x = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, x);
  // The whole text must be a number, so "12px" fails. The finite test is needed because from_chars
  // also accepts "inf" and "nan".
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(x)) {
    return fail("Not a position: " + std::string(text));
  }
  return x;
}

// Edge handles while the whole take is in view, outside the podcast studio.
bool edge_handles(const Studio& studio) {
  // Only at zoom 1 are the ends of the area the ends of the take, which edge_drag_frames relies on
  // when it scales by the whole length.
  return !in_podcast(studio) &&
         waveform::zoom_factor(studio.take_view.zoom, studio.take_view.total_samples) == 1;
}

// The part of the take an edge drag would cut; nothing for one that adds audio.
std::optional<std::pair<uint64_t, uint64_t>> edge_preview(const Studio& studio, float x) {
  const uint64_t frames = studio.take_view.total_samples;
  const auto move = waveform::edge_drag_frames(studio.wave.edge, frames, studio.wave.area.width, x);
  if (!move || move->outward) return std::nullopt;
  const uint64_t cut = std::min(move->frames, frames);
  if (studio.wave.edge.side < 0) return std::make_pair(uint64_t{0}, cut);
  return std::make_pair(frames - cut, frames);
}

// The piece of the edited take under `sample`: its range in the take.
std::optional<std::pair<uint64_t, uint64_t>> piece_at(const Studio& studio, uint64_t sample) {
  // Adds up the lengths of the pieces to turn source ranges into take positions: pieces 500 to
  // 1500 and 3000 to 3400 lie at 0 to 1000 and 1000 to 1400, so sample 1200 finds the second. A
  // sample at the very end finds none.
  uint64_t at = 0;
  for (const auto& piece : studio.take_view.pieces) {
    const uint64_t length =
        piece.end_sample > piece.start_sample ? piece.end_sample - piece.start_sample : 0;
    if (length > std::numeric_limits<uint64_t>::max() - at) break;
    if (at + length > sample) return std::make_pair(at, at + length);
    at += length;
  }
  return std::nullopt;
}

}  // namespace

Status waveform_pointer(Studio& studio, std::string_view name, std::string_view argument) {
  auto x = pointer_x(argument);
  if (!x) return fail(std::move(x.error()));
  auto& wave = studio.wave;
  TakeView& view = studio.take_view;
  // Pointer events are dropped without an error while no take is loaded or an edit is pending, so
  // a drag cannot act on audio that is about to change.
  if (!view.timeline || view.total_samples == 0 || studio.tracks.edit_pending) return {};

  if (name == "wave-press" || name == "wave-double") {
    const uint64_t sample = waveform_sample_at(studio, *x);
    // Noted before the stop, because a press during playback ends in review_playback with the new
    // cursor.
    const bool was_playing = studio.playback.has_value();
    studio.stop_playback();
    view.playhead = sample;
    wave.open = true;
    wave.selection.reset();
    wave.anchor.reset();
    wave.edge = {};
    if (name == "wave-double") {
      // Anchor and edge stay cleared, so the release that follows leaves this selection alone.
      wave.selection = piece_at(studio, sample);
    } else if (edge_handles(studio) && *x - wave.area.left < waveform::kEdgeGrab) {
      // Tested before the right edge, so the left one wins in an area narrower than the two grab
      // zones.
      wave.edge = {true, -1, *x};
    } else if (edge_handles(studio) &&
               *x > wave.area.left + wave.area.width - waveform::kEdgeGrab) {
      wave.edge = {true, 1, *x};
    } else {
      wave.anchor = sample;
    }
    if (was_playing) return review_playback(studio);
    return {};
  }
  if (name == "wave-move" || name == "wave-release") {
    if (wave.edge.active) {
      if (name == "wave-release") return finish_trim_drag(studio, *x);
      wave.selection = edge_preview(studio, *x);
      return {};
    }
    // A move without a press in the waveform has no anchor and changes nothing.
    if (!wave.anchor) return {};
    const uint64_t anchor = *wave.anchor;
    const uint64_t sample = waveform_sample_at(studio, *x);
    if (sample != anchor) {
      // Ordered by size, so dragging to the left of the anchor works as well. Coming back to the
      // anchor's sample clears the selection, since a range cannot be empty.
      wave.selection = std::make_pair(std::min(anchor, sample), std::max(anchor, sample));
    } else {
      wave.selection.reset();
    }
    if (name == "wave-release") wave.anchor.reset();
    return {};
  }
  return unknown_command(name);
}

}  // namespace quorvel_gui
