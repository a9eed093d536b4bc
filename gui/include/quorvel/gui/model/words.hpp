#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorvel/audio/recognition.hpp"
#include "quorvel/core/read_check.hpp"

// The heard words of the selected take and the speech worker that hears them. Recognition can
// take minutes, so it runs on one worker thread of its own; the Studio queues jobs, and the
// tick applies what comes back on the main thread.
namespace quorvel_gui::words {

using quorvel_audio::speech::Outcome;
using quorvel_audio::speech::RecognitionJob;
using quorvel_core::Result;
using quorvel_core::Status;

inline constexpr std::size_t kPageWords = 40;
// Results the worker may hold unclaimed before it waits for the Studio.
inline constexpr std::size_t kResultBound = 8;

inline constexpr const char* kTranscriberStopped = "The transcriber stopped";
inline constexpr const char* kNoWords = "No words detected. Try a clearer take.";
inline constexpr const char* kUnavailable = "Transcription unavailable · ";

// Alive while the pending table still wants its job: the table holds the only strong reference,
// the job a weak one.
struct Liveness {};
using Token = std::shared_ptr<const Liveness>;

// What recognises a job; `stop` is set when the program quits. The desktop's runs the bridge.
using Recogniser =
    std::function<Result<Outcome>(const RecognitionJob& job, const std::atomic<bool>& stop)>;
Recogniser on_device_recogniser();

struct Finished {
  RecognitionJob job;
  Result<Outcome> result;
};

// One worker thread between an unbounded job channel and a result channel of `kResultBound`.
// Dropping it closes the job channel, stops a running recognition and joins the thread.
class SpeechWorker {
 public:
  explicit SpeechWorker(Recogniser recogniser);
  SpeechWorker(const SpeechWorker&) = delete;
  SpeechWorker& operator=(const SpeechWorker&) = delete;
  ~SpeechWorker();

  // Queues a job for the worker; "The transcriber stopped" once it has ended.
  Status send(RecognitionJob job, std::weak_ptr<const Liveness> token);
  // A waiting result, without blocking.
  std::optional<Finished> try_receive();
  bool has_result() const;
  // Closes the job channel, stops the running recognition and waits for the thread.
  void stop();

 private:
  struct Queued {
    RecognitionJob job;
    std::weak_ptr<const Liveness> token;
  };
  void run();
  std::optional<Queued> next_job();

  Recogniser recogniser_;
  mutable std::mutex mutex_;
  std::condition_variable jobs_changed_;
  std::condition_variable results_changed_;
  std::deque<Queued> jobs_;
  std::deque<Finished> results_;
  bool closed_ = false;  // no more jobs; the worker ends
  bool ended_ = false;   // the worker has left its loop
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

std::unique_ptr<SpeechWorker> spawn_speech_worker(Recogniser recogniser = on_device_recogniser());

// The lowercase SHA-256 hex of the take state a job was made for.
std::string job_fingerprint(const RecognitionJob& job);

struct PendingKey {
  std::string line;
  std::string take;
  bool operator==(const PendingKey&) const = default;
};
struct PendingKeyHash {
  std::size_t operator()(const PendingKey& key) const;
};
struct Pending {
  std::string fingerprint;
  Token token;
  std::string text;  // the line's script text when queued; a result for other words is stale
};

// The transcript pane's state and the speech worker, held by the Studio.
struct WordsState {
  std::optional<std::size_t> anchor;  // for shift-selection
  bool edited = false;                // the waveform shows a selection the user made
  std::optional<quorvel_core::transcript::ReadCheck> read_check;  // of the selected line
  // The locale whose recognizer model was missing at the last try; cleared once one is heard.
  std::optional<std::string> missing_model;
  std::unordered_map<PendingKey, Pending, PendingKeyHash> pending;
  std::set<std::string> auto_transcribed;  // fingerprints queued by the tick
  std::unique_ptr<SpeechWorker> worker;
};

// What the pane and the banner say while the recognizer has no model for `locale`: the
// package that installs it, as the recognizer's own refusal names it.
std::string missing_model_text(std::string_view locale);

// The readings offered for a word: its original first, when it has one, then the alternatives.
std::vector<std::string> readings(const quorvel_core::transcript::Word& word);

}  // namespace quorvel_gui::words
