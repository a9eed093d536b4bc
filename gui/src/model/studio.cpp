#include "quorvel/gui/model/studio.hpp"

#include <sys/stat.h>

#include "quorvel/audio/recovery.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/startup.hpp"
#include "quorvel/gui/model/undo_journal.hpp"

namespace quorvel_gui {

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::shared_ptr<Studio> create_studio(Services services, quorvel_core::Store store,
                                      fs::path app_support) {
  auto studio = std::make_shared<Studio>(services);
  studio->app_support = std::move(app_support);
  studio->store = std::move(store);
  studio->last_disk_check = services.clock.now();
  studio->elevenlabs = elevenlabs::settings_new(studio->app_support);
  studio->appearance = read_appearance(studio->app_support);
  studio->words.worker = words::spawn_speech_worker();
  studio->open_project();
  if (studio->elevenlabs.effective_on()) load_elevenlabs_key_status(*studio);
  if (studio->sheet.empty() && !present(studio->app_support / "guided-v1")) {
    studio->sheet = kWelcomeSheet;
  }
  return studio;
}

void Studio::save_prefs() {
  quorvel_gui::save_prefs(store.root, app_support, prefs, undo_journal, saved);
}

void Studio::open_project() {
  // What belonged to the previous project.
  sheet.clear();
  recoveries.clear();
  filters.clear();
  take_view = TakeView{};
  // The old project's peak jobs must not run on or land in the new one.
  tracks.cancel_jobs();
  tracks = tracks::TrackState{};
  window.scroll_to.reset();
  test_recording = false;
  pod_capture.reset();
  // Host pairs not saved yet keep their segments in the old project, where recovery finds them.
  recorder = RecordingScreen{};
  // A running host save finishes into the folder it began in; the rest was the old episode's.
  {
    auto running = std::move(podcast.save);
    podcast = podcast::PodcastState{};
    podcast.save = std::move(running);
  }
  // Line ids and sample positions of the old project mean nothing in the new one.
  pinned.reset();
  chosen.clear();
  row_editor_open = false;
  // The waveform editor's clipboard outlives the project: its audio can go into another one.
  auto clipboard = std::move(wave.clipboard);
  wave = waveform::EditorState{};
  wave.clipboard = std::move(clipboard);
  difference_page = 0;
  // Jobs of the previous project are no longer wanted; the worker skips or drops them.
  words.pending.clear();
  words.auto_transcribed.clear();
  words.anchor.reset();
  words.read_check.reset();
  stop_playback();
  takes = TakeScreen{};  // a hand-off polls the folder it was made in
  watcher.reset();
  saved = SavedTexts{};

  // The path is the store's own (canonical) root; a failed write only costs the next start its
  // shortcut, so it is not reported.
  if (!tour) (void)quorvel_core::atomic(app_support / "recent", store.root.string());

  prefs = read_prefs(store.root, app_support);
  undo_journal = journal::read_journal(store.root);

  auto settings = quorvel_audio::export_::export_defaults(store.project);
  export_settings = settings ? *settings : quorvel_audio::export_::Settings::defaults();
  exports_dir = store.root / "exports";
  sheet_state.export_draft = ExportDraft{};

  // Other programs (the tool, an agent) save through an atomic rename, so the watcher sees the
  // name "project.json" arrive; without a watcher the tick still looks every 2 seconds.
  watcher_flag->store(false);
  auto watch = services.watcher.watch(store.root, [flag = watcher_flag](const fs::path& path) {
    if (path.filename() == "project.json") flag->store(true);
  });
  if (watch) watcher = std::move(*watch);

  for (auto& found : quorvel_audio::device::recovery::find_unfinished(store)) {
    recoveries.push_back({std::move(found.line), std::move(found.path)});
  }
  if (!recoveries.empty()) sheet = kRecoverSheet;

  refresh_lines(false);
}

quorvel_core::Status Studio::commit() {
  if (auto saved = store.commit(); !saved) return saved;
  refresh_lines(false);
  return {};
}

quorvel_core::Result<const quorvel_core::Take*> Studio::active_take() const {
  auto line = store.project.line(prefs.line);
  if (!line) return quorvel_core::fail(std::move(line.error()));
  const quorvel_core::Take* take = (*line)->active();
  if (!take) return quorvel_core::fail(kRecordFirst);
  return take;
}

void Studio::stop_playback() {
  playback.reset();
  review_queue.clear();
  review_deadline.reset();
  take_view.playhead = 0;
}

const quorvel_core::Line* Studio::selected_line() const {
  auto line = store.project.line(prefs.line);
  return line ? *line : nullptr;
}

}  // namespace quorvel_gui
