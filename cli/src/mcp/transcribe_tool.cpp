/*
 * Runs speech recognition on the active takes of the selected lines, one after another, and writes
 * each transcript before starting the next. Lines are filtered first, so progress counts only
 * those with work to do. A failed recognition or a missing model is listed in `failed` and the
 * loop goes on, while a job that cannot be created ends the call with an error. Transcripts
 * applied before a cancel stay in the store.
 */
#include "quorvel/audio/recognition.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/progress.hpp"

#include "audio_ops.hpp"

namespace quorvel_cli::mcp::audio_ops {

namespace core = quorvel_core;
namespace speech = quorvel_audio::speech;
using core::json::Value;

namespace {

// A take still needs words when it has none, only some, or an empty list of them.
bool needs_words(const core::Take& take) {
  return !take.transcript || take.transcript->partial || take.transcript->words.empty();
}

// The key tells the caller what `text` holds: a message under "error", or a locale under
// "needs_model".
Value failure(const std::string& id, const char* key, std::string text) {
  Value out = Value::object();
  out["id"] = id;
  out[key] = std::move(text);
  return out;
}

}  // namespace

Result<ToolOutcome> transcribe(Call& call) {
  auto selected = select_lines(call.store.project, call.arguments);
  if (!selected) return tl::unexpected(std::move(selected.error()));
  const bool refresh = args::is_true(call.arguments, "refresh");
  const bool download = args::is_true(call.arguments, "download_model");

  // Holds ids and not take pointers, since apply changes the project between lines.
  std::vector<std::string> kept;
  for (const std::string& id : *selected) {
    auto line = call.store.project.line(id);
    if (!line) continue;
    const core::Take* take = (*line)->active();
    // `refresh` also lets through takes whose words are already complete.
    if (take != nullptr && (refresh || needs_words(*take))) kept.push_back(id);
  }

  Value transcribed = Value::array();
  Value failed = Value::array();
  const uint64_t total = kept.size();
  for (uint64_t i = 0; i < total; ++i) {
    const std::string& id = kept[i];
    // `i` is the number of lines already finished, so the first report says 0 of the total.
    if (auto step =
            report_progress(call.context, i, total, "Transcribing recordings on this computer");
        !step)
      return tl::unexpected(std::move(step.error()));
    auto job = speech::RecognitionJob::create(call.store, id, download);
    if (!job) return tl::unexpected(std::move(job.error()));
    // A cancel ends the recognition under way; what it heard after the client gave up is not
    // written.
    auto outcome = job->run(call.context.cancel.get());
    // Tested before the outcome is looked at, so a recognition cut short is neither applied nor
    // listed as failed.
    if (cancelled(call.context)) break;
    if (!outcome) {
      failed.push_back(failure(id, "error", outcome.error().text()));
      continue;
    }
    // A missing model is a regular outcome and not an error. The loop goes on, as later lines may
    // use another locale.
    if (const auto* missing = std::get_if<speech::NeedsModel>(&*outcome)) {
      failed.push_back(failure(id, "needs_model", missing->locale));
      continue;
    }
    const auto& heard = std::get<speech::Done>(*outcome).transcript;
    if (auto applied = job->apply(call.store, heard); !applied) {
      failed.push_back(failure(id, "error", applied.error().text()));
      // Unlike a failed recognition, a transcript that cannot be written stops the remaining
      // lines.
      break;
    }
    Value entry = Value::object();
    entry["id"] = id;
    entry["heard"] = heard.text();
    // Read after apply, so it judges the new words.
    entry["reading"] = reading_of(call.store.project, id);
    transcribed.push_back(std::move(entry));
  }
  // Reports the lines actually handled: with 2 transcribed and 1 failed out of 5 before a cancel,
  // it says 3 of 5.
  if (auto step = report_progress(call.context, transcribed.size() + failed.size(), total,
                                  "Transcription finished");
      !step)
    return tl::unexpected(std::move(step.error()));

  Value out = Value::object();
  out["transcribed"] = std::move(transcribed);
  out["failed"] = std::move(failed);
  out["cancelled"] = cancelled(call.context);
  return plain(std::move(out));
}

}  // namespace quorvel_cli::mcp::audio_ops
