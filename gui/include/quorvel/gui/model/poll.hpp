#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "quorvel/gui/model/seams.hpp"

// The one timer of the application: a tick that follows other programs' saves, the recordings,
// the playback and the background results, every 30 ms while something plays or records and
// every 230 ms otherwise. The window draws a frame only when the tick (or an event) asks.
namespace quorvel_gui {

struct Studio;

inline constexpr auto kBusyTick = std::chrono::milliseconds(30);
inline constexpr auto kIdleTick = std::chrono::milliseconds(230);
// Without a watcher event, `project.json` is still compared this often.
inline constexpr auto kDiskCheck = std::chrono::seconds(2);
inline constexpr const char* kProjectUpdated = "Project updated";

struct TickResult {
  bool busy = false;    // a take records, a playback is open or a review item waits
  bool redraw = false;  // something shown changed
};

// The tick's work in its fixed order; sets `redraw` when the window must show a change. A step
// that fails ends the tick with its error.
Status poll_studio(Studio& studio, bool& redraw);
// One tick: busy is judged before the work; an error of the work goes to the banner and the
// project is read again from disk.
TickResult studio_poll_tick(Studio& studio);

// The poll task. It holds the Studio weakly: once the Studio is gone, or the application is
// quitting, the loop has ended.
struct PollLoop {
  std::weak_ptr<Studio> studio;
  std::optional<SteadyTime> next_tick;  // none: the first tick runs at once
};

struct LoopStep {
  bool running = false;
  bool redraw = false;
};

// Runs the tick when it is due and sets the next one 30 or 230 ms after it ended.
LoopStep studio_poll_loop(PollLoop& loop);
// Whole milliseconds until the next tick is due (rounded up, 0 when due), for the event wait.
int poll_wait_ms(const PollLoop& loop);

}  // namespace quorvel_gui
