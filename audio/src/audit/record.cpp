/*
 * Builds the JSON audit record of a take from its reading check and its measured levels.
 * `audit_take` gathers both, and `issues` turns them into a list of named findings. A take whose
 * audio cannot be measured still gets a record, with null levels and an error text, while an empty
 * recording or a cancel fails the call. A line with no active take gets a record without any
 * measuring.
 */
#include <cmath>
#include <string>
#include <utility>

#include "quorvel/audio/audit.hpp"
#include "quorvel/core/hash.hpp"

namespace quorvel_audio::audit {

using quorvel_core::Line;
using quorvel_core::Take;
using quorvel_core::transcript::ReadCheck;

namespace {

// Linear, and just under full scale so that the highest positive 16-bit sample, 32767/32768 or
// about 0.99997, counts as clipping.
constexpr float kClippingPeak = 0.9999f;
// Linear as well, equal to -60 dB.
constexpr float kSilencePeak = 0.001f;
constexpr double kLowPeakDbfs = -30.0;
constexpr uint64_t kVeryShortMs = 99;

// Decibels of a linear level; silence reads as -120 dB because JSON has no infinity.
double decibels(double level) {
  // The comparison is also false for NaN, which therefore reads as -120 dB too. A level of 0.5
  // gives about -6.02.
  return 20.0 * std::log10(level > 0.000001 ? level : 0.000001);
}

// A number JSON can hold, else null.
json::Value finite(double value) {
  return std::isfinite(value) ? json::Value(value) : json::Value(nullptr);
}

// The heard words read only part of the line: some script words unheard, no stray words.
bool reads_part(const Take& take, const ReadCheck& check) {
  // If six words of a ten-word line were heard and nothing else, the other four are missing and
  // this is true. One stray word makes it false.
  return take.transcript && !take.transcript->words.empty() && !check.missing.empty() &&
         check.unexpected.empty();
}

// The line's text changed since this take was recorded; takes without a fingerprint and podcast
// tracks never count, as for the active take.
bool script_changed(const Line& line, const Take& take) {
  // The active take follows the line's own `changed()`. Other takes are judged by comparing the
  // hash of the present text with the one stored in the take.
  const Take* active = line.active();
  if (active && active->id == take.id) return line.changed();
  if (line.episode_id() || take.text_sha256.empty()) return false;
  return quorvel_core::hash(line.text) != take.text_sha256;
}

}  // namespace

// Findings are appended in a fixed order and several can apply at once: a "pickup" always comes
// with "check_reading", because both need missing words. The tests on text and take data come
// first since they need no audio. Without levels, "unreadable_audio" ends the list and the level
// tests are skipped.
std::vector<std::string> issues(const Line& line, const Take& take,
                                const std::optional<ReadCheck>& reading,
                                const std::optional<Levels>& levels) {
  std::vector<std::string> found;
  if (take.xruns > 0) found.emplace_back("dropped_frames");
  if (script_changed(line, take)) found.emplace_back("script_changed");
  if (reading && reads_part(take, *reading)) found.emplace_back("pickup");
  if (!take.transcript) found.emplace_back("no_transcript");
  if (take.transcript && take.transcript->partial) found.emplace_back("partial_transcript");
  if (reading && (!reading->missing.empty() || !reading->unexpected.empty())) {
    found.emplace_back("check_reading");
  }
  if (reading && reading->suggested_line) found.emplace_back("possible_wrong_line");
  if (!levels) {
    found.emplace_back("unreadable_audio");
    return found;
  }
  const float peak = levels->peak;
  if (peak >= kClippingPeak) found.emplace_back("clipping_risk");
  // The true peak can pass 1.0 between samples that stay below it: a peak of 0.98 with a true peak
  // of 1.03 lands here. A take already marked "clipping_risk" is not marked twice.
  if (peak < kClippingPeak && levels->true_peak > 1.0) found.emplace_back("true_peak_risk");
  const bool near_silence = peak < kSilencePeak;
  if (near_silence) found.emplace_back("near_silence");
  // A peak of 0.02 is about -34 dB and counts as low, while 0.0005 is reported as near silence
  // only.
  if (!near_silence && decibels(peak) < kLowPeakDbfs) found.emplace_back("low_peak");
  // The duration was rounded down, so this means anything shorter than 100 ms.
  if (levels->duration_ms <= kVeryShortMs) found.emplace_back("very_short");
  return found;
}

json::Value reading_json(const ReadCheck& check) {
  json::Value substitutions = json::Value::object();
  for (const auto& [position, word] : check.substitutions) {
    // JSON keys are text, so a substitution at position 3 is stored under "3".
    substitutions[std::to_string(position)] = word;
  }
  json::Value value = json::Value::object();
  value["missing"] = check.missing;
  value["unexpected"] = check.unexpected;
  value["substitutions"] = std::move(substitutions);
  value["match_percent"] = check.match_percent;
  value["suggested_line"] =
      check.suggested_line ? json::Value(*check.suggested_line) : json::Value(nullptr);
  value["partial"] = check.partial;
  return value;
}

Result<json::Value> audit_take(const quorvel_core::Store& store, const Line& line, const Take& take,
                               const std::atomic<bool>& cancel) {
  const std::optional<ReadCheck> reading = store.project.check_take(line, take);
  std::optional<Levels> levels;
  std::optional<std::string> error;
  if (auto measured = measure_take(store.root, take, cancel)) {
    levels = *measured;
  } else {
    const std::string& text = measured.error().text();
    // These two outcomes are recognised by their exact message, so `measure_take` must return the
    // same constants. Any other error becomes part of the record.
    if (text == kEmptyRecording || text == kCancelled) {
      return quorvel_core::fail(std::move(measured.error()));
    }
    error = measured.error().joined();
  }

  const Take* active = line.active();
  json::Value record = json::Value::object();
  record["active"] = active && active->id == take.id;
  record["take_id"] = take.id;
  record["issues"] = issues(line, take, reading, levels);
  record["reading"] = reading ? reading_json(*reading) : json::Value(nullptr);
  if (levels) {
    record["peak_dbfs"] = decibels(levels->peak);
    record["rms_dbfs"] = decibels(levels->rms);
    record["duration_ms"] = levels->duration_ms;
    // Loudness has no floor like the one in `decibels`, so the minus infinity of a silent take
    // becomes null here.
    record["integrated_lufs"] = finite(levels->lufs);
    record["true_peak_dbtp"] = decibels(levels->true_peak);
  } else {
    for (const char* key :
         {"peak_dbfs", "rms_dbfs", "duration_ms", "integrated_lufs", "true_peak_dbtp"}) {
      record[key] = nullptr;
    }
    // `error` is set whenever `levels` is not, so the dereference holds. The key exists only in
    // records of takes that could not be measured.
    record["error"] = *error;
  }
  return record;
}

// Audits the active take if there is one. Otherwise "unrecorded" is the only issue and the reading
// and level keys are present but null, so callers find the same keys in both cases.
Result<json::Value> audit_take(const quorvel_core::Store& store, const Line& line,
                               const std::atomic<bool>& cancel) {
  if (const Take* take = line.active()) return audit_take(store, line, *take, cancel);
  json::Value record = json::Value::object();
  record["active"] = false;
  record["take_id"] = nullptr;
  record["issues"] = json::Value::array({"unrecorded"});
  record["reading"] = nullptr;
  for (const char* key :
       {"peak_dbfs", "rms_dbfs", "duration_ms", "integrated_lufs", "true_peak_dbtp"}) {
    record[key] = nullptr;
  }
  return record;
}

}  // namespace quorvel_audio::audit
