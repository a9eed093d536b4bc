#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel/audio/export_settings.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/search.hpp"
#include "quorvel/core/store.hpp"
#include "quorvel/gui/model/agent_connection.hpp"
#include "quorvel/gui/model/audio_check.hpp"
#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/drops.hpp"
#include "quorvel/gui/model/elevenlabs.hpp"
#include "quorvel/gui/model/guide.hpp"
#include "quorvel/gui/model/interface_state.hpp"
#include "quorvel/gui/model/main_window.hpp"
#include "quorvel/gui/model/menus.hpp"
#include "quorvel/gui/model/podcast.hpp"
#include "quorvel/gui/model/prefs.hpp"
#include "quorvel/gui/model/reader.hpp"
#include "quorvel/gui/model/row_editor.hpp"
#include "quorvel/gui/model/seams.hpp"
#include "quorvel/gui/model/session.hpp"
#include "quorvel/gui/model/sheet.hpp"
#include "quorvel/gui/model/takes.hpp"
#include "quorvel/gui/model/tracks.hpp"
#include "quorvel/gui/model/updater.hpp"
#include "quorvel/gui/model/waveform_editor.hpp"
#include "quorvel/gui/model/words.hpp"

namespace quorvel_gui {

// An unfinished recording found when the project was opened.
struct Recovery {
  std::string line;
  std::string path;  // project-relative: "takes/<line>/.<stamp>.wav.tmp"

  bool operator==(const Recovery&) const = default;
};

// A recovery's result: the project as the job re-opened and changed it, and the lines that
// received a take (two for a two-host recording).
struct RecoveredTake {
  quorvel_core::Store store;
  std::vector<std::string> lines;
};

// Runs on the background executor with a store of its own.
quorvel_core::Result<RecoveredTake> recover_take_job(const std::filesystem::path& root,
                                                     const Recovery& entry);

// The selected take's loaded audio as the waveform shows it.
struct TakeView {
  uint64_t playhead = 0;  // sample position
  double zoom = 1.0;
  uint64_t first_sample = 0;
  uint64_t total_samples = 0;
  std::optional<quorvel_audio::timeline::Timeline> timeline;
  std::vector<quorvel_core::Piece> pieces;
  // The heard words that match the search, and the one the playhead is on.
  std::vector<quorvel_core::search::HeardRange> matches;
  std::optional<std::size_t> match;
};

// What the status banner shows this frame.
struct Banner {
  enum class Kind { None, ExportProgress, Text };
  Kind kind = Kind::None;
  std::string text;
  bool show_folder = false;  // "Show Folder" after an export

  bool operator==(const Banner&) const = default;
};

// The application's single model: the open project and everything the screens show. Only the
// main thread touches it; background jobs hold a weak handle and post their results back.
struct Studio : std::enable_shared_from_this<Studio> {
  explicit Studio(Services services) : services(services) {}
  Studio(const Studio&) = delete;
  Studio& operator=(const Studio&) = delete;

  Services services;
  std::filesystem::path app_support;

  // Project and selection.
  quorvel_core::Store store;
  Prefs prefs;
  std::string query;
  std::vector<std::size_t> visible;
  std::optional<std::string> pinned;
  std::map<std::string, std::string> filters;

  // Sheets and messages.
  std::string sheet;
  SheetState sheet_state;
  std::string status;
  bool status_hint = false;
  std::optional<SteadyTime> status_until;
  std::vector<Recovery> recoveries;

  // Audio.
  std::optional<Recording> recording;
  bool test_recording = false;
  std::optional<PodCapture> pod_capture;
  RecordingScreen recorder;  // meters, sound check, pickup, host pairs waiting for their save
  std::optional<Playback> playback;
  std::vector<std::string> review_queue;
  std::optional<SteadyTime> review_deadline;
  TakeView take_view;
  TakeScreen takes;  // the external-editor hand-off

  // Background work and exports.
  quorvel_audio::export_::Settings export_settings;
  std::filesystem::path exports_dir;
  std::optional<std::filesystem::path> last_export_dir;
  std::optional<ExportRun> export_run;

