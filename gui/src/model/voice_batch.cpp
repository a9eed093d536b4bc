/*
 * Plans speech for the visible lines without a take and then generates it in sequence. plan_batch
 * settles the text and voice of each line, start_batch copies that plan into a run, and batch_step
 * and line_done call each other until the list ends, something fails or a stop is requested.
 * Speech is made in background jobs whose results come back with the Studio. A run remembers the
 * request number it started under; once voices.request has moved on, its late results are dropped.
 */
#include <charconv>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/audio/speech.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/unicode.hpp"
#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/voices.hpp"

// Generate Missing Lines: the lines without a take, their planned voices, and the batch that
// speaks them one after the other, each take saved as soon as it is made.
namespace quorvel_gui {

namespace {

using quorvel_audio::fragment::Fragment;
using quorvel_core::fail;
using voice::BatchLine;
using voice::Voice;

constexpr const char* kReviewFirst = "Review missing lines first";
constexpr const char* kNoBatch = "No batch open";

// A running batch: its own copy of the plan, the request it belongs to, and the key when a line
// needs one (wiped when the run ends).
struct BatchRun {
  std::vector<BatchLine> lines;
  uint64_t request = 0;
  std::optional<elevenlabs::Secret> key;
  // Index of the line being spoken; it advances only after that line's take has been attached.
  std::size_t next = 0;
};
using Run = std::shared_ptr<BatchRun>;

bool uses_elevenlabs(const std::vector<BatchLine>& lines) {
  for (const auto& item : lines) {
    if (item.voice.provider == "elevenlabs") return true;
  }
  return false;
}

void finish_batch(Studio& studio, const Run& run) {
  auto& voices = studio.voices;
  // An outdated run must not clear the busy flag, which may by now belong to a newer request.
  if (voices.request != run->request) return;
  voices.busy = false;
  if (voices.batch) voices.batch->finished = true;
  studio.refresh_lines(false);
  // Read after the refresh, which can move the selection.
  const auto* selected = studio.selected_line();
  if (selected && selected->active()) studio.complete_tour_step(1);
}

// Call this only while the run's request is current, because the notice is written before
// finish_batch makes its own check.
void stop_at(Studio& studio, const Run& run, std::string_view line, std::string_view message) {
  studio.voices.notice = "Stopped at " + std::string(line) + ". " + std::string(message);
  finish_batch(studio, run);
}

// Adds the generated speech as the line's take, unless the project moved on meanwhile.
Status attach_line(Studio& studio, const BatchLine& item, const std::string& text_hash,
                   Result<Fragment> made) {
  if (!made) return fail(std::move(made.error()));
  if (studio.store.changed()) return fail(kScriptOrTakeChanged);
  auto line = studio.store.project.line(item.line);
  if (!line) return fail(std::move(line.error()));
  // The line gained a take while the speech was being made; that take is left as the active one.
  if ((*line)->active()) return fail(kScriptOrTakeChanged);
  auto take = made->attach(studio.store, item.line, text_hash);
  if (!take) return fail(std::move(take.error()));
  return {};
}

// Declared early because line_done and batch_step call each other.
void batch_step(Studio& studio, const Run& run);

void line_done(Studio& studio, const Run& run, const std::string& text_hash,
               Result<Fragment> made) {
  auto& voices = studio.voices;
  if (voices.request != run->request) return;  // closed or restarted: the batch ends here
  // The reference stays valid because the run's lines are not changed after the start and the
  // shared pointer keeps the run alive.
  const BatchLine& item = run->lines[run->next];
  if (auto attached = attach_line(studio, item, text_hash, std::move(made)); !attached) {
    return stop_at(studio, run, item.line, attached.error().text());
  }
  // The result of the transcription call is dropped, so a failure to start it does not end the
  // batch.
  if (studio.prefs.transcribe) {
    auto line = studio.store.project.line(item.line);
    if (line && (*line)->active() && !(*line)->active()->transcript) {
      (void)studio.transcribe_line(item.line, false);
    }
  }
  if (!voices.batch) return finish_batch(studio, run);
  // Counted before the stop flag is looked at, so a line that was in progress when the stop was
  // requested is still kept and counted.
  ++voices.batch->done;
  ++run->next;
  if (voices.batch->stop) return finish_batch(studio, run);
  batch_step(studio, run);
}

// One line: the guards on the main thread, the speech in the background, the take back here.
void batch_step(Studio& studio, const Run& run) {
  auto& voices = studio.voices;
  if (run->next >= run->lines.size()) return finish_batch(studio, run);
  if (voices.request != run->request || !voices.batch || voices.batch->stop) {
    return finish_batch(studio, run);
  }
  // Checked before speech is requested for the line, so none is generated for a project that has
  // changed; attach_line checks once more when the speech arrives.
  if (studio.store.changed()) {
    voices.notice = kProjectChangedResume;
    return finish_batch(studio, run);
  }
  const BatchLine& item = run->lines[run->next];
  // Each ElevenLabs line gets its own trimmed copy of the key, which the job wipes after use; the
  // run keeps the original for the lines that follow.
  std::optional<std::string> key;
  if (item.voice.provider == "elevenlabs" && run->key) {
    key = std::string(quorvel_core::unicode::trim(run->key->text()));
  }
  run_job<Studio, Fragment>(
      studio.services.executor, studio.shared_from_this(),
      [voice = item.voice, text = item.text, key = std::move(key)]() mutable -> Result<Fragment> {
        auto made = quorvel_audio::voice::generate(voice, text, key);
        if (key) elevenlabs::wipe_text(*key);
        return made;
      },
      [run, text_hash = quorvel_core::hash(item.text)](Studio& owner, Result<Fragment> made) {
        line_done(owner, run, text_hash, std::move(made));
      });
}

// The list is built in full before the batch is touched, so a refusal on one line leaves the
// earlier plan as it was.
Status plan_batch(Studio& studio) {
  auto& voices = studio.voices;
  if (studio.store.changed()) {
    return fail("The script changed. Reopen the sheet to review the new lines.");
  }
  const Voice chosen = sheet_voice(studio);
  if (!voices.batch) return fail("Choose missing lines first");
  const auto& project = studio.store.project;
  std::vector<BatchLine> items;
  for (const std::size_t index : voice::missing_lines(studio)) {
    const auto& line = project.lines[index];
    const std::string speaker = voice::line_speaker(line);
    const auto saved = Voice::saved(project, speaker);
    // With "cast", a speaker without a saved voice refuses the whole plan. Otherwise a saved voice
    // replaces the chosen one only if both have the same provider and chosen_voice_only is off:
    // with "apple" chosen, a speaker saved with "elevenlabs" is spoken by the chosen apple voice.
    Voice use = chosen;
    if (chosen.provider == "cast") {
      if (!saved) return fail("Choose a voice for " + speaker + " before using the project cast");
      use = *saved;
    } else if (!voices.batch->chosen_voice_only && saved && saved->provider == chosen.provider) {
      use = *saved;
    }
    if (auto checked = Voice::check(use); !checked) return checked;
    // The text is copied, so the run speaks what was planned.
    items.push_back(BatchLine{line.id, speaker_name(project, line), line.text, std::move(use)});
  }
  if (items.empty()) return fail(kAllHaveTakes);
  // Looks at the resolved voices, since the project cast can bring in ElevenLabs through a single
  // speaker.
  if (uses_elevenlabs(items)) {
    if (auto ready = studio.elevenlabs.ready(); !ready) return ready;
  }
  auto& batch = *voices.batch;
  batch.items = std::move(items);
  batch.page = 0;
  batch.done = 0;
  batch.stop = false;
  batch.finished = false;
  voices.notice.clear();
  return {};
}

Status start_batch(Studio& studio) {
  auto& voices = studio.voices;
  if (!voices.batch || voices.batch->finished || voices.batch->items.empty()) {
    return fail(kReviewFirst);
  }
  if (studio.store.changed()) return fail("The project changed. Reopen the sheet to review it.");
  std::vector<BatchLine> lines = voices.batch->items;
  const bool needs_key = uses_elevenlabs(lines);
  // Asked again because the settings may have changed since the plan was made.
  if (needs_key) {
    if (auto ready = studio.elevenlabs.ready(); !ready) return ready;
  }
  voices.busy = true;
  voices.notice.clear();
  // The request number is passed on without being raised, so whatever raises it later cuts this
  // run off.
  run_batch(studio, std::move(lines), voices.request, needs_key);
  return {};
}

}  // namespace

namespace voice {

// Keeps the order of the visible list. An empty chosen set means no restriction, not that nothing
// is wanted.
std::vector<std::size_t> missing_lines(const Studio& studio) {
  std::vector<std::size_t> found;
  const auto& lines = studio.store.project.lines;
  for (const std::size_t index : studio.visible) {
    // The visible list may be older than the project, so an index past the end is skipped.
    if (index >= lines.size()) continue;
    const auto& line = lines[index];
    if (line.archived || line.episode_id() || line.active()) continue;
    if (!studio.chosen.empty() && !studio.chosen.contains(line.id)) continue;
    found.push_back(index);
  }
  return found;
}

// The map sorts the result by speaker and merges a speaker's lines into one count.
std::vector<std::pair<std::string, std::size_t>> cast_speakers(const Studio& studio) {
  std::map<std::string, std::size_t> counts;
  for (const std::size_t index : missing_lines(studio)) {
    ++counts[line_speaker(studio.store.project.lines[index])];
  }
  return {counts.begin(), counts.end()};
}

}  // namespace voice

Status open_generate_missing(Studio& studio) {
  if (studio.prefs.mode == modes::Workspace::Podcast) {
    return fail("Select a portion of the host track for a pickup");
  }
  const auto missing = voice::missing_lines(studio);
  if (missing.empty()) return fail(kAllHaveTakes);
  studio.stop_playback();
  // Must run before the new batch is made and the voice chosen, because it resets the batch and
  // clears the sheet's inputs.
  discard_voice_preview(studio);
  studio.voices.batch = voice::MissingBatch{};
  studio.sheet = kGenerateMissingSheet;
  studio.sheet_state.text.reset();
  bool any_saved = false;
  for (const std::size_t index : missing) {
    const auto& line = studio.store.project.lines[index];
    if (Voice::saved(studio.store.project, voice::line_speaker(line))) any_saved = true;
  }
  // The sheet opens on the project cast if at least one speaker with missing lines has a saved
  // voice.
  choose_voice(studio, any_saved ? Voice{"cast", "", "", ""} : Voice::for_provider("apple"));
  return {};
}

void run_batch(Studio& studio, std::vector<BatchLine> lines, uint64_t request, bool needs_key) {
  auto run = std::make_shared<BatchRun>();
  run->lines = std::move(lines);
  run->request = request;
  // Without a key to fetch, the first step runs straight away; otherwise the key is resolved once,
  // in the background, for the whole run.
  if (!needs_key) return batch_step(studio, run);
  // The job captures this by reference, so the key store has to outlive it.
  KeyStore& keys = studio.services.keys;
  run_job<Studio, elevenlabs::Secret>(
      studio.services.executor, studio.shared_from_this(),
      [&keys]() { return elevenlabs::resolve_key(keys); },
      [run](Studio& owner, Result<elevenlabs::Secret> key) {
        auto& voices = owner.voices;
        if (!key) {
          if (voices.request != run->request) return;
          voices.busy = false;
          voices.notice = key.error().text();
          // Emptying the plan makes voice_sheet_idle true again, so another plan can be made.
          if (voices.batch) voices.batch->items.clear();
          return;
        }
        run->key = std::move(*key);
        batch_step(owner, run);
      });
}

Status batch_command(Studio& studio, std::string_view name, std::string_view argument) {
  auto& batch = studio.voices.batch;
  if (name == "batch-plan") return plan_batch(studio);
  if (name == "batch-start") return start_batch(studio);
  if (name == "batch-page") {
    if (!batch) return fail("Open Generate Missing Lines first");
    auto page = voice::parse_whole_number(argument);
    if (!page) return fail(std::move(page.error()));
    // Rounds up: if a page held 20 items, 41 items would give (41 + 19) / 20 = 3 pages, numbered 0
    // to 2. An empty plan has 0 pages, so every page number is refused.
    const std::size_t pages = (batch->items.size() + voice::kBatchPage - 1) / voice::kBatchPage;
    if (*page >= pages) return fail("Page unavailable");
    batch->page = *page;
    return {};
  }
  if (name == "batch-back") {
    if (!batch) return fail(kNoBatch);
    studio.voices.notice.clear();
    // Drops the plan but leaves the batch open, with its scope setting intact.
    batch->items.clear();
    return {};
  }
  if (name == "batch-scope") {
    if (!batch) return fail(kNoBatch);
    // Takes effect at the next plan; items already planned keep their voices.
    batch->chosen_voice_only = !batch->chosen_voice_only;
    return {};
  }
  return fail("Unknown voice action");
}

}  // namespace quorvel_gui
