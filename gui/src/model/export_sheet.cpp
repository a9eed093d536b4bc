/*
 * Builds and unwinds the state of the export sheet, and turns it into the text and flags shown
 * there. Opening fills a fresh draft and keeps a copy of the settings, folder and scope for a
 * later revert. Planning copies what it needs from the Studio, works out the files in a background
 * job and stores the outcome in the draft, where the summary, the problem text and the replace
 * check read it. A token in the draft ties a result to the request that asked for it, so late
 * answers are dropped.
 */
#include <algorithm>
#include <charconv>
#include <utility>

#include "quorvel/audio/delivery.hpp"
#include "quorvel/audio/processing_inputs.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/gui/model/delivery.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// The Export sheet: its opening snapshot and Escape, the scope, the background plan of the
// files an export would write, and the processing inputs of its Audio Settings view.
namespace quorvel_gui {

namespace fs = std::filesystem;
using quorvel_audio::export_::Settings;
using quorvel_core::fail;
using quorvel_core::Result;
using quorvel_core::Status;
using quorvel_core::json::Value;

namespace {

// The page size serves both as the limit given to the planner and as the divisor for the pager, so
// the two must stay the same number. Page index 2 starts at file offset 6.
constexpr uint64_t kPageFiles = 3;

// Empty text counts as blank too, as all_of holds for an empty range. The range from tab to
// carriage return also takes in line feed, vertical tab and form feed.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// The shortest text that reads back as `value`: 48, 44.1, -16.5.
std::string number_text(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "?";
  return std::string(buffer, end);
}

const char* plural(uint64_t count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

}  // namespace

namespace delivery {

// Loudness wins when both targets are set.
std::string normalization_mode(const Settings& settings) {
  if (settings.normalize_lufs) return "Loudness";
  if (settings.normalize_peak) return "Peak";
  return "Off";
}

// Reads a count leniently: a missing key, a negative or fractional number, or a value that is no
// object gives 0. Signed integers are accepted when they are not negative, because JSON values
// built in code may hold counts as signed.
uint64_t report_count(const Value& value, const char* key) {
  if (!value.is_object()) return 0;
  const auto found = value.find(key);
  if (found == value.end()) return 0;
  if (found->is_number_unsigned()) return found->get<uint64_t>();
  if (found->is_number_integer() && found->get<int64_t>() >= 0) return found->get<uint64_t>();
  return 0;
}

// Archived lines are dropped first, then the workspace decides, then the scope narrows further. A
// scope that is none of the three tested names, such as "Project", adds no limit. Lines without a
// recording stay in the set, so callers must check for recordings themselves.
std::set<std::string> scope_line_ids(const Studio& studio, std::string_view scope) {
  const bool podcast = studio.prefs.mode == modes::Workspace::Podcast;
  std::set<std::string> shown;
  if (scope == "Filtered") {
    for (const auto index : studio.visible) {
      // Visible rows are indexes into the project's lines, and one past the end is skipped.
      if (index < studio.store.project.lines.size()) {
        shown.insert(studio.store.project.lines[index].id);
      }
    }
  }
  std::set<std::string> ids;
  for (const auto& line : studio.store.project.lines) {
    if (line.archived) continue;
    const auto episode = line.episode_id();
    // Podcast mode keeps the lines of the current episode, and other modes keep the lines that
    // belong to no episode.
    if (podcast ? !(episode && *episode == studio.prefs.episode) : episode.has_value()) continue;
    if (scope == "Selection" && !studio.chosen.contains(line.id)) continue;
    if (scope == "Filtered" && !shown.contains(line.id)) continue;
    if (scope == "Line" && line.id != studio.prefs.line) continue;
    ids.insert(line.id);
  }
  return ids;
}

// Rows past the end are ignored, and repeated rows collapse into one id.
std::set<std::string> collect_row_ids(const Studio& studio, std::span<const std::size_t> rows) {
  std::set<std::string> ids;
  const auto& lines = studio.store.project.lines;
  for (const auto row : rows) {
    if (row < lines.size()) ids.insert(lines[row].id);
  }
  return ids;
}

// An empty result means the export can go ahead. A finished plan with no files still counts as a
// problem.
std::optional<std::string> plan_problem(const ExportPlan& plan) {
  switch (plan.state) {
    case ExportPlan::State::Planning:
      return "Checking export filenames…";
    case ExportPlan::State::Failed:
      return plan.error;
    case ExportPlan::State::Ready:
      break;
  }
  if (report_count(plan.plan, "file_count") == 0) return "No recordings in this selection";
  return std::nullopt;
}

// False while a plan is pending or has failed, so export_audio then asks for no replacing.
bool has_existing_files(const ExportPlan& plan) {
  return plan.state == ExportPlan::State::Ready && report_count(plan.plan, "existing_count") > 0;
}

// The first name whose preset equals the settings in full wins. Names that yield no preset are
// skipped, and no match gives an empty result.
std::optional<std::string> matching_preset(std::span<const std::string_view> names,
                                           const Settings& settings) {
  for (const auto name : names) {
    auto preset = Settings::preset(name);
    if (preset && *preset == settings) return std::string(name);
  }
  return std::nullopt;
}

// Bit depth is left out for mp3 and bitrate for wav, so a setting that is neither shows both. A
// VBR level takes the place of the bitrate. For example, 44100 Hz, 16-bit mono wav at -16 LUFS
// reads "44.1 kHz · 16-bit · Mono · -16 LUFS".
std::string format_line(const Settings& settings) {
  std::string line = number_text(settings.sample_rate / 1000.0) + " kHz";
  if (settings.format != "mp3") line += " · " + std::to_string(settings.bit_depth) + "-bit";
  if (settings.format != "wav") {
    line += settings.vbr ? " · V" + std::to_string(*settings.vbr)
                         : " · " + std::to_string(settings.bitrate_kbps) + " kbps";
  }
  line += settings.channels == 1 ? " · Mono" : " · Stereo";
  if (settings.normalize_lufs) line += " · " + number_text(*settings.normalize_lufs) + " LUFS";
  if (settings.normalize_peak) line += " · " + number_text(*settings.normalize_peak) + " dBFS";
  if (settings.trim_silence) line += " · Trim";
  return line;
}

std::string folder_text(const fs::path& folder) {
  // A path ending in a slash has no filename, so its parent is the same folder without the slash:
  // "/a/Exports/" becomes "a  ›  Exports". A bare root has no name at all and is shown as it is.
  const fs::path trimmed = folder.has_filename() ? folder : folder.parent_path();
  const std::string name = trimmed.filename().string();
  if (name.empty()) return folder.string();
  const std::string parent = trimmed.parent_path().filename().string();
  if (parent.empty()) return name;
  return parent + "  ›  " + name;
}

Summary export_summary(const Studio& studio) {
  const auto& draft = studio.sheet_state.export_draft;
  const auto& settings = studio.export_settings;
  Summary summary;
  summary.format = format_line(settings);
  summary.folder = folder_text(draft.folder.value_or(studio.exports_dir));
  const auto& plan = draft.plan;
  if (plan.state == ExportPlan::State::Planning) {
    summary.area = Summary::Area::Planning;
    summary.message = "Checking filenames…";
  } else if (plan.state == ExportPlan::State::Failed) {
    summary.area = Summary::Area::Failed;
    // The count is read in the condition so that the last branch can use it. A count above zero
    // also proves that the plan is an object, which the key lookups below rely on.
    summary.message = plan.error;
  } else if (const uint64_t count = report_count(plan.plan, "file_count"); count == 0) {
    summary.area = Summary::Area::Empty;
  } else {
    summary.area = Summary::Area::Files;
    summary.message = std::to_string(count) + " audio " + plural(count, "file", "files");
    if (const auto skipped = report_count(plan.plan, "skipped_unrecorded"); skipped > 0) {
      summary.message += "   ·   " + std::to_string(skipped) + " unrecorded";
    }
    // The pager appears only from the second page's first file on. Seven files give 7 / 3 = 2 full
    // pages plus one for the rest, so 3, and the zero-based page index is shown one higher.
    if (count >= kPageFiles + 1) {
      const uint64_t pages = count / kPageFiles + (count % kPageFiles != 0 ? 1 : 0);
      summary.pager = std::to_string(draft.preview_page + 1) + " of " + std::to_string(pages);
    }
    summary.previous = draft.preview_page > 0;
    // Whether there is a next page comes from the planner's offset, not from the page count above.
    const auto next = plan.plan.find("next_offset");
    summary.next = next != plan.plan.end() && !next->is_null();
    if (const auto files = plan.plan.find("files"); files != plan.plan.end() && files->is_array()) {
      for (const auto& file : *files) {
        if (!file.is_object()) continue;
        // An object lacking a usable path or exists value still gets an entry, with that field
        // left at its default.
        Summary::File entry;
        if (const auto path = file.find("path"); path != file.end() && path->is_string()) {
          entry.path = path->get<std::string>();
        }
        if (const auto exists = file.find("exists"); exists != file.end() && exists->is_boolean()) {
          entry.exists = exists->get<bool>();
        }
        summary.files.push_back(std::move(entry));
      }
    }
    if (const auto existing = report_count(plan.plan, "existing_count"); existing > 0) {
      summary.warning = existing == 1
                            ? std::string("One existing file will be replaced.")
                            : std::to_string(existing) + " existing files will be replaced.";
    }
  }
  std::vector<std::string> manifests;
  if (settings.manifest) manifests.emplace_back("manifest.json");
  if (settings.manifest_csv) manifests.emplace_back("manifest.csv");
  if (!manifests.empty()) {
    summary.manifests = "Includes " + manifests.front();
    if (manifests.size() > 1) summary.manifests += " and " + manifests.back();
  }
  return summary;
}

}  // namespace delivery

void begin_export_sheet(Studio& studio) {
  auto& draft = studio.sheet_state.export_draft;
  // Read before the draft is reset below, so a folder chosen earlier survives reopening the sheet.
  const fs::path folder = draft.folder.value_or(studio.exports_dir);
  const bool podcast = studio.prefs.mode == modes::Workspace::Podcast;
  const bool filtered = !blank(studio.query) || !studio.filters.empty();
  draft = ExportDraft{};
  draft.folder = folder;
  draft.normalize = delivery::normalization_mode(studio.export_settings);
  // Chosen lines take precedence over a search or filter. Podcast mode starts at the whole project
  // scope, which scope_line_ids limits to the current episode.
  if (!studio.chosen.empty() && !podcast) {
    draft.scope = "Selection";
  } else if (filtered && !podcast) {
    draft.scope = "Filtered";
  } else {
    draft.scope = "Project";
  }
  draft.opening = ExportOpening{studio.export_settings, folder, draft.scope};
}

// Settings, folder and scope go back only if an opening copy exists. The plan is dropped and the
// sheet closed in either case.
void revert_export_sheet(Studio& studio) {
  auto& draft = studio.sheet_state.export_draft;
  if (draft.opening) {
    studio.export_settings = draft.opening->settings;
    draft.folder = draft.opening->folder;
    draft.scope = draft.opening->scope;
  }
  draft.opening.reset();
  draft.plan = ExportPlan{};
  // A plan still being worked out now carries an old token, so its result is ignored.
  ++draft.plan_token;
  draft.preview_page = 0;
  draft.advanced.reset();
  draft.advanced_open = false;
  studio.sheet.clear();
}

// Returns true when the sheet stays open, having only left the Audio Settings view, and false when
// the whole sheet was reverted and closed.
bool leave_export_sheet(Studio& studio) {
  auto& draft = studio.sheet_state.export_draft;
  if (!draft.advanced_open) {
    revert_export_sheet(studio);
    return false;
  }
  // Escape on the Audio Settings view drops what was changed there, typed values included.
  if (draft.advanced) studio.export_settings = *draft.advanced;
  draft.advanced.reset();
  draft.advanced_open = false;
  // Must follow the restored settings, because read_processing_inputs takes the mode from the
  // draft rather than from them.
  draft.normalize = delivery::normalization_mode(studio.export_settings);
  draft.preview_page = 0;
  // Opening the open sheet again fills its inputs from the restored settings and plans.
  (void)studio.open_sheet(kExportSheet);
  return true;
}

void plan_export_sheet(Studio& studio) {
  auto& draft = studio.sheet_state.export_draft;
  draft.plan = ExportPlan{};
  const uint64_t token = ++draft.plan_token;

  // The job runs in the background, so it captures copies of these values and leaves the live
  // Studio alone. Lines are passed as ids because it finds them again in its own copy of the
  // project.
  const fs::path folder = draft.folder.value_or(studio.exports_dir);
  const fs::path root = studio.store.root;
  const std::string hash = quorvel_core::hash(studio.store.bytes);
  const std::set<std::string> ids = delivery::scope_line_ids(studio, draft.scope);
  const Settings settings = studio.export_settings;
  uint64_t offset = 0;
  // A product too large for the type is held at the maximum rather than wrapping round to an early
  // page.
  if (__builtin_mul_overflow(draft.preview_page, kPageFiles, &offset)) offset = UINT64_MAX;

  run_job<Studio, Value>(
      studio.services.executor, studio.shared_from_this(),
      [=]() -> Result<Value> {
        auto store = quorvel_core::Store::open(root);
        if (!store) return fail(std::move(store.error()));
        // The project on disk must match the bytes the Studio holds, or the plan would describe
        // lines the user is not seeing.
        if (quorvel_core::hash(store->bytes) != hash) return fail(kPlanProjectChanged);
        std::vector<const quorvel_core::Line*> lines;
        for (const auto& line : store->project.lines) {
          if (ids.contains(line.id)) lines.push_back(&line);
        }
        return quorvel_audio::export_::layout::plan_export(store->root, lines, settings, folder,
                                                           offset, kPageFiles);
      },
      [token](Studio& studio, Result<Value> result) {
        auto& draft = studio.sheet_state.export_draft;
        // If the scope changes twice and the requests get tokens 4 and 5, the answer to 4 is
        // dropped even when it arrives last.
        if (studio.sheet != kExportSheet || draft.plan_token != token) return;
        if (result) {
          draft.plan = ExportPlan{ExportPlan::State::Ready, {}, std::move(*result)};
        } else {
          draft.plan = ExportPlan{ExportPlan::State::Failed, result.error().joined(": "), {}};
        }
      });
}

std::optional<std::string> export_plan_problem(const Studio& studio) {
  return delivery::plan_problem(studio.sheet_state.export_draft.plan);
}

Status read_processing_inputs(Studio& studio) {
  namespace ex = quorvel_audio::export_;
  ex::ProcessingInputs inputs;
  inputs.head_cut_ms = studio.input_value("Head cut (ms)");
  inputs.tail_cut_ms = studio.input_value("Tail cut (ms)");
  inputs.head_pad_ms = studio.input_value("Head pad (ms)");
  inputs.tail_pad_ms = studio.input_value("Tail pad (ms)");
  inputs.threshold_db = studio.input_value("Threshold (dB)");
  inputs.peak_db = studio.input_value("Peak (dB)");
  inputs.lufs = studio.input_value("LUFS");
  inputs.ceiling_db = studio.input_value("Ceiling (dB)");
  const std::string& mode = studio.sheet_state.export_draft.normalize;
  // Any mode text other than "Peak" or "Loudness" means off, in line with the words
  // normalization_mode returns.
  inputs.normalization = mode == "Peak"       ? ex::Normalization::peak
                         : mode == "Loudness" ? ex::Normalization::loudness
                                              : ex::Normalization::off;
  return ex::read_processing_inputs(inputs, studio.export_settings);
}

}  // namespace quorvel_gui
