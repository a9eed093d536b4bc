#include <string>
#include <utility>
#include <vector>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/handoff.hpp"
#include "quorvel/audio/take.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/takes.hpp"

// Audio that leaves the window and comes back: a take handed to the external editor, whose saves
// the tick imports as new takes, and audio files imported onto a line.
namespace quorvel_gui {

using quorvel_core::fail;
using quorvel_core::Status;

namespace {

// A program reads an argument that begins with "-" as one of its options, not as a file.
bool reads_as_option(std::string_view argument) {
  return !argument.empty() && argument.front() == '-';
}

}  // namespace

Status edit_externally(Studio& studio) {
  studio.stop_playback();
  const std::string& editor = studio.prefs.editor;
  if (reads_as_option(editor)) return fail("Refusing to start the editor " + editor);
  auto prepared = quorvel_audio::Handoff::prepare(studio.store, studio.prefs.line);
  if (!prepared) return fail(std::move(prepared.error()));
  auto working = quorvel_core::local(studio.store.root, prepared->path);
  if (!working) return fail(std::move(working.error()));
  const std::string file = working->string();
  if (reads_as_option(file)) return fail("Refusing to open " + file);
  Launcher& launcher = studio.services.launcher;
  if (auto started = editor.empty() ? launcher.open(*working) : launcher.start({editor, file});
      !started) {
    return started;
  }
  studio.takes.handoff = std::move(*prepared);
  studio.show_status(kExternalBackup);
  return {};
}

Status follow_handoff(Studio& studio, bool& redraw) {
  auto& handoff = studio.takes.handoff;
  if (!handoff) return {};
  auto polled = quorvel_audio::Handoff::poll(*handoff, studio.store);
  if (!polled) {
    handoff.reset();
    studio.show_status(kExternalFailed + polled.error().joined());
    redraw = true;
    return {};
  }
  if (!*polled) return {};
  const std::string line = handoff->line;
  studio.stop_playback();
  studio.refresh_lines(false);
  // Transcribing the saved take is left to the tick's automatic transcription, which finds an
  // active take without words.
  if ((*polled)->active) {
    studio.show_status("Saved the external edit as " + (*polled)->take_id + " for " + line);
  } else {
    studio.show_status("Saved " + (*polled)->take_id + " for " + line +
                       ". Kept your newer selection.");
  }
  redraw = true;
  return {};
}

Status import_audio_file(Studio& studio, std::string_view line_id,
                         const std::filesystem::path& file, std::optional<uint64_t> position) {
  if (studio.microphone == 1) return fail("Waiting for microphone access");
  if (studio.recording || studio.pod_capture) return fail("Stop recording first");
  if (studio.row_editor_open) return fail("Finish editing first");
  auto line = studio.store.project.line(line_id);
  if (!line) return fail(std::move(line.error()));
  if ((*line)->archived) return fail("Restore this line first");
  // Placing audio inside a take is the waveform editor's paste.
  if (position) return unknown_command("paste");
  auto clip = quorvel_audio::Clip::read(file);
  if (!clip) return fail(std::move(clip.error()));
  studio.stop_playback();

  const std::string id((*line)->id);
  const journal::Selection previous{id, (*line)->active_take_id, (*line)->status,
                                    quorvel_core::hash((*line)->text)};
  auto added = quorvel_audio::add_clip_take(*clip, studio.store, id, previous.script);
  if (!added) return fail(std::move(added.error()));
  if (auto saved = studio.store.commit({{added->import_file, added->take_file}}); !saved) {
    return saved;
  }
  auto now = studio.store.project.line(id);
  if (now && (*now)->active_take_id) {
    studio.push_undo(journal::Transfer{
        std::nullopt, journal::Added{previous, *(*now)->active_take_id, added->take_file}});
  }
  studio.show_status(kTakeAdded);
  studio.prefs.line = id;
  studio.complete_tour_step(1);
  studio.refresh_lines(false);
  return {};
}

}  // namespace quorvel_gui
