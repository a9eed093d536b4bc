#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"
#include "quorvel/core/transcript.hpp"

namespace quorvel_audio::speech {

using quorvel_core::Result;
using quorvel_core::Status;

// The engine name written into transcripts heard by the on-device recognizer.
inline constexpr const char* kEngine = "pocketsphinx";
// Names sent to help recognition: at most this many, each 1 to kMaxHintBytes bytes.
inline constexpr size_t kMaxHints = 48;
inline constexpr size_t kMaxHintBytes = 60;

inline constexpr const char* kNoActiveTake = "Choose a recorded line first";
inline constexpr const char* kTimedOut = "On-device speech timed out";
inline constexpr const char* kCouldNotTranscribe =
    "On-device speech could not transcribe this take";
inline constexpr const char* kProjectClosed = "Project was closed";
inline constexpr const char* kTakeMoved = "Take was moved";
inline constexpr const char* kAudioEdited = "Audio was edited. Transcribe the current take again.";
inline constexpr const char* kTranscriptCorrected =
    "The transcript was corrected while recognition was running. Your changes were kept.";

// One heard word as the bridge reports it, in seconds.
struct Seconds {
  std::string text;
  double start = 0.0;
  double end = 0.0;
  std::vector<std::string> alternatives;
  std::optional<double> confidence;

  bool operator==(const Seconds&) const = default;
};

// The bridge's response as read; keys it does not know are ignored.
struct ResultBody {
  std::string status;
  std::vector<Seconds> words;
  std::optional<std::string> locale;
  std::optional<std::string> message;

  bool operator==(const ResultBody&) const = default;

  // Refuses text that is not JSON, and a response without "status" or with a word lacking
  // "text", "start" or "end" (or holding a value of the wrong kind).
  static Result<ResultBody> parse(std::string_view text);
};

struct Done {
  quorvel_core::transcript::Transcript transcript;
};
// The recognizer has no model for `locale`; the caller may ask and retry with install set.
struct NeedsModel {
  std::string locale;
};
using Outcome = std::variant<Done, NeedsModel>;

// One transcription of a line's active take: made and applied where the store lives, run on any
// thread. The copy of the take is what `apply` checks the project against.
struct RecognitionJob {
  std::filesystem::path root;
  std::string line;
  quorvel_core::Take take;
  std::string locale;
  std::vector<std::string> hints;
  bool install = false;

  // Snapshots the line's active take, its locale (else the project's) and the name hints.
  static Result<RecognitionJob> create(const quorvel_core::Store& store, std::string_view line,
                                       bool install);
  // Transcribes the take's audio through the bridge; blocks for up to about 600 seconds, or
  // until `stop` (when given) is raised, which ends it with an error. Reads no project state.
  // Never throws.
  Result<Outcome> run(const std::atomic<bool>* stop = nullptr) const;
  // Writes `transcript` into the take, refused when the take changed since the job was made.
  // On failure project.json and the project in memory are as they were.
  Status apply(quorvel_core::Store& store,
               const quorvel_core::transcript::Transcript& transcript) const;
};

// The Debian package that installs the recognizer's model for `locale`, or none.
std::optional<std::string> model_package(std::string_view locale);

// Character names of the project, then the speakers of its lines, without repeats.
std::vector<std::string> collect_hints(const quorvel_core::Project& project);

// `seconds` x `sample_rate` rounded half away from zero, 0 for negative or not-a-number values
// and the largest 64-bit value for anything above it.
uint64_t seconds_to_frames(double seconds, uint32_t sample_rate);

// Turns a read response into an outcome: words placed in frames of `sample_rate`, kept in order
// inside [0, total_frames], empty ones dropped. `locale` stands in when the response has none.
Result<Outcome> outcome_of(const ResultBody& body, std::string_view locale, uint32_t sample_rate,
                           uint64_t total_frames);

// Reads what `quorvel_transcribe` returned and gives it back with `quorvel_release_transcript`
// before turning it into an outcome; a null answer is the bridge's time-out.
Result<Outcome> read_bridge_answer(char* answer, std::string_view locale, uint32_t sample_rate,
                                   uint64_t total_frames);

// One bridge call for the audio file at `path` and the reading of its answer.
Result<Outcome> transcribe_with_bridge(const std::filesystem::path& path, std::string_view locale,
                                       const std::vector<std::string>& hints, bool install,
                                       uint32_t sample_rate, uint64_t total_frames,
                                       const std::atomic<bool>* stop = nullptr);

}  // namespace quorvel_audio::speech
