#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/audio/export_settings.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"
#include "quorvel/gui/model/interface_state.hpp"
#include "quorvel/gui/model/prefs.hpp"
#include "quorvel/gui/model/seams.hpp"

namespace quorvel_gui {

// An unfinished recording found when the project was opened.
struct Recovery {
  std::string line;
  std::string path;  // project-relative: "takes/<line>/.<stamp>.wav.tmp"

  bool operator==(const Recovery&) const = default;
};

// The selected take's loaded audio as the waveform shows it.
struct TakeView {
  uint64_t playhead = 0;  // sample position
  double zoom = 1.0;
  uint64_t first_sample = 0;
  uint64_t total_samples = 0;
};

// The guided tour while it runs.
struct Tour {
  int step = 0;
};

// The application's single model: the open project and everything the screens show. Only the
// main thread touches it; background jobs hold a weak handle and post their results back.
struct Studio {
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
  std::string status;
  std::string status_hint;
  std::optional<SteadyTime> status_until;
  std::vector<Recovery> recoveries;

  // Audio.
  std::vector<std::string> review_queue;
  std::optional<SteadyTime> review_deadline;
  TakeView take_view;

  // Background work and exports.
  quorvel_audio::export_::Settings export_settings;
  std::filesystem::path exports_dir;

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
  // Saves the project; the error is the caller's to report.
  quorvel_core::Status commit();
  // The selected line's active take, or "Record a take first".
  quorvel_core::Result<const quorvel_core::Take*> active_take() const;
  // Ends playback and review.
  void stop_playback();
  // Rebuilds `visible` and keeps the selected line valid.
  void refresh_lines(bool search = false);
  // The selected line, or null.
  const quorvel_core::Line* selected_line() const;
};

// Creates the Studio of the main window on `store`, which it opens.
std::shared_ptr<Studio> create_studio(Services services, quorvel_core::Store store,
                                      std::filesystem::path app_support);

inline constexpr const char* kRecoverSheet = "Recover Recording";
inline constexpr const char* kWelcomeSheet = "Welcome";
inline constexpr const char* kRecordFirst = "Record a take first";

}  // namespace quorvel_gui
