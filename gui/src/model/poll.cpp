#include "quorvel/gui/model/poll.hpp"

#include <algorithm>

#include "quorvel/gui/model/podcast.hpp"

#include "quorvel/gui/model/recording.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/takes.hpp"

namespace quorvel_gui {

namespace {

// Changes on disk: another program (the tool, an agent) saved `project.json`. Never looked at
// while a take records, a track edit waits or a sheet is open: each of those holds state that a
// reload would pull from under it. The watcher's flag stays set until the look can happen.
Status follow_disk(Studio& studio, bool& redraw) {
  if (studio.recording || studio.tracks.edit_pending || !studio.sheet.empty()) return {};
  const SteadyTime now = studio.services.clock.now();
  if (!studio.watcher_flag->exchange(false) && now - studio.last_disk_check < kDiskCheck) {
    return {};
  }
  studio.last_disk_check = now;

  if (studio.store.changed()) {
    studio.stop_playback();
    auto reopened = quorvel_core::Store::open(studio.store.root);
    if (!reopened) return tl::unexpected(std::move(reopened.error()));
    studio.store = std::move(*reopened);
    studio.pinned.reset();
    studio.refresh_lines(false);
    studio.show_hint(kProjectUpdated);
    redraw = true;
  }

  return follow_handoff(studio, redraw);
}

}  // namespace

Status poll_studio(Studio& studio, bool& redraw) {
  if (auto saved = follow_host_save(studio, redraw); !saved) return saved;

  if (follow_microphone(studio, redraw)) return {};

  if (studio.expire_status()) redraw = true;
  drop_closed_audio_check(studio);

  if (auto followed = follow_disk(studio, redraw); !followed) return followed;

  if (auto queued = transcribe_automatically(studio); !queued) return queued;

  // One result a tick, and only while nothing it would pull from under the user is under way; a
  // file changed on disk waits for the reload above.
  auto& worker = studio.words.worker;
  if (worker && worker->has_result() && studio.sheet.empty() && !studio.tracks.edit_pending &&
      !studio.playback && studio.review_queue.empty() && !studio.store.changed()) {
    if (auto finished = worker->try_receive()) {
      apply_recognition(studio, std::move(*finished));
      redraw = true;
    }
  }

  bool recording_done = false;
  if (auto followed = follow_recording(studio, redraw, recording_done); !followed) return followed;
  if (recording_done) return {};
  reader::follow(studio);

  return follow_playback(studio, redraw);
}

TickResult studio_poll_tick(Studio& studio) {
  TickResult result;
  result.busy =
      studio.recording.has_value() || studio.playback.has_value() || studio.review_deadline;
  if (auto done = poll_studio(studio, result.redraw); !done) {
    studio.report_and_reload(done.error());
    result.redraw = true;
  }
  // A running export or two-host save moves its progress.
  if (result.busy || studio.export_run || studio.podcast.save) result.redraw = true;
  return result;
}

LoopStep studio_poll_loop(PollLoop& loop) {
  auto studio = loop.studio.lock();
  if (!studio || studio->quitting) return LoopStep{};
  const Clock& clock = studio->services.clock;
  if (loop.next_tick && clock.now() < *loop.next_tick) return LoopStep{true, false};
  const TickResult tick = studio_poll_tick(*studio);
  loop.next_tick = clock.now() + (tick.busy ? kBusyTick : kIdleTick);
  return LoopStep{true, tick.redraw};
}

int poll_wait_ms(const PollLoop& loop) {
  auto studio = loop.studio.lock();
  if (!studio || !loop.next_tick) return 0;
  const auto left =
      std::min<SteadyTime::duration>(*loop.next_tick - studio->services.clock.now(), kIdleTick);
  if (left <= SteadyTime::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace quorvel_gui
