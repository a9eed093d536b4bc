/*
 * Works through studio.recoveries from its last entry. A discard happens at once, while a recovery
 * runs as a job on a store of its own, and apply_recovery then puts that store in place of
 * Studio's. studio.recovering is set from the start of the job until its result arrives, and an
 * entry leaves the list only after success.
 */
#include <string>
#include <utility>

#include "quorvel/audio/recovery.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// "Recover Recording": an interrupted recording saved as a take in the background, or moved to
// the trash.
namespace quorvel_gui {

namespace fs = std::filesystem;
using quorvel_core::fail;
using quorvel_core::Result;

namespace {

// Hands a recovered line to the recognition queue.
Status queue_recovered_transcription(Studio& studio, const std::string& line) {
  return studio.transcribe_line(line, false);
}

void apply_recovery(Studio& studio, const fs::path& root, Result<RecoveredTake> result) {
  // Cleared before anything else, so that a failure or a switched project cannot leave it set.
  studio.recovering = false;
  if (!result) {
    studio.report_and_reload(result.error());
    return;
  }
  // The window may have switched projects meanwhile; that project is not the one recovered.
  if (studio.store.root != root) return;
  studio.store = std::move(result->store);
  // Only the store has been moved out of the result, so its lines can still be read.
  const auto& lines = result->lines;
  if (!lines.empty()) studio.prefs.line = lines.front();
  studio.refresh_lines(false);
  studio.pop_recovery();
  studio.show_status(lines.size() == 2 ? "Recovered both hosts" : "Recovered recording");
  if (!studio.prefs.transcribe) return;
  for (const auto& line : lines) {
    // The take is already saved, so a failure here is only shown, and the loop goes on to the
    // other host's line.
    if (auto queued = queue_recovered_transcription(studio, line); !queued) {
      studio.show_status("Recovered audio. Couldn't transcribe · " + queued.error().joined());
    }
  }
}

}  // namespace

// Touches nothing of Studio: it opens the project itself and returns the store with the recovered
// take in it, ready to be swapped in.
Result<RecoveredTake> recover_take_job(const fs::path& root, const Recovery& entry) {
  auto store = quorvel_core::Store::open(root);
  if (!store) return fail(std::move(store.error()));
  auto lines = quorvel_audio::device::recovery::recover_take(*store, entry.line, entry.path);
  if (!lines) return fail(std::move(lines.error()));
  return RecoveredTake{std::move(*store), std::move(*lines)};
}

Status recovery_command(Studio& studio, std::string_view name) {
  if (studio.recoveries.empty()) return {};
  // A copy, because the job needs it after this call has returned.
  const Recovery entry = studio.recoveries.back();
  if (name == "discard") {
    auto discarded =
        quorvel_audio::device::recovery::discard_capture(studio.store.root, entry.path);
    // On failure the entry stays in the list and can be tried again.
    if (!discarded) return discarded;
    studio.pop_recovery();
    return {};
  }
  studio.recovering = true;
  // Kept with the job so that its result can be matched against the project open at the time.
  const fs::path root = studio.store.root;
  run_job<Studio, RecoveredTake>(
      studio.services.executor, studio.shared_from_this(),
      [root, entry] { return recover_take_job(root, entry); },
      [root](Studio& studio, Result<RecoveredTake> result) {
        apply_recovery(studio, root, std::move(result));
      });
  return {};
}

}  // namespace quorvel_gui
