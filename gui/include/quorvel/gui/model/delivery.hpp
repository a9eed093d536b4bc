#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/audio/export_settings.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/gui/model/session.hpp"
#include "quorvel/gui/model/sheet.hpp"

// The Export sheet and the export jobs: what is in scope, the plan shown before anything is
// written, the three kinds of export run in the background, their progress and their report.
namespace quorvel_gui {

struct Studio;

namespace delivery {

// The ids of the lines an export of `scope` covers: never archived lines; in the Podcast
// workspace only the current episode's tracks, elsewhere only script lines; then "Selection"
// keeps the multi-selection, "Filtered" the visible rows, "Line" the selected line.
std::set<std::string> scope_line_ids(const Studio& studio, std::string_view scope);
// The ids of the lines at these indices of the project's line list.
std::set<std::string> collect_row_ids(const Studio& studio, std::span<const std::size_t> rows);

// Why the summary cannot export yet, or nothing.
std::optional<std::string> plan_problem(const ExportPlan& plan);
// Whether the plan names files that exist: the sheet then offers "Replace & Export", and the
// export may replace them.
bool has_existing_files(const ExportPlan& plan);
// The first of `names` whose preset equals `settings` in every field.
std::optional<std::string> matching_preset(std::span<const std::string_view> names,
                                           const quorvel_audio::export_::Settings& settings);

// The normalization mode of `settings`: "Loudness", "Peak" or "Off".
std::string normalization_mode(const quorvel_audio::export_::Settings& settings);
// "48 kHz · 24-bit · Mono · -16 LUFS · Trim" and the like.
std::string format_line(const quorvel_audio::export_::Settings& settings);
// "parent  ›  folder".
std::string folder_text(const std::filesystem::path& folder);

// What the summary view of the open Export sheet shows, texts as drawn.
struct Summary {
  std::string format;
  std::string folder;
  // The plan area: "Checking filenames…", the error, the empty notice or the count line.
  enum class Area { Planning, Failed, Empty, Files };
  Area area = Area::Planning;
  std::string message;  // the error, or the count line
  std::string pager;    // "2 of 3"; empty when the plan fits one page
  bool previous = false;
  bool next = false;
  struct File {
    std::string path;
    bool exists = false;
  };
  std::vector<File> files;
  std::string manifests;  // "Includes manifest.json and manifest.csv"; empty when none
  std::string warning;    // "One existing file will be replaced."; empty when none
};
Summary export_summary(const Studio& studio);

// The progress panel of the running export.
struct ProgressView {
  std::string title;
  std::string count;  // "3 / 10"; empty before the total is known
  double fraction = 0.0;
  bool cancel = false;  // the "Cancel" button, until saving begins
};
ProgressView export_progress_view(const ExportRun& run);
// Asks the running export to stop, unless its files are already being saved.
void cancel_export(ExportProgress& progress);

// Applies the result of an export job to the Studio; the result carries the project root the
// job exported from and its folder.
struct ExportResult {
  std::filesystem::path root;
  std::filesystem::path folder;
  quorvel_core::json::Value report;
};
void summarize_export_report(Studio& studio, quorvel_core::Result<ExportResult> result);
// A count of a plan or report: 0 when the key is missing or holds no count.
uint64_t report_count(const quorvel_core::json::Value& value, const char* key);
// "mm:ss.mmm".
std::string duration_text(uint64_t milliseconds);

}  // namespace delivery

// The Export sheet opening on the Studio's settings, and its Escape back to them.
void begin_export_sheet(Studio& studio);
void revert_export_sheet(Studio& studio);
// The current episode's mix in the Podcast workspace, the selected line's chapter elsewhere.
quorvel_core::Status export_program(Studio& studio);

inline constexpr const char* kExportSheet = "Export";
inline constexpr const char* kProjectChanged =
    "The project changed. Review the selection and try again.";
inline constexpr const char* kPlanProjectChanged =
    "The project changed. Close this sheet to update it.";
inline constexpr const char* kExportCancelled = "Export cancelled";
inline constexpr const char* kExportInProgress = "An export is in progress";

}  // namespace quorvel_gui
