#include <algorithm>
#include <string>
#include <variant>

#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/words.hpp"

// Transcription jobs between the Studio and the speech worker: queued once per take state,
// applied on the main thread only while what they were made for is still there.
namespace quorvel_gui {

using quorvel_audio::speech::RecognitionJob;
using quorvel_core::fail;

namespace {

const quorvel_core::Take* live_take(const quorvel_core::Line& line, const std::string& id) {
  for (const auto& take : line.takes) {
    if (take.id == id && !take.trashed) return &take;
  }
  return nullptr;
}

bool needs_transcript(const quorvel_core::Take& take) {
  return !take.transcript || take.transcript->partial;
}

// The lines whose takes the tick transcribes by itself: the current episode's two host lines in
// the podcast studio, else the selected line.
std::vector<std::string> transcription_targets(const Studio& studio) {
  if (studio.prefs.mode != modes::Workspace::Podcast) return {studio.prefs.line};
  auto episode = studio.store.project.episode(studio.prefs.episode);
  if (!episode) return {};
  return {(*episode)->tracks[0], (*episode)->tracks[1]};
}

bool line_pending(const Studio& studio, const std::string& line) {
  return std::any_of(studio.words.pending.begin(), studio.words.pending.end(),
                     [&](const auto& entry) { return entry.first.line == line; });
}

}  // namespace

Status Studio::transcribe_line(std::string_view line, bool install) {
  auto job = RecognitionJob::create(store, line, install);
  if (!job) return fail(std::move(job.error()));
  return queue_recognition(std::move(*job));
}

Status Studio::queue_recognition(RecognitionJob job) {
  std::string fingerprint = words::job_fingerprint(job);
  words::PendingKey key{job.line, job.take.id};
  const auto found = words.pending.find(key);
  // That take state is being transcribed already.
  if (found != words.pending.end() && found->second.fingerprint == fingerprint) return {};

  auto line = store.project.line(job.line);
  std::string text = line ? (*line)->text : std::string();
  auto token = std::make_shared<const words::Liveness>();
  if (!words.worker) return fail(words::kTranscriberStopped);
  if (auto sent = words.worker->send(std::move(job), token); !sent) return sent;
  // Dropping the older entry's token tells the worker its job is no longer wanted.
  words.pending.insert_or_assign(std::move(key),
                                 words::Pending{std::move(fingerprint), token, std::move(text)});
  return {};
}

Status transcribe_automatically(Studio& studio) {
  if (!studio.prefs.transcribe || studio.recording) return {};
  for (const std::string& id : transcription_targets(studio)) {
    auto line = studio.store.project.line(id);
    if (!line) continue;
    const quorvel_core::Take* take = (*line)->active();
    if (!take || !needs_transcript(*take) || line_pending(studio, id)) continue;
    auto job = RecognitionJob::create(studio.store, id, false);
    if (!job) continue;
    std::string fingerprint = words::job_fingerprint(*job);
    // Each take version is queued by the tick once; the user can still ask again.
    if (!studio.words.auto_transcribed.insert(std::move(fingerprint)).second) continue;
    if (auto queued = studio.queue_recognition(std::move(*job)); !queued) return queued;
  }
  return {};
}

void apply_recognition(Studio& studio, words::Finished finished) {
  const RecognitionJob& job = finished.job;
  if (job.root != studio.store.root) return;
  const words::PendingKey key{job.line, job.take.id};
  const auto found = studio.words.pending.find(key);
  // A newer job for the take, or none wanted any more.
  if (found == studio.words.pending.end() ||
      found->second.fingerprint != words::job_fingerprint(job)) {
    return;
  }
  const std::string text = std::move(found->second.text);
  studio.words.pending.erase(found);

  auto line = studio.store.project.line(job.line);
  if (!line) return;
  const quorvel_core::Take* take = live_take(**line, job.take.id);
  if (!take || (*line)->text != text || take->file != job.take.file ||
      take->edits != job.take.edits) {
    return;
  }

  if (!finished.result) {
    studio.show_status(words::kUnavailable + finished.result.error().joined());
    return;
  }
  if (const auto* missing = std::get_if<quorvel_audio::speech::NeedsModel>(&*finished.result)) {
    studio.words.missing_model = missing->locale;
    studio.show_status(words::missing_model_text(missing->locale));
    return;
  }
  const auto& heard = std::get<quorvel_audio::speech::Done>(*finished.result).transcript;
  studio.words.missing_model.reset();
  if (auto applied = job.apply(studio.store, heard); !applied) {
    studio.show_status(applied.error().joined());
    return;
  }
  auto now = studio.store.project.line(job.line);
  if (!now || (*now)->active_take_id != job.take.id) return;
  refresh_episode_transcript(studio);
  if (job.line == studio.prefs.line) {
    studio.words.read_check = studio.store.project.check_read(job.line);
    if (heard.words.empty()) studio.show_status(words::kNoWords);
  }
  if (studio.is_filtered()) studio.refresh_lines(false);
}

namespace words {

std::string missing_model_text(std::string_view locale) {
  const std::string name(locale);
  if (auto package = quorvel_audio::speech::model_package(locale)) {
    return "On-device speech for " + name + " needs the package " + *package;
  }
  return "On-device speech has no model for " + name;
}

}  // namespace words

}  // namespace quorvel_gui
