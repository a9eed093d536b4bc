#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/audio/delivery.hpp"
#include "quorvel/audio/encoder.hpp"
#include "quorvel/audio/export_settings.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/store.hpp"

// The stages one line of an export passes through, each on its own: cut and trim, gain, convert,
// limit, encode. `export_line` composes them; the manifests and publishing close the export.
namespace quorvel_audio::export_::stages {

using quorvel_audio::timeline::Timeline;
using quorvel_core::Result;
using quorvel_core::Status;

// Called before every block of audio a stage reads; an error stops the stage with that error.
using BeforeBlock = std::function<Status()>;

// A frame range [start, end) of a take.
struct Range {
  uint64_t start = 0;
  uint64_t end = 0;
};

// -- trim.cpp --
// The region left by the fixed head and tail cuts; "Cuts remove entire recording" when empty.
Result<Range> cut(const Timeline& take, const Settings& settings);
// The region without its quiet edges (kept whole when nothing in it is loud enough), padded but
// never beyond the region.
Result<Range> trim(const Timeline& take, Range region, const Settings& settings,
                   const BeforeBlock& before);

// -- gain.cpp --
// The normalisation gain in dB of the kept range (0 without normalisation).
Result<double> gain_db(const Timeline& take, Range kept, const Settings& settings,
                       const BeforeBlock& before);
// 10^(gain / 20), refused with "Invalid normalization level" when it is not a finite float.
Result<float> linear(double gain_db);

// -- convert.cpp --
// The kept range times `factor`, read in the output format of the settings.
Result<Timeline> convert(Timeline take, Range kept, float factor, const Settings& settings);

// -- limit.cpp --
// With loudness normalisation, the converted audio scaled once more when its true peak passes
// the ceiling; unchanged otherwise.
Result<Timeline> limit(Timeline converted, const Settings& settings, const BeforeBlock& before);

// -- encode.cpp --
// The finished files of one line and the loudness and peak of what they hold.
struct Encoded {
  std::vector<encoder::Finished> files;  // in destination order
  uint64_t frames = 0;
  uint32_t sample_rate = 0;
  double integrated_lufs = 0.0;
  double peak = 0.0;  // linear sample peak
};
// Pushes `audio` block by block into one output per destination of `entry`, then finishes them.
Result<Encoded> encode(const Timeline& audio, const layout::Entry& entry, const Settings& settings,
                       const BeforeBlock& before);

// -- line.cpp --
// Every stage for one recorded line, from its opened take to its finished files.
Result<Encoded> export_line(Timeline take, const layout::Entry& entry, const Settings& settings,
                            const BeforeBlock& before);

// -- manifest.cpp --
// The manifest record of one file of a line.
quorvel_core::json::Value record(const layout::Entry& entry, const Encoded& encoded, size_t file);
// "manifest.json" and "manifest.csv" of the records.
std::string manifest_json(const quorvel_core::Project& project, const Settings& settings,
                          const std::vector<quorvel_core::json::Value>& records);
std::string manifest_csv(const std::vector<quorvel_core::json::Value>& records);
// A number for JSON, null when it is not finite.
quorvel_core::json::Value finite_or_null(double value);

// -- deliver.cpp --
// What publishing put in place.
struct Delivered {
  std::optional<std::filesystem::path> manifest;  // manifest.json, when written
  size_t files = 0;                               // audio files
};
// Stages the manifests of every line's files and publishes them all together; `encoded` holds one
// rendered line per layout entry and gives up its files.
Result<Delivered> deliver(const quorvel_core::Store& store, const layout::Layout& layout,
                          const Settings& settings, std::vector<std::optional<Encoded>>& encoded,
                          bool overwrite);

// -- lines.cpp --
// Calls `progress` (when set) with (done, total), keeping what it throws from unwinding further.
Status report_progress(const ProgressCallback& progress, uint64_t done, uint64_t total);

// Runs `work` for every index below `count`, on up to `jobs` threads (0: every core). `estimate`
// gives each index's blocks; `progress` sees the running count and `finished` the lines done, on
// the caller's thread only.
using LineWork = std::function<Status(size_t index, const BeforeBlock& before)>;
using LinesDone = std::function<void(uint64_t done, uint64_t total)>;
Status run_lines(size_t count, unsigned jobs, const std::vector<uint64_t>& estimate,
                 const ProgressCallback& progress, const LinesDone& finished, const LineWork& work);

}  // namespace quorvel_audio::export_::stages