  // Screens of the main window.
  std::string search_text;  // what the search input holds
  MainWindow window;
  WelcomeScreen welcome;
  tracks::TrackState tracks;
  bool row_editor_open = false;  // inline row editor
  waveform::EditorState wave;    // waveform editor (waveform_editor.hpp)
  std::set<std::string> chosen;  // multi-selection of line ids
  uint64_t difference_page = 0;  // of "Check Recording"
  int microphone = 0;            // 0 not known, 1 request pending, 2 granted, 3 not granted
  bool recovering = false;       // a recording recovery runs
  elevenlabs::ElevenLabsState elevenlabs;
  podcast::PodcastState podcast;  // the podcast studio's conversation, tabs and host save
  agents::AgentConnection agent;  // the "Connect Agent" sheet
  std::optional<check::AudioCheck> audio_check;  // while the "Audio Check" sheet is open
  // The audiobook reader's page (reader_commands.cpp); a fresh page for the selected passage.
  reader::ReaderState reader;
  void reset_reader();
  bool quitting = false;
  // The menu bar: the appearance setting its View menu checks (the view kit's palette follows
  // it), and the menus as last built.
  Appearance appearance = Appearance::System;
  // The desktop's colour-scheme preference as the window last read it: "System" follows it.
  bool desktop_dark = true;
  MenuBar menu_bar;
  UpdaterState updater;  // the feed and key it checks with; the program to start after an install
  // The inline line editor's form while it is open (row_editor.hpp), and the drop hint and row
  // reorder target of drags over the track rows (drops.hpp).
  std::optional<RowForm> row_form;
  tracks::DropState drops;
  // Transcript words and the speech worker (word_commands.cpp, recognition.cpp).
  words::WordsState words;
  // Queues a recognition job for the line's active take; `install` lets the recogniser fetch
  // its model.
  quorvel_core::Status transcribe_line(std::string_view line, bool install);
  // Queues a job unless that take state is already pending for its line and take; a newer
  // state replaces the older job.
  quorvel_core::Status queue_recognition(quorvel_audio::speech::RecognitionJob job);
  // Goes to page `page` of 40 words.
  quorvel_core::Status show_transcript_page(uint64_t page);
  // Selects word `word` alone, or with `shift` the words from the anchor to it.
  quorvel_core::Status select_words(std::size_t word, bool shift);
  // Plays or stops the selected range.
  quorvel_core::Status toggle_selection_playback();
  // Moves the selected take to the line its words read as.
  quorvel_core::Status move_take_to_matching_line();
  // Whether the search or a navigator filter narrows the script view.
  bool is_filtered() const;
  // Platform handles and per-project files.
  std::unique_ptr<Watch> watcher;
  std::shared_ptr<std::atomic<bool>> watcher_flag = std::make_shared<std::atomic<bool>>(false);
  SteadyTime last_disk_check{};
  std::optional<Tour> tour;
  journal::Journal undo_journal;
  // The texts last written of the interface state files; empty after an open.
  SavedTexts saved;

  // Loads everything that belongs to the folder of `store` (the caller has put the new store in
  // place): `recent`, interface state, undo journal, export settings, the folder watcher, the
  // unfinished recordings, the visible lines.
  void open_project();
  // Writes the interface state and the undo journal when they changed; never fails.
  void save_prefs();
  // Records an undoable action once its save succeeded.
  void push_undo(journal::Removed entry);
  // Reverses the newest journal entry with `reverse`, after checking the files it names; the
  // entry goes only when the reversal succeeded. An empty journal does nothing.
  quorvel_core::Status undo_newest(
      const std::function<quorvel_core::Status(const journal::Removed&)>& reverse);
  // Saves the project; the error is the caller's to report.
  quorvel_core::Status commit();
  // The selected line's active take, or "Record a take first".
  quorvel_core::Result<const quorvel_core::Take*> active_take() const;
  // Ends playback and review.
  void stop_playback();
  // The selected line, or null.
  const quorvel_core::Line* selected_line() const;

  // -- visible lines, search and selection (visible_lines.cpp) --
  // Rebuilds `visible` after a change of the project, the filters, the query or the studio;
  // `search` is set only when the search text has just changed.
  void refresh_lines(bool search = false);
  // Whether a line passes the studio, archive, navigator filter and search tests.
  bool line_is_visible(const quorvel_core::search::Search& search,
                       const quorvel_core::Line& line) const;
  // Ascending indices of the lines that pass `line_is_visible`.
  std::vector<std::size_t> filter_visible_lines(const quorvel_core::search::Search& search) const;
  // Selects the line at `position` of `visible`; past the end nothing happens.
  void select_visible_line(std::size_t position);
  // Position of the selected line in `visible`; 0 when it is not there.
  std::size_t selected_visible_index() const;
  // Loads the selected line's active take into `take_view`.
  void load_selected_take();
  // Moves the playhead to the first heard word that matches the search.
  void jump_to_first_match();
  // The next (or previous) heard match, crossing to the neighbouring visible line at either end.
  void step_match(bool forward);
  // Observer of the search input: takes up `search_text` as the new query.
  void search_changed();

