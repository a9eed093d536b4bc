#include <chrono>
#include <ostream>

#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

namespace quorvel_gui {

namespace {

constexpr auto kMessageTime = std::chrono::seconds(5);
constexpr auto kHintTime = std::chrono::seconds(3);
// An export shorter than this never replaces the banner with its progress.
constexpr auto kProgressDelay = std::chrono::milliseconds(450);

}  // namespace

void Studio::show_status(std::string text) {
  status = std::move(text);
  status_hint = false;
  status_until = services.clock.now() + kMessageTime;
}

void Studio::show_hint(std::string text) {
  status = std::move(text);
  status_hint = true;
  status_until = services.clock.now() + kHintTime;
}

void Studio::clear_status() {
  status.clear();
  status_hint = false;
  status_until.reset();
}

bool Studio::expire_status() {
  if (status.empty() || !status_until || services.clock.now() < *status_until) return false;
  clear_status();
  return true;
}

Banner Studio::render_status() const {
  if (export_run && sheet.empty() && services.clock.now() - export_run->started > kProgressDelay) {
    return Banner{Banner::Kind::ExportProgress, {}, false};
  }
  if (status.empty() || (status_hint && window.native_toolbar && sheet.empty())) return Banner{};
  return Banner{Banner::Kind::Text, status, status.starts_with("Exported ")};
}

void Studio::report_and_reload(const quorvel_core::Error& error) {
  show_status(error.joined(": "));
  stop_playback();
  // What is on disk is the truth after a failure; when even that cannot be read, the project
  // in memory stays so that the window still shows something.
  if (auto reopened = quorvel_core::Store::open(store.root)) {
    store = std::move(*reopened);
    refresh_lines(false);
  }
}

bool Studio::finish_recording_on_close() {
  if (quitting) return true;
  if (recording) {
    if (auto saved = stop_recording(*this, test_recording); !saved) {
      report_and_reload(saved.error());
      return false;
    }
  }
  if (auto saved = commit_host_tracks(*this, false); !saved) {
    report_and_reload(saved.error());
    return false;
  }
  return true;
}

void Studio::finish_recording_on_quit(std::ostream& errors) {
  quitting = true;
  // No thread outlives the program: a running recognition is stopped and its thread joined.
  if (words.worker) words.worker->stop();
  auto saved = stop_recording(*this, false);
  if (saved) saved = commit_host_tracks(*this, false);
  if (!saved) errors << kFinishRecordingFailed << saved.error().text() << '\n';
}

}  // namespace quorvel_gui
