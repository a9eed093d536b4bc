/*
 * Carries out the `export` subcommand. The preset or the project's defaults are merged with the
 * command-line options into checked settings, then the lines are picked and the output folder is
 * checked. Only after that does the audio library start the export, and it reports back through
 * two callbacks that redraw one progress bar.
 */
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/audio/export.hpp"
#include "quorvel/audio/export_settings.hpp"
#include "quorvel/audio/processing_inputs.hpp"
#include "subcommands.hpp"

namespace quorvel_cli::subcommands {

namespace core = quorvel_core;
namespace fs = std::filesystem;
using quorvel_audio::export_::Settings;

namespace {

// "V0" to "V4" (either case) or the bare digit.
Result<uint64_t> vbr_quality(const std::string& text) {
  // Drops at most one letter, then wants exactly one digit: "v2" gives 2, while "V", "V10" and
  // "VV1" are refused.
  std::string digits = text;
  if (!digits.empty() && (digits.front() == 'V' || digits.front() == 'v')) digits.erase(0, 1);
  if (digits.size() != 1 || digits[0] < '0' || digits[0] > '4') {
    return core::fail("Choose a supported MP3 bitrate or V0–V4");
  }
  return static_cast<uint64_t>(digits[0] - '0');
}

// The base settings become a JSON value, each option given replaces its key, and from_value reads
// the result back, so options win over the preset or project and the merged whole is validated
// together.
Result<Settings> settings_of(const Store& store, const Export& args) {
  auto base = args.preset ? Settings::preset(*args.preset)
                          : quorvel_audio::export_::export_defaults(store.project);
  // A failed preset lookup is reported with the list of choices; a failure in the project's own
  // defaults keeps its own error.
  if (!base && args.preset)
    return core::fail("Unknown preset " + *args.preset + "; choose " +
                      quorvel_audio::export_::preset_choices());
  if (!base) return tl::unexpected(std::move(base.error()));
  Value merged = base->to_value();
  if (args.format) merged["format"] = *args.format;
  if (args.structure) merged["structure"] = *args.structure;
  if (args.bitrate) merged["bitrate_kbps"] = *args.bitrate;
  if (args.vbr) {
    auto quality = vbr_quality(*args.vbr);
    if (!quality) return tl::unexpected(std::move(quality.error()));
    merged["vbr"] = *quality;
  }
  // A flag that is absent changes nothing, so a preset that trims silence keeps doing so.
  if (args.trim_silence) merged["trim_silence"] = true;
  if (args.silence_threshold) merged["silence_threshold"] = *args.silence_threshold;
  if (args.pad_head_ms) merged["pad_head_ms"] = *args.pad_head_ms;
  if (args.pad_tail_ms) merged["pad_tail_ms"] = *args.pad_tail_ms;
  if (args.cut_head_ms) merged["cut_head_ms"] = *args.cut_head_ms;
  if (args.cut_tail_ms) merged["cut_tail_ms"] = *args.cut_tail_ms;
  if (args.normalize_lufs) merged["normalize_lufs"] = *args.normalize_lufs;
  if (args.normalize_peak) merged["normalize_peak"] = *args.normalize_peak;
  if (args.true_peak_db) merged["true_peak_db"] = *args.true_peak_db;
  if (args.sample_rate) merged["sample_rate"] = *args.sample_rate;
  if (args.bit_depth) merged["bit_depth"] = *args.bit_depth;
  if (args.channels) merged["channels"] = *args.channels;
  if (args.manifest) merged["manifest"] = true;
  // Set after --manifest, so --no-manifest wins when both are given.
  if (args.no_manifest) merged["manifest"] = false;
  if (args.manifest_csv) merged["manifest_csv"] = true;
  if (args.no_id3) merged["id3"] = false;
  auto settings = Settings::from_value(merged);
  if (!settings) return settings;
  // Out-of-range levels would export near-silent or clipped files; refuse them before any audio
  // is read, with the messages the export sheet shows.
  if (auto checked = quorvel_audio::export_::check_processing(*settings); !checked)
    return tl::unexpected(std::move(checked.error()));
  return settings;
}

// The pointers lead into store.project.lines, so that vector must not change while they are in
// use.
Result<std::vector<const core::Line*>> selected(const Store& store, const Export& args) {
  std::vector<const core::Line*> lines;
  for (const core::Line& line : store.project.lines) {
    if (!passes(store.project, line, args.filter)) continue;
    if (args.line && line.id != *args.line) continue;
    lines.push_back(&line);
  }
  // A line asked for by id must exist, pass the filter and have an active take. Without an id,
  // unrecorded lines stay in the result, and an empty result is no error here.
  if (args.line && (lines.empty() || lines.front()->active() == nullptr)) {
    return core::fail("Line unavailable or unrecorded");
  }
  return lines;
}

// A one-line bar on standard error, drawn only when it is a terminal.
class Bar {
 public:
  explicit Bar(uint64_t lines) : shown_(::isatty(STDERR_FILENO) == 1), line_total_(lines) {}
  ~Bar() {
    // Returns to the start of the line and erases it, so what is printed next doesn't follow the
    // remains of the bar.
    if (drawn_) std::fputs("\r\033[K", stderr);
  }
  Bar(const Bar&) = delete;
  Bar& operator=(const Bar&) = delete;

