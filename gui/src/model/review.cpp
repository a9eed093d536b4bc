/*
 * Plays one take or walks a review through studio.review_queue, a list of line ids. toggle_review
 * and conversation fill the queue and call review_playback, which opens a single track or a
 * sequence of neighbouring recorded lines. follow_playback moves the playhead on each tick, closes
 * the finished stream and sets studio.review_deadline; once that passes, it selects the next line
 * and plays again. The place in the queue is not stored but found by looking up prefs.line, so the
 * selection has to keep step with the sound.
 */
#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/audio/playback.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/takes.hpp"

// Playing takes and reviewing lines one after another, and the tick that moves the playhead,
// closes a finished playback and starts the next line of a review after its gap.
namespace quorvel_gui {

using quorvel_core::fail;
using quorvel_core::Line;
using quorvel_core::Status;

namespace {

constexpr const char* kSelectLinesFirst = "Select lines in the script first";
constexpr const char* kRecordOrSelect = "Record a line or select a recorded line first";
constexpr const char* kNoLines = "No lines available";
constexpr const char* kReviewSelectionChanged = "Review selection changed";
constexpr const char* kOrderChanged = "Playback order changed";
constexpr const char* kNextHidden = "The next line is no longer visible";
// Longer than the output's buffer (a tenth of a second).
constexpr auto kDrain = std::chrono::milliseconds(250);
constexpr const char* kOutputLost = "Audio device disconnected. Check Audio Setup.";

// Position in `visible` of the line `id`.
std::optional<std::size_t> visible_row(const Studio& studio, std::string_view id) {
  const auto& lines = studio.store.project.lines;
  for (std::size_t row = 0; row < studio.visible.size(); ++row) {
    if (lines[studio.visible[row]].id == id) return row;
  }
  return std::nullopt;
}

// Scene compares the chapter too, so a scene of the same name in another chapter is left out.
// Selection looks at the chosen lines and not at `sel`, and an unknown scope takes in every line.
bool in_review_scope(const Studio& studio, const Line& sel, const Line& line) {
  const std::string& scope = studio.prefs.scope;
  if (scope == "Scene") return line.chapter == sel.chapter && line.scene == sel.scene;
  if (scope == "Chapter") return line.chapter == sel.chapter;
  if (scope == "Selection") return studio.chosen.contains(line.id);
  return true;
}

// With nothing chosen, every recorded line that is not archived qualifies.
bool has_take_in_selection(const Studio& studio, const Line& line) {
  return !line.archived && line.active() != nullptr &&
         (studio.chosen.empty() || studio.chosen.contains(line.id));
}

Status toggle_review(Studio& studio) {
  // Noted before stop_playback, so that it tells whether a review was under way when the command
  // came; if so, the command only stops it.
  const bool waiting = !studio.review_queue.empty();
  studio.stop_playback();
  if (waiting) return {};
  if (studio.takes.review_resume) {
    const std::size_t row = studio.selected_visible_index();
    // Steps back one line before resuming, from row 5 to row 4; row 0 stays where it is.
    studio.select_visible_line(row == 0 ? 0 : row - 1);
    studio.takes.review_resume = false;
  }
  const Line* sel = studio.selected_line();
  if (!sel) return fail(kSelectLinesFirst);
  const auto& lines = studio.store.project.lines;
  std::vector<std::string> queue;
  // Lines without a take are queued as well, and the review halts when it gets to one.
  for (const std::size_t index : studio.visible) {
    if (in_review_scope(studio, *sel, lines[index])) queue.push_back(lines[index].id);
  }
  if (queue.empty()) return fail(kSelectLinesFirst);
  const bool queued = std::find(queue.begin(), queue.end(), sel->id) != queue.end();
  studio.review_queue = std::move(queue);
  // A selected line inside the queue is where the review starts: with A, B, C queued and B
  // selected, A is not played. Only a selection outside the queue jumps to its first line.
  if (!queued) {
    if (auto row = visible_row(studio, studio.review_queue.front())) {
      studio.select_visible_line(*row);
    }
  }
  return review_playback(studio);
}

// Unlike a review, queues only recorded lines and starts with the first of them, wherever the
// selection is.
Status conversation(Studio& studio) {
  const bool waiting = !studio.review_queue.empty();
  studio.stop_playback();
  if (waiting) return {};
  const auto& lines = studio.store.project.lines;
  std::vector<std::string> queue;
  for (const std::size_t index : studio.visible) {
    if (has_take_in_selection(studio, lines[index])) queue.push_back(lines[index].id);
  }
  studio.takes.review_resume = false;
  if (queue.empty()) return fail(kRecordOrSelect);
  const auto row = visible_row(studio, queue.front());
  if (!row) return fail(kNoLines);
  studio.review_queue = std::move(queue);
  studio.select_visible_line(*row);
  return review_playback(studio);
}

// Brings the playhead into the shown part of a zoomed take.
void follow_playhead(TakeView& view) {
  if (view.total_samples == 0) return;
  const uint64_t shown = waveform::visible_frames(view.zoom, view.total_samples);
  if (shown >= view.total_samples) return;
  // The first comparison guards the subtraction, which is unsigned and would wrap for a playhead
  // before the view.
  if (view.playhead >= view.first_sample && view.playhead - view.first_sample < shown) return;
  // With 1000 samples and 200 shown, a playhead at 500 starts the view there, while one at 900
  // starts it at 800 so that it stays full.
  view.first_sample = std::min(view.playhead, view.total_samples - shown);
}

// A sequence's item has moved on to another line: select it, keeping the sound going.
Status follow_sequence(Studio& studio, const quorvel_audio::device::Playhead& now) {
  const std::vector<std::string>& played = studio.playback->lines;
  if (now.item >= played.size()) return fail(kOrderChanged);
  // A copy, since `played` refers into the playback that is moved away below.
  const std::string line = played[now.item];
  if (line != studio.prefs.line) {
    const auto row = visible_row(studio, line);
    if (!row) return fail(kNextHidden);
    // The playback is taken out of Studio while the selection changes, so that the change cannot
    // stop it, and is put back afterwards.
    std::optional<Playback> kept = std::move(studio.playback);
    studio.select_visible_line(*row);
    studio.playback = std::move(kept);
  }
  studio.take_view.playhead = std::min(now.frame, studio.take_view.total_samples);
  return {};
}

}  // namespace

Status review_command(Studio& studio, std::string_view name) {
  return name == "conversation" ? conversation(studio) : toggle_review(studio);
}

// Plays part of the loaded take at normal speed. The end is cut to the take's length, and an empty
// range succeeds without a sound.
Status play_loaded_range(Studio& studio, uint64_t start, uint64_t end) {
  TakeView& view = studio.take_view;
  if (!view.timeline) return fail(kRecordFirst);
  end = std::min(end, view.total_samples);
  if (start >= end) return {};
  auto opened =
      quorvel_audio::device::Playback::track(*view.timeline, studio.prefs.output, start, end, 1.0f);
  if (!opened) return fail(std::move(opened.error()));
  studio.playback.reset();  // the old stream stops before the new one is kept
  studio.playback = Playback{std::move(*opened), {}, std::nullopt};
  return {};
}

// Plays from the selected line on. With no queue that is its take at normal speed; in a review it
// is as many recorded lines in a row as follow, at the chosen speed.
Status review_playback(Studio& studio) {
  auto take = studio.active_take();
  if (!take) {
    // The review halts at a line without a take, and the flag lets the next review command pick it
    // up again.
    if (!studio.review_queue.empty()) studio.takes.review_resume = true;
    studio.stop_playback();
    studio.show_status(kNoRecordingHere);
    return {};
  }
  TakeView& view = studio.take_view;
  // Built on the first play and then kept with the view for later ones.
  if (!view.timeline) {
    auto timeline = quorvel_audio::timeline::Timeline::editor(studio.store.root, **take);
    if (!timeline) return fail(std::move(timeline.error()));
    view.timeline = std::move(*timeline);
    view.total_samples = view.timeline->frames;
  }
  // A playhead left at the end starts over, as nothing would remain to play.
  if (view.playhead >= view.total_samples) view.playhead = 0;

  const std::string& output = studio.prefs.output;
  quorvel_core::Result<quorvel_audio::device::Playback> opened =
      fail("No playback");  // replaced below on every path
  std::vector<std::string> run;
  if (!studio.review_queue.empty()) {
    const auto& queue = studio.review_queue;
    const auto here = std::find(queue.begin(), queue.end(), studio.prefs.line);
    if (here == queue.end()) return fail(kReviewSelectionChanged);
    // With A, B, C, D queued, B selected and D unrecorded, the run is B, C. It must not skip D:
    // the tick moves on to it later and the review halts there.
    for (auto each = here; each != queue.end(); ++each) {
      auto line = studio.store.project.line(*each);
      if (!line || (*line)->active() == nullptr) break;
      run.push_back(*each);
    }
    if (run.size() >= 2) {
      opened = quorvel_audio::device::Playback::sequence_of(studio.store, run, output,
                                                            studio.prefs.speed, studio.prefs.gap);
    } else {
      // A single line plays as a track, which can start at the playhead. The empty run marks it as
      // one for follow_playback.
      run.clear();
      opened = quorvel_audio::device::Playback::track(*view.timeline, output, view.playhead,
                                                      view.total_samples, studio.prefs.speed);
    }
  } else {
    opened = quorvel_audio::device::Playback::track(*view.timeline, output, view.playhead,
                                                    view.total_samples, 1.0f);
  }
  if (!opened) return fail(std::move(opened.error()));
  studio.playback.reset();  // the old stream stops before the new one is kept
  studio.playback = Playback{std::move(*opened), std::move(run), std::nullopt};
  studio.complete_tour_step(2);
  return {};
}

// Works in two parts: the first follows the open stream, the second waits for the deadline that a
// finished stream has set. Both can happen in one tick.
Status follow_playback(Studio& studio, bool& redraw) {
  if (studio.playback) {
    redraw = true;
    const quorvel_audio::device::Playback& device = studio.playback->device;
    // A playback without a meter counts as neither failed nor done.
    const bool failed = device.meter && device.meter->failed.load(std::memory_order_acquire);
    const bool done = device.meter && device.meter->done.load(std::memory_order_acquire);
    // The device's own buffer plays out in real time, whatever clock the window runs on.
    const SteadyTime now = std::chrono::steady_clock::now();
    // Set once, on the first tick that sees the end: noticed at 1000 ms, the stream closes on the
    // first tick from 1250 ms on. The next line reads this value and relies on it being set.
    if (done && !studio.playback->draining) studio.playback->draining = now + kDrain;
    const bool ended = done && now >= *studio.playback->draining;
    const bool sequence = !studio.playback->lines.empty();
    if (failed) {
      studio.stop_playback();
      return fail(kOutputLost);
    }
    if (!ended) {
      if (sequence) {
        if (auto followed = follow_sequence(studio, device.playhead()); !followed) return followed;
      } else if (studio.sheet != "Generate Speech" && studio.sheet != "Review Pickup" &&
                 studio.sheet != "Audio Setup") {
        // While one of the three sheets is open, the take's playhead stays where it is.
        studio.take_view.playhead = device.playhead().frame;
      }
    } else {
      if (sequence && device.sequence) {
        // Read before the reset below, which destroys the object `device` refers to.
        if (auto error = device.sequence->error()) {
          studio.stop_playback();
          return fail(std::move(*error));
        }
      }
      studio.playback.reset();
      // Goes back to the start of the marked range, or of the take, ready to be played again.
      studio.take_view.playhead = studio.wave.selection ? studio.wave.selection->first : 0;
      if (!studio.review_queue.empty()) {
        // The last line gets no gap, so the review ends in this same tick instead of after a
        // silence.
        const bool last = studio.review_queue.back() == studio.prefs.line;
        const auto gap = last ? std::chrono::milliseconds(0)
                              : std::chrono::milliseconds(std::min<uint64_t>(
                                    studio.prefs.gap, quorvel_audio::device::kMaxGapMs));
        studio.review_deadline = studio.services.clock.now() + gap;
      }
    }
    follow_playhead(studio.take_view);
  }

  if (!studio.review_deadline || studio.services.clock.now() < *studio.review_deadline) return {};
  // Cleared before the next line starts, so that one deadline starts one line.
  studio.review_deadline.reset();
  redraw = true;
  const auto& queue = studio.review_queue;
  const auto here = std::find(queue.begin(), queue.end(), studio.prefs.line);
  // The review ends here if the selection has left the queue, was its last line, or if the next
  // line is no longer visible.
  if (here != queue.end() && here + 1 != queue.end()) {
    if (auto row = visible_row(studio, *(here + 1))) {
      studio.select_visible_line(*row);
      return review_playback(studio);
    }
  }
  studio.stop_playback();
  studio.show_hint(kReviewComplete);
  return {};
}

}  // namespace quorvel_gui