  // -- status banner, command errors and shutdown (status.cpp) --
  void show_status(std::string text);  // 5 seconds
  void show_hint(std::string text);    // 3 seconds
  void clear_status();
  // Clears a text whose time is up; true when something changed.
  bool expire_status();
  Banner render_status() const;
  // The one error path: the whole chain in the banner, playback stopped, project read again.
  void report_and_reload(const quorvel_core::Error& error);
  // The window's should-close handler: a running recording is saved first; a failed save keeps
  // the window open with the error shown.
  bool finish_recording_on_close();
  // The quit handler: saves a running recording; a failure can only go to `errors`.
  void finish_recording_on_quit(std::ostream& errors);

  // -- commands (commands.cpp, command_table.cpp) --
  // Runs a command id from a key, a menu, a button or a sheet; a failure goes to the banner.
  void run_command(std::string_view id);
  // The gates and the command table; saves the interface state after a command that succeeded.
  quorvel_core::Status handle_command(std::string_view id);
  quorvel_core::Status dispatch_command(std::string_view id);
  quorvel_core::Status table_command(std::string_view name, std::string_view argument);
  quorvel_core::Status escape_command();

  // -- sheets (sheets.cpp, sheet_commands.cpp, choosers.cpp) --
  // Opens the sheet with this title, replacing any open one and its inputs; `script` is the
  // file "Import Script" opens on (a dropped file). On an error nothing is opened.
  quorvel_core::Status open_sheet(std::string_view title,
                                  std::optional<std::filesystem::path> script = std::nullopt);
  // The open sheet's input `name`; null when it has none (a row then draws empty, never stops).
  Input sheet_input(std::string_view name) const;
  // The open sheet's input `name` without its outer white space; empty when it has none.
  std::string input_value(std::string_view name) const;
  // The text area's text; empty when the sheet has none.
  std::string sheet_text_value() const;
  // Drops the newest pending recovery; the sheet closes when none is left.
  void pop_recovery();
  void clear_search_field();
  // The line's id and the text of its editable fields, for noticing changes made elsewhere.
  static LineSnapshot line_snapshot(const quorvel_core::Line& line);
  // A new unrecorded line with the next free id, placed like the selected line.
  quorvel_core::Line draft_new_line() const;
  void reveal_selected_line();

  // -- track rows (track_peaks.cpp) --
  // The overview peaks of the active take of line `index` (into the project's lines): none while
  // they are computed or without a take. The first ask starts the job, whose result is stored
  // only while the track state that asked is current.
  tracks::Peaks track_peaks(std::size_t index);
  // The editor's peaks of the loaded take's visible range, computed off the main thread when the
  // range changes; none until they arrive.
  tracks::Peaks editor_peaks();
  // The running recording as the recorded row shows it; all zero when nothing records.
  tracks::LiveLevels live_levels() const;
  // Milliseconds recorded in the running segment; 0 when nothing records.
  uint64_t recording_ms() const;
  void complete_tour_step(int step);
  // Runs the chooser off the main thread; its answer comes back through the executor.
  void start_chooser(Chooser chooser);
  // Carries out what the chooser was for with the path in its field.
  quorvel_core::Status finish_chooser();
  quorvel_core::Status chosen_path(std::string_view purpose, const std::filesystem::path& path);
  quorvel_core::Status submit_sheet();
  quorvel_core::Status submit_line_sheet();
  quorvel_core::Status submit_episode_sheet();
  quorvel_core::Status submit_import_script();
  // Opens the project folder `folder` in place of the open one.
  quorvel_core::Status open_folder(const std::filesystem::path& folder);
  quorvel_core::Status create_project(const std::filesystem::path& folder);
  quorvel_core::Status apply_audio_setup();
  quorvel_core::Status preview_script_import();
  // Files dropped on the window: true when one of them is a script, which then opens "Import
  // Script" when nothing else is under way (or says why not).
  bool drop_script_files(const std::vector<std::filesystem::path>& paths);
};

// Creates the Studio of the main window on `store`, which it opens.
std::shared_ptr<Studio> create_studio(Services services, quorvel_core::Store store,
                                      std::filesystem::path app_support);

inline constexpr const char* kRecoverSheet = "Recover Recording";
inline constexpr const char* kWelcomeSheet = "Welcome";
inline constexpr const char* kRecordFirst = "Record a take first";
inline constexpr const char* kFinishRecordingFailed = "Couldn’t finish recording: ";

}  // namespace quorvel_gui