  void blocks(uint64_t done, uint64_t total) {
    // Multiplied as a double, so a large `done` can't overflow. With no blocks at all the work
    // counts as complete.
    const unsigned percent =
        total == 0 ? 100 : static_cast<unsigned>(done * 100.0 / static_cast<double>(total));
    // Redraws only when the whole percentage changes, not at every block; the second test lets the
    // first call draw even at 0%.
    if (percent != percent_ || !drawn_) draw(percent, lines_);
  }
  void lines(uint64_t done) {
    if (done != lines_ || !drawn_) draw(percent_, done);
  }

 private:
  void draw(unsigned percent, uint64_t lines) {
    percent_ = percent;
    lines_ = lines;
    if (!shown_) return;
    // 45% gives 45 * 30 / 100 = 13 marks and 17 dashes. The percentage must not pass 100, as
    // kWidth - filled is unsigned.
    const unsigned filled = percent_ * kWidth / 100;
    const std::string bar = std::string(filled, '#') + std::string(kWidth - filled, '-');
    std::fprintf(stderr, "\rExporting [%s] %3u%%  %llu/%llu lines", bar.c_str(), percent_,
                 static_cast<unsigned long long>(lines_),
                 static_cast<unsigned long long>(line_total_));
    std::fflush(stderr);
    drawn_ = true;
  }

  static constexpr unsigned kWidth = 30;
  bool shown_ = false;
  bool drawn_ = false;
  uint64_t line_total_ = 0;
  unsigned percent_ = 0;
  uint64_t lines_ = 0;
};

}  // namespace

Result<Value> export_audio(const Store& store, const Export& args) {
  auto settings = settings_of(store, args);
  if (!settings) return tl::unexpected(std::move(settings.error()));
  auto lines = selected(store, args);
  if (!lines) return tl::unexpected(std::move(lines.error()));
  const fs::path out = args.out ? *args.out : store.root / "exports";
  // The default folder is made on first use; a chosen one is made when the project allows it.
  if (auto allowed = store.check_output(out / "manifest.json"); !allowed) {
    return tl::unexpected(std::move(allowed.error()));
  }
  uint64_t recorded = 0;
  // Lines without an active take are left out of the bar's total.
  for (const core::Line* line : *lines) recorded += line->active() != nullptr ? 1 : 0;
  // Both callbacks hold this bar by reference. It lives until the export has returned, and its
  // destructor clears the line before the caller prints the result.
  Bar bar(recorded);
  quorvel_audio::export_::Job job;
  // The returned status is a success each time, so drawing progress never reports a failure to the
  // export.
  job.progress = [&](uint64_t done, uint64_t total) -> core::Status {
    bar.blocks(done, total);
    return {};
  };
  job.lines = [&](uint64_t done, uint64_t) { bar.lines(done); };
  return quorvel_audio::export_::export_with_policy(store, *lines, *settings, out, args.overwrite,
                                                    job);
}

}  // namespace quorvel_cli::subcommands
