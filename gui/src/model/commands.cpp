#include <algorithm>
#include <array>

#include "quorvel/core/paths.hpp"
#include "quorvel/gui/model/commands.hpp"
#include "quorvel/gui/model/delivery.hpp"
#include "quorvel/gui/model/row_editor.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// The command runner and its gates: which commands a state of the window lets through, and
// where they go before the general table.
namespace quorvel_gui {

using quorvel_core::fail;

namespace {

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr std::array<std::string_view, 10> kGuideNames{
    "end-guide",  "skip-step",     "sample",          "guide-pause",  "guide-word",
    "guide-trim", "install-skill", "practice-folder", "copy-example", "practice"};

constexpr std::array<std::string_view, 12> kPodcastScreen{
    "pod-input",   "pod-takes", "pod-channel", "pod-solo",   "pod-turn",       "pod-import",
    "pod-episode", "pod-edit",  "pod-page",    "pod-search", "pod-transcribe", "pod-tab"};

}  // namespace

void Studio::run_command(std::string_view id) {
  window.focus_studio = true;
  auto done = handle_command(id);
  if (done) return;
  // A sheet whose inputs were lost would show nothing to edit: it is built again.
  if (sheet == "Audio Setup" && !sheet_state.inputs.contains("Editor app")) {
    (void)open_sheet("Audio Setup");
  }
  report_and_reload(done.error());
}

quorvel_core::Status Studio::handle_command(std::string_view id) {
  auto done = dispatch_command(id);
  if (done) save_prefs();
  return done;
}

quorvel_core::Status Studio::dispatch_command(std::string_view id) {
  const auto [name, argument] = split_command(id);

  if (name == "cancel-export") {
    if (export_run) delivery::cancel_export(*export_run->progress);
    return {};
  }

  // A chooser holds the window as a system dialog would, while the frames go on.
  if (sheet_state.chooser) {
    if (name == "chooser-done" || (name == "submit" && sheet_state.chooser->typing)) {
      return finish_chooser();
    }
    if (name == "chooser-cancel" || name == "escape" || name == "close") {
      sheet_state.chooser.reset();
    } else if (name == "dismiss-message") {
      clear_status();
    }
    return {};
  }

  // The row editor keeps the keyboard until its text is saved or dropped.
  if (row_editor_open) {
    if (name == "save-row") return row_editor_command(*this, name);
    if (name == "cancel-row" || name == "escape") {
      close_row_editor(*this);
      clear_status();
    } else if (name == "dismiss-message") {
      clear_status();
    } else {
      show_status(kSaveRowFirst);
    }
    return {};
  }

  if (name == "dismiss-message") {
    clear_status();
    return {};
  }
  // The system's permission dialog, or a recovery that rewrites the project, holds the window.
  if (microphone == 1 || recovering) return {};

  if (sheet == "ElevenLabs") {
    if (name == "eleven") return elevenlabs_command(*this, argument);
    if (name == "escape" || name == "close") return elevenlabs_command(*this, "close");
    if (name == "submit") return elevenlabs_command(*this, "save");
    return {};
  }

  if (name == "reader") return reader_command(*this, argument);
  if (name == "reader-faster") return reader_command(*this, "faster");
  if (name == "reader-slower") return reader_command(*this, "slower");

  if (name == "pod-marker") {
    if (pod_capture) return podcast_command(*this, name, argument);
    return {};
  }
  if (name == "pod-tab" && pod_capture) return podcast_command(*this, name, argument);

  if (sheet == "Episode Notes") {
    if (name == "submit") return sheet_command(*this, name, argument);
    if (name == "escape" || name == "close") {
      sheet.clear();
      return {};
    }
  }

  if (recording) {
    if (test_recording && (name == "escape" || name == "submit" || name == "close")) {
      // A sound check gives way to whatever the key meant without the recording.
      if (auto stopped = stop_recording(*this, true); !stopped) return stopped;
    } else {
      constexpr std::array<std::string_view, 8> kWhileRecording{
          "abort", "escape", "space", "record", "test", "pause", "reset", "next"};
      if (one_of(name, kWhileRecording)) return recording_command(*this, name, argument);
      if (name == "track" && split_command(argument).argument == "record") {
        return table_command(name, argument);
      }
      return {};
    }
  }

  if (one_of(name, kGuideNames)) return guide_command(*this, name, argument);

  if (tour) {
    if (name == "open" || name == "New Project" || name == "Welcome" || name == "open-example") {
      return fail(kExitTour);
    }
    if (name == "workspace") return fail(kFinishGuide);
  }

  if ((sheet == "Microphone" || sheet == "Welcome") &&
      (name == "done" || name == "escape" || name == "close" || name == "setup-episode")) {
    if (sheet == "Microphone" && welcome.microphone_from_welcome) {
      welcome.microphone_from_welcome = false;
      sheet = kWelcomeSheet;
      return {};
    }
    // The marker only spares the next start the welcome; a folder that refuses it costs that.
    (void)quorvel_core::atomic(app_support / "guided-v1", "1");
    sheet.clear();
    if (name == "setup-episode") return episode_sheet(*this, "New Episode");
    return {};
  }

  if (prefs.mode == modes::Workspace::Podcast) {
    const bool episode_open = store.project.episode(prefs.episode).has_value();
    if (name == "sidebar" || name == "mode-tracks") return episode_sheet(*this, "Episodes");
    if (name == "new-row" || name == "Add Line") return episode_sheet(*this, "New Episode");
    if (name == "edit-row" || name == "Edit Line") return episode_sheet(*this, "Edit Episode");
    if (name == "search" || name == "Import Script") {
      if (!episode_open) return episode_sheet(*this, "New Episode");
      return podcast_command(*this, name == "search" ? "pod-search" : "pod-import", {});
    }
    if (name == "archive" || name == "previous-trash" || name == "retry" || name == "move") {
      return fail(kHostTakeOnly);
    }
    if (name == "play" || name == "review" || name == "conversation") {
      return podcast_command(*this, name, argument);
    }
    if (name == "record" || name == "pickup" || name == "space") {
      if (!episode_open) return episode_sheet(*this, "New Episode");
      auto ready = host_inputs_ready(*this);
      if (!ready) return fail(std::move(ready.error()));
      if (!*ready) return episode_sheet(*this, "Host Inputs");
      return recording_command(*this, name, argument);
    }
    if (name == "delete") return waveform_command(*this, "mute");
  }
  if (one_of(name, kPodcastScreen)) return podcast_command(*this, name, argument);

  if (sheet == "Line") sheet.clear();
  return table_command(name, argument);
}

quorvel_core::Status Studio::escape_command() {
  if (close_voice_browser(*this)) return {};
  drop_audio_check_run(*this);
  if (sheet == "Export" && leave_export_sheet(*this)) return {};
  if (sheet == "Review Pickup" || sheet == "Generate Missing Lines" || sheet == "Generate Speech") {
    if (cancel_voice_request(*this)) return {};
    discard_voice_preview(*this);
    stop_playback();
  }
  if (sheet.empty() && prefs.mode == modes::Workspace::Podcast && episode_search_shown(*this)) {
    if (auto closed = podcast_command(*this, "pod-search", "close"); !closed) return closed;
  }
  // Audio Setup may have changed the project's format; what is on disk is what holds. The sheet
  // closes even when the disk cannot be read, and the error still shows.
  quorvel_core::Status reopened;
  if (sheet == "Audio Setup") {
    auto opened = quorvel_core::Store::open(store.root);
    if (opened) {
      store = std::move(*opened);
      refresh_lines(false);
    } else {
      reopened = fail(std::move(opened.error()));
    }
  }
  sheet.clear();
  wave.open = false;
  wave.selection.reset();
  stop_playback();
  return reopened;
}

}  // namespace quorvel_gui
