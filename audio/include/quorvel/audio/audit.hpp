#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/read_check.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_audio::audit {

using quorvel_core::Result;
namespace json = quorvel_core::json;

// Ends the audit of a take: nothing to measure, or the caller asked to stop.
inline constexpr const char* kEmptyRecording = "Empty recording";
inline constexpr const char* kCancelled = "Audio check cancelled";

// What one pass over a take's audio found. Levels are linear (full scale 1.0).
struct Levels {
  uint64_t frames = 0;
  uint32_t sample_rate = 0;
  float peak = 0.0f;         // largest |sample|
  double rms = 0.0;          // over every sample of every channel
  double lufs = 0.0;         // EBU R 128 integrated loudness; -inf when all of it is gated out
  double true_peak = 0.0;    // largest per-channel true peak
  uint64_t duration_ms = 0;  // frames x 1000 / rate, rounded down
};

// Reads the take in blocks, looking at `cancel` before each one. "Empty recording" for a take
// of no frames, "Audio check cancelled" once `cancel` is set, else the read error.
Result<Levels> measure_take(const std::filesystem::path& root, const quorvel_core::Take& take,
                            const std::atomic<bool>& cancel);

// The issue names, in report order, that the take's records and levels call for. `reading` is
// the take's read check (none without a transcript or for a podcast track); `levels` is none when
// the audio could not be read.
std::vector<std::string> issues(const quorvel_core::Line& line, const quorvel_core::Take& take,
                                const std::optional<quorvel_core::transcript::ReadCheck>& reading,
                                const std::optional<Levels>& levels);

// The read check as {"missing", "unexpected", "substitutions", "match_percent",
// "suggested_line", "partial"}.
json::Value reading_json(const quorvel_core::transcript::ReadCheck& check);

// The audit record of `take` of `line` ("active", "take_id", "issues", "reading", "peak_dbfs",
// "rms_dbfs", "duration_ms", "integrated_lufs", "true_peak_dbtp", and "error" when the audio
// could not be read). Fails only with "Empty recording" or "Audio check cancelled".
Result<json::Value> audit_take(const quorvel_core::Store& store, const quorvel_core::Line& line,
                               const quorvel_core::Take& take, const std::atomic<bool>& cancel);

// The same for the line's active take; a line without one gets the issue "unrecorded".
Result<json::Value> audit_take(const quorvel_core::Store& store, const quorvel_core::Line& line,
                               const std::atomic<bool>& cancel);

}  // namespace quorvel_audio::audit
