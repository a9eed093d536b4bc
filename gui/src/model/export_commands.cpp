#include <algorithm>
#include <cstdio>
#include <utility>

#include "quorvel/audio/delivery.hpp"
#include "quorvel/audio/export.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/gui/model/delivery.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// The export jobs of the window: recorded lines, a chapter sequence and an episode mix, each on
// a fresh copy of the project in the background, with one shared progress record and a report
// line when they end.
namespace quorvel_gui {

namespace fs = std::filesystem;
using delivery::ExportResult;
using quorvel_audio::export_::ProgressCallback;
using quorvel_audio::export_::Settings;
using quorvel_core::fail;
using quorvel_core::Result;
using quorvel_core::Status;
using quorvel_core::Store;
using quorvel_core::json::Value;

namespace {

// What a job needs of the Studio, copied when it starts.
struct Snapshot {
  fs::path root;
  std::string hash;
  fs::path folder;
  std::shared_ptr<ExportProgress> progress;
};

// The project as the job exports it: read afresh, and refused when it is no longer what the
// Studio showed the user.
Result<Store> fresh_store(const Snapshot& snapshot) {
  auto store = Store::open(snapshot.root);
  if (!store) return fail(std::move(store.error()));
  if (quorvel_core::hash(store->bytes) != snapshot.hash) return fail(kProjectChanged);
  // The default folder is made on first use, and never inside the project's own folders.
  if (auto allowed = store->check_output(snapshot.folder / "manifest.json"); !allowed) {
    return fail(std::move(allowed.error()));
  }
  return std::move(*store);
}

// The progress callback of every pipeline: a cancel ends the job at its next report, and the
// last reports, just before anything is published, look once more at the project on disk.
ProgressCallback progress_callback(std::shared_ptr<ExportProgress> progress, const Store& store) {
  return [progress = std::move(progress), &store](uint64_t done, uint64_t total) -> Status {
    {
      std::lock_guard lock(progress->mutex);
      if (progress->cancelled) return fail(kExportCancelled);
      progress->done = done;
      progress->total = total;
    }
    if (done >= total || total - done <= 1) {
      if (store.changed()) return fail(kProjectChanged);
    }
    return {};
  };
}

Result<ExportResult> finished(const Snapshot& snapshot, Result<Value> report) {
  if (!report) return fail(std::move(report.error()));
  return ExportResult{snapshot.root, snapshot.folder, std::move(*report)};
}

Result<ExportResult> export_lines_task(const Snapshot& snapshot, const std::set<std::string>& ids,
                                       const Settings& settings, bool replace) {
  auto store = fresh_store(snapshot);
  if (!store) return fail(std::move(store.error()));
  std::vector<const quorvel_core::Line*> lines;
  for (const auto& line : store->project.lines) {
    if (ids.contains(line.id)) lines.push_back(&line);
  }
  quorvel_audio::export_::Job job;
  job.progress = progress_callback(snapshot.progress, *store);
  return finished(snapshot, quorvel_audio::export_::export_with_policy(
                                *store, lines, settings, snapshot.folder, replace, job));
}

// The target of a program export: an episode id, or a chapter (possibly none).
struct ProgramTarget {
  bool episode = false;
  std::string episode_id;
  std::optional<std::string> chapter;
  uint32_t gap_ms = 0;
};

Result<ExportResult> export_program_task(const Snapshot& snapshot, const ProgramTarget& target) {
  auto store = fresh_store(snapshot);
  if (!store) return fail(std::move(store.error()));
  const auto progress = progress_callback(snapshot.progress, *store);
  // Nothing already in the folder is replaced: a program export has no plan to warn with.
  if (target.episode) {
    auto episode = store->project.episode(target.episode_id);
    if (!episode) return fail(std::move(episode.error()));
    return finished(snapshot,
                    quorvel_audio::program::export_episode(*store, **episode, (*episode)->id,
                                                           snapshot.folder, false, progress));
  }
  std::vector<const quorvel_core::Line*> lines;
  for (const auto& line : store->project.lines) {
    if (line.archived || line.episode_id() || line.chapter != target.chapter) continue;
    lines.push_back(&line);
  }
  return finished(snapshot, quorvel_audio::program::export_sequence(
                                *store, lines, quorvel_audio::program::chapter_stem(target.chapter),
                                target.gap_ms, snapshot.folder, false, progress));
}

// Registers the running export and starts `job` with the snapshot it needs; the report comes
// back to the Studio when it ends.
template <class Job>
void start_export(Studio& studio, std::string message, Job job) {
  Snapshot snapshot;
  snapshot.root = studio.store.root;
  snapshot.hash = quorvel_core::hash(studio.store.bytes);
  snapshot.folder = studio.sheet_state.export_draft.folder.value_or(studio.exports_dir);
  snapshot.progress = std::make_shared<ExportProgress>();
  studio.export_run = ExportRun{studio.services.clock.now(), std::move(message), snapshot.progress};
  run_job<Studio, ExportResult>(
      studio.services.executor, studio.shared_from_this(),
      [snapshot = std::move(snapshot), job = std::move(job)]() { return job(snapshot); },
      [](Studio& studio, Result<ExportResult> result) {
        delivery::summarize_export_report(studio, std::move(result));
      });
}

std::string json_text(const Value& report, const char* key) {
  const auto found = report.find(key);
  return found == report.end() ? std::string("null") : quorvel_core::json::write(*found);
}

bool is_string(const Value& report, const char* key) {
  const auto found = report.find(key);
  return found != report.end() && found->is_string();
}

bool same_root(const fs::path& a, const fs::path& b) {
  if (a == b) return true;
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

}  // namespace

namespace delivery {

std::string duration_text(uint64_t milliseconds) {
  const uint64_t minutes = milliseconds / 60000;
  const uint64_t seconds = milliseconds / 1000 % 60;
  char text[48];
  std::snprintf(text, sizeof text, "%02llu:%02llu.%03llu", static_cast<unsigned long long>(minutes),
                static_cast<unsigned long long>(seconds),
                static_cast<unsigned long long>(milliseconds % 1000));
  return text;
}

void cancel_export(ExportProgress& progress) {
  std::lock_guard lock(progress.mutex);
  // Once every file is written the publishing has begun, and stopping it would gain nothing.
  if (progress.total > 0 && progress.done == progress.total) return;
  progress.cancelled = true;
}

ProgressView export_progress_view(const ExportRun& run) {
  uint64_t done = 0;
  uint64_t total = 0;
  bool cancelled = false;
  {
    std::lock_guard lock(run.progress->mutex);
    done = run.progress->done;
    total = run.progress->total;
    cancelled = run.progress->cancelled;
  }
  const bool saving = total > 0 && done == total;
  ProgressView view;
  view.title = cancelled ? "Stopping export…" : saving ? "Saving files…" : run.message;
  if (total > 0) view.count = std::to_string(done) + " / " + std::to_string(total);
  view.fraction = std::clamp(
      static_cast<double>(done) / static_cast<double>(std::max<uint64_t>(total, 1)), 0.0, 1.0);
  view.cancel = !cancelled && !saving;
  return view;
}

void summarize_export_report(Studio& studio, Result<ExportResult> result) {
  if (!studio.export_run) return;
  const auto progress = std::move(studio.export_run->progress);
  studio.export_run.reset();
  bool cancelled = false;
  {
    std::lock_guard lock(progress->mutex);
    cancelled = progress->cancelled;
  }
  if (!result) {
    studio.show_status(cancelled ? std::string(kExportCancelled)
                                 : "Couldn’t export audio · " + result.error().joined(": "));
    return;
  }
  studio.last_export_dir = result->folder;
  if (same_root(result->root, studio.store.root)) studio.complete_tour_step(9);
  const Value& report = result->report;
  if (is_string(report, "cues")) {
    studio.show_status("Exported chapter and cue sheet · " + json_text(report, "recorded") +
                       " passages · " + json_text(report, "skipped") + " skipped");
  } else if (is_string(report, "transcript")) {
    studio.show_status("Exported mix and transcript · " +
                       duration_text(delivery::report_count(report, "duration_ms")));
  } else {
    const uint64_t files = delivery::report_count(report, "file_count");
    studio.show_status("Exported " + std::to_string(files) + (files == 1 ? " file" : " files"));
  }
}

}  // namespace delivery

Status export_audio(Studio& studio, std::string_view scope) {
  const Settings settings = studio.export_settings;
  const auto ids = delivery::scope_line_ids(studio, scope);
  // Files that exist are replaced only when the sheet showed they would be.
  const bool replace = studio.sheet == kExportSheet &&
                       delivery::has_existing_files(studio.sheet_state.export_draft.plan);
  const bool recorded =
      std::any_of(studio.store.project.lines.begin(), studio.store.project.lines.end(),
                  [&](const auto& line) { return ids.contains(line.id) && line.active(); });
  if (!recorded) return fail("No recorded lines to export");
  if (studio.export_run) return fail(kExportInProgress);
  start_export(studio, "Exporting audio", [ids, settings, replace](const Snapshot& snapshot) {
    return export_lines_task(snapshot, ids, settings, replace);
  });
  return {};
}

Status export_program(Studio& studio) {
  ProgramTarget target;
  std::string message;
  if (studio.prefs.mode == modes::Workspace::Podcast) {
    target.episode = true;
    target.episode_id = studio.prefs.episode;
    message = "Exporting mix";
  } else {
    auto line = studio.store.project.line(studio.prefs.line);
    if (!line) return fail(std::move(line.error()));
    target.chapter = (*line)->chapter;
    message = "Exporting chapter";
  }
  target.gap_ms = static_cast<uint32_t>(
      std::min<uint64_t>(studio.prefs.gap, quorvel_audio::program::kMaxGapMs));
  if (studio.export_run) return fail(kExportInProgress);
  start_export(studio, std::move(message), [target](const Snapshot& snapshot) {
    return export_program_task(snapshot, target);
  });
  return {};
}

Status export_command(Studio& studio, std::string_view name, std::string_view) {
  if (name == "export-all") return export_audio(studio, "Project");
  if (name == "single") return export_audio(studio, "Line");
  if (name == "export-program") return export_program(studio);
  return unknown_command(name);
}

}  // namespace quorvel_gui
