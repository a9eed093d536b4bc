#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"

namespace quorvel_core {
struct Project;
}

// `export` is a C++ keyword, so the export namespace carries a trailing underscore.
namespace quorvel_audio::export_ {

using quorvel_core::Result;
using quorvel_core::Status;

// The names `Settings::preset` knows, in the order they are offered.
inline constexpr std::array<std::string_view, 3> preset_names = {"game-wav", "game-mp3",
                                                                 "wav-master"};
// The names as a person reads them: "game-wav, game-mp3 or wav-master".
std::string preset_choices();

// How a delivery is rendered. The member defaults are the default settings.
struct Settings {
  std::string format = "wav";            // "wav", "mp3" or "both"
  std::string structure = "flat";        // "flat", "by-chapter" or "by-scene"
  uint32_t bitrate_kbps = 192;           // constant MP3 bit rate, used when `vbr` is absent
  std::optional<uint64_t> vbr;           // variable MP3 quality V0 to V4, overrides the bit rate
  bool trim_silence = false;             // trim quiet edges
  double silence_threshold = -45.0;      // dBFS below which edges count as quiet
  uint32_t pad_head_ms = 50;             // silence kept before the first sound after trimming
  uint32_t pad_tail_ms = 100;            // silence kept after the last sound after trimming
  uint32_t cut_head_ms = 0;              // fixed cut at the start of every recording
  uint32_t cut_tail_ms = 0;              // fixed cut at the end of every recording
  std::optional<double> normalize_lufs;  // integrated-loudness target (LUFS)
  std::optional<double> normalize_peak;  // sample-peak target (dBFS)
  double true_peak_db = -1.0;            // true-peak ceiling applied with loudness normalisation
  uint32_t sample_rate = 48000;          // output sample rate
  uint16_t bit_depth = 24;               // output WAV bits (16, 24 or 32 = float)
  uint16_t channels = 1;                 // output channel count
  bool manifest = true;                  // write manifest.json
  bool manifest_csv = false;             // write manifest.csv
  bool id3 = true;                       // tag MP3 files

  bool operator==(const Settings&) const = default;

  // The default settings (`default` is a C++ keyword).
  static Settings defaults() { return Settings{}; }
  // "game-wav", "game-mp3" or "wav-master", matched exactly; else "Unknown preset".
  static Result<Settings> preset(std::string_view name);

  // JSON form: every key in field order, absent optionals as null.
  quorvel_core::json::Value to_value() const;
  std::string write(quorvel_core::json::Style style = quorvel_core::json::Style::compact) const;
  // Reads a JSON object: missing keys take their defaults, unknown keys are ignored, a key given
  // twice, a value of the wrong type, an integer out of its range or a number that is not finite
  // is refused.
  static Result<Settings> read(std::string_view text);
  static Result<Settings> from_value(const quorvel_core::json::Value& value);

  // The checks every plan and export makes first: output format, file format, MP3 rate,
  // normalisation targets, then that no number is NaN or infinite. The folder structure is
  // checked on its own by `check_structure`.
  Status validate() const;
  Status check_structure() const;
  // The file extensions of `format` in write order ("wav", "mp3", or both); empty when unknown.
  std::vector<std::string> extensions() const;
};

// The settings stored in a project's `export_defaults` (the defaults when it is empty), or the
// reading error; and the settings written back there as the project's defaults.
Result<Settings> export_defaults(const quorvel_core::Project& project);
void set_export_defaults(quorvel_core::Project& project, const Settings& settings);

// The progress reporter of an export job: called once per block with (blocks done, blocks
// total). An error from it (a cancelled or outdated job) ends the walk and is returned as it is.
using ProgressCallback = std::function<Status(uint64_t done, uint64_t total)>;

// A job's running count of blocks. `step` reports (done + offset, total) while `done` is below
// `limit` and then counts the block; an empty callback only counts.
struct Progress {
  ProgressCallback report;
  uint64_t done = 0;
  uint64_t limit = std::numeric_limits<uint64_t>::max();
  uint64_t offset = 0;
  uint64_t total = 0;

  Status step();
};

}  // namespace quorvel_audio::export_
