/*
 * Runs speech recognition jobs one at a time on a background thread. send queues a job, run takes
 * it through next_job and calls the recogniser, and try_receive hands back the finished result
 * without waiting for one. One mutex guards both queues and the closed and ended flags, while a
 * separate atomic flag lets a running recogniser see the stop. The rest are helpers that
 * fingerprint jobs, hash pending keys and list a word's readings.
 */
#include <exception>
#include <functional>

#include "quorvel/core/hash.hpp"
#include "quorvel/core/json_writer.hpp"
#include "quorvel/core/record_json.hpp"
#include "quorvel/gui/model/words.hpp"

namespace quorvel_gui::words {

using quorvel_core::fail;

Recogniser on_device_recogniser() {
  return [](const RecognitionJob& job, const std::atomic<bool>& stop) { return job.run(&stop); };
}

SpeechWorker::SpeechWorker(Recogniser recogniser) : recogniser_(std::move(recogniser)) {
  // Started in the constructor body, once all members are initialised, because the thread uses
  // them at once.
  thread_ = std::thread([this] { run(); });
}

SpeechWorker::~SpeechWorker() {
  stop();
}

// Can be called repeatedly, as the destructor does after an explicit stop; only a joinable thread
// is joined.
void SpeechWorker::stop() {
  {
    // The flags change under the mutex so that a waiting thread can't miss them between its check
    // and its sleep. The lock must be released before the join, because the thread needs it to
    // finish.
    std::lock_guard lock(mutex_);
    closed_ = true;
    stopping_.store(true);
  }
  jobs_changed_.notify_all();
  results_changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// The worker holds the token weakly, so the sender cancels a job by letting go of the token's last
// owner.
Status SpeechWorker::send(RecognitionJob job, std::weak_ptr<const Liveness> token) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || ended_) return fail(kTranscriberStopped);
    jobs_.push_back(Queued{std::move(job), std::move(token)});
  }
  jobs_changed_.notify_one();
  return {};
}

std::optional<Finished> SpeechWorker::try_receive() {
  std::optional<Finished> finished;
  {
    std::lock_guard lock(mutex_);
    if (results_.empty()) return std::nullopt;
    finished.emplace(std::move(results_.front()));
    results_.pop_front();
  }
  // Wakes run if it is waiting for room among the results.
  results_changed_.notify_one();
  return finished;
}

bool SpeechWorker::has_result() const {
  std::lock_guard lock(mutex_);
  return !results_.empty();
}

std::optional<SpeechWorker::Queued> SpeechWorker::next_job() {
  std::unique_lock lock(mutex_);
  jobs_changed_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
  // At quit the jobs still queued are not wanted.
  if (closed_) return std::nullopt;
  std::optional<Queued> queued(std::move(jobs_.front()));
  jobs_.pop_front();
  return queued;
}

void SpeechWorker::run() {
  while (auto queued = next_job()) {
    // A job the Studio replaced or forgot before it started is skipped.
    if (queued->token.expired()) continue;
    Result<Outcome> result = fail(kTranscriberStopped);
    try {
      // The call is made without the lock, so jobs can be queued and results collected during a
      // long recognition. An exception leaving the thread function would end the program, hence
      // the handlers.
      result = recogniser_(queued->job, stopping_);
    } catch (const std::exception& error) {
      result = fail(std::string("On-device speech failed: ") + error.what());
    } catch (...) {
      result = fail("On-device speech failed");
    }
    // The token may have expired during recognition, in which case the result is dropped.
    if (queued->token.expired()) continue;
    std::unique_lock lock(mutex_);
    // Uncollected results stall this thread only, never the window.
    results_changed_.wait(lock, [&] { return stopping_.load() || results_.size() < kResultBound; });
    // A stop discards the result just made. Leaving the loop body also releases this lock before
    // the mutex is taken again below.
    if (stopping_.load()) break;
    results_.push_back(Finished{std::move(queued->job), std::move(result)});
  }
  std::lock_guard lock(mutex_);
  // From here on send refuses jobs, since nothing would pick them up.
  ended_ = true;
}

std::unique_ptr<SpeechWorker> spawn_speech_worker(Recogniser recogniser) {
  return std::make_unique<SpeechWorker>(std::move(recogniser));
}

// Hashes a JSON array of the inputs, so a change to any of them gives a new text to hash. A take
// "a.wav" with no edits or transcript, 1200 ms long, locale "en" and no install gives
// ["a.wav",[],null,1200,"en",false].
std::string job_fingerprint(const RecognitionJob& job) {
  namespace json = quorvel_core::json;
  const quorvel_core::Take& take = job.take;
  std::string out = "[";
  json::append_quoted(out, take.file);
  out += ",[";
  for (std::size_t i = 0; i < take.edits.size(); ++i) {
    if (i) out += ',';
    out += json::write_record(take.edits[i]);
  }
  out += "],";
  out += take.transcript ? json::write_record(*take.transcript) : std::string("null");
  out += ',';
  out += std::to_string(take.duration_ms);
  out += ',';
  json::append_quoted(out, job.locale);
  out += job.install ? ",true]" : ",false]";
  return quorvel_core::hash(out);
}

std::size_t PendingKeyHash::operator()(const PendingKey& key) const {
  const std::size_t line = std::hash<std::string>{}(key.line);
  // Shifting and adding before the XOR makes the order matter, so equal line and take names don't
  // cancel out to zero.
  return line ^
         (std::hash<std::string>{}(key.take) + 0x9e3779b97f4a7c15ULL + (line << 6) + (line >> 2));
}

// The original reading comes first, then the alternatives in their stored order, with duplicates
// kept. A word without recognition data gives an empty list.
std::vector<std::string> readings(const quorvel_core::transcript::Word& word) {
  std::vector<std::string> offered;
  if (!word.recognition) return offered;
  if (word.recognition->original) offered.push_back(*word.recognition->original);
  for (const auto& alternative : word.recognition->alternatives) offered.push_back(alternative);
  return offered;
}

}  // namespace quorvel_gui::words
