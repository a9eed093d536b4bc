#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/audio/export_settings.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

// The long audio jobs the agent server runs for a tool call: each reports its steps (the
// server's progress notices, and its cancellation point) and stops with the first error a step
// gives.
namespace quorvel_cli::jobs {

using quorvel_core::Result;
using quorvel_core::Status;
using quorvel_core::Store;
namespace json = quorvel_core::json;

inline constexpr const char* kAudioExportProgress = "Preparing audio files";
inline constexpr const char* kSequenceProgress = "Rendering the sequence";
inline constexpr const char* kEpisodeMixProgress = "Preparing the mix and transcript";
inline constexpr const char* kHostSplitProgress = "Separating host tracks";
inline constexpr const char* kAuditProgress = "Checking recordings";
inline constexpr const char* kAuditFinished = "Finished checking recordings";
inline constexpr const char* kProjectChangedMessage = "Project changed before export completed";

// Reports one step: done of total, with a short text. An error ends the job with it.
using Report = std::function<Status(uint64_t done, uint64_t total, const std::string& message)>;

// Set from another thread when the request is cancelled; read by the audit between blocks.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// What a job gets of the request it runs for.
struct Request {
  Report report;  // empty: steps are not reported anywhere
  CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
  // The tool call's `if_revision`, when it was given as text: the exports then refuse to finish
  // over a project that changed on disk while they ran.
  std::optional<std::string> if_revision;
};

// The step every job reports through. With `guard`, the last step (done not below total) of a
// request that carries `if_revision` also fails with kProjectChangedMessage when `project.json`
// differs from what `store` last read or wrote.
Status step(const Request& request, const Store& store, const std::string& text, uint64_t done,
            uint64_t total, bool guard);

// `step` as the progress callback of an export render. `store` must outlive the callback.
quorvel_audio::export_::ProgressCallback export_progress(const Request& request, const Store& store,
                                                         std::string text, bool guard);

// The progress callbacks of the export jobs (`export_audio`, `export_sequence` and
// `export_episode`): the export pipeline, the sequence render and the episode mix are run with
// these, so each reports its steps and refuses to publish over a changed project at the last one.
inline quorvel_audio::export_::ProgressCallback audio_export_progress(const Request& request,
                                                                      const Store& store) {
  return export_progress(request, store, kAudioExportProgress, true);
}
inline quorvel_audio::export_::ProgressCallback sequence_progress(const Request& request,
                                                                  const Store& store) {
  return export_progress(request, store, kSequenceProgress, true);
}
inline quorvel_audio::export_::ProgressCallback episode_mix_progress(const Request& request,
                                                                     const Store& store) {
  return export_progress(request, store, kEpisodeMixProgress, true);
}

// The host split of `import_episode`: the project-relative two-host recording `file` is split
// into one take per host of the episode's track lines and saved. Reports the frames written
// across both hosts (of twice the episode's frames), then the last step once both files are
// complete. Returns one text per host track; on failure nothing is saved and no file is left.
Result<std::array<std::string, 2>> split_hosts(const Request& request, Store& store,
                                               std::string_view episode_id, std::string_view file);

struct AuditOptions {
  bool all_takes = false;    // also the line's other takes outside the trash, as "alternates"
  bool only_issues = false;  // leave out lines without issues (they still count as checked)
};

struct AuditPage {
  json::Value lines = json::Value::array();  // the line records, in page order
  uint64_t checked = 0;                      // lines of the page checked
  bool cancelled = false;                    // stopped inside a take by the cancel flag
};

// The audio audit of one page of lines: a step (kAuditProgress, lines done of the page) before
// each line, the cancel flag before every block of every take, and kAuditFinished after the page.
// Each record is the take audit record of the line's active take, with "alternates" under
// `all_takes`; a line has issues when any of its records has.
Result<AuditPage> audit_lines(const Request& request, const Store& store,
                              const std::vector<const quorvel_core::Line*>& page,
                              const AuditOptions& options);

}  // namespace quorvel_cli::jobs
