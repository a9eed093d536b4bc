/*
 * Speaks a text with a generated voice and stores the result either as a new take of a line or in
 * place of a selected range. Opening the sheet fixes a target; a request runs on the executor and
 * returns through apply_preview, which keeps the generated clip in voices.preview. For a range,
 * prepare_preview derives voices.fitted from that clip, and a range can be used only once this has
 * succeeded. Listening and using read these two clips, and use_preview compares the target with
 * the project again before it writes.
 */
#include <string>
#include <utility>

#include "quorvel/audio/playback.hpp"
#include "quorvel/audio/speech.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/unicode.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/takes.hpp"
#include "quorvel/gui/model/voices.hpp"
#include "voice_requests.hpp"

// Generate Speech: the target of a preview, the request, its preparation for a range, listening
// and using it as a take or in place of the range.
namespace quorvel_gui {

namespace {

using quorvel_audio::fragment::Fragment;
using quorvel_core::fail;
using voice::Voice;
using voice::VoiceTarget;

bool in_podcast_studio(const Studio& studio) {
  return studio.prefs.mode == modes::Workspace::Podcast;
}

// A failed peak read gives the same empty vector as an empty clip, so trouble with the drawing
// never fails the preview itself.
std::vector<float> clip_peaks(const quorvel_audio::Clip& clip) {
  const uint64_t frames = clip.frames();
  if (frames == 0) return {};
  auto peaks =
      quorvel_audio::timeline::Timeline::from(clip).peaks(0, frames, voice::kPreviewBuckets);
  return peaks ? std::move(*peaks) : std::vector<float>{};
}

// The pieces of a take that say which audio it plays.
bool same_take(const quorvel_core::Take* now, const std::optional<quorvel_core::Take>& then) {
  // Two absent takes count as the same, so a line that had no take when the sheet opened still
  // matches while it has none.
  if (!now || !then) return !now && !then;
  return now->id == then->id && now->file == then->file && now->edits == then->edits &&
         now->extra == then->extra;
}

// Opens the new stream first, so a device failure returns with the running playback still in
// place. The mode is remembered for listen_preview, which treats a second request for it as a
// stop.
Status play_clip(Studio& studio, const quorvel_audio::Clip& clip, std::string_view mode) {
  auto opened = quorvel_audio::device::Playback::create(clip, studio.prefs.output, 0, 1.0f);
  if (!opened) return fail(std::move(opened.error()));
  studio.playback.reset();  // the old stream stops before the new one is kept
  studio.playback = Playback{std::move(*opened), {}, std::nullopt};
  studio.voices.preview_playback = std::string(mode);
  return {};
}

}  // namespace

namespace voice {

// A missing and an empty character give the same name, so there is always a speaker to look up or
// assign a voice under.
std::string line_speaker(const quorvel_core::Line& line) {
  return line.character && !line.character->empty() ? *line.character : "Narrator";
}

// Builds a snapshot: the line's id and text and the active take are copied, so that target_current
// can later compare them with what the project holds by then.
Result<VoiceTarget> voice_target(const Studio& studio) {
  auto line = studio.store.project.line(studio.prefs.line);
  if (!line) return fail(std::move(line.error()));
  if ((*line)->archived) return fail("Restore this line first");
  VoiceTarget target;
  target.root = studio.store.root;
  target.line = (*line)->id;
  if (const auto* take = (*line)->active()) target.take = *take;
  target.speaker = line_speaker(**line);
  target.text = (*line)->text;
  if (studio.wave.selection) {
    const auto [start, end] = *studio.wave.selection;
    const auto& view = studio.take_view;
    // The end is exclusive and may equal the take's length: in a take of 48000 samples 0 to 48000
    // passes, while 48000 to 48000 is empty and refused.
    if (!target.take || !view.timeline || start >= end || end > view.total_samples) {
      return fail("Select a range inside this take");
    }
    target.kind = VoiceTarget::Kind::Range;
    target.start = start;
    target.end = end;
  }
  return target;
}

// A range is read from the transcript, not from the line's script, because only the transcript
// knows which words lie between two samples. Without one the text is empty and the user has to
// type the words.
std::string target_text(const VoiceTarget& target) {
  if (target.kind == VoiceTarget::Kind::Line) return target.text;
  if (!target.take || !target.take->transcript) return {};
  return target.take->transcript->pickup_text(target.start, target.end);
}

// Roots are compared in normal form, so two spellings of one folder such as a/./b and a/b agree.
// The selected range is not compared; use_preview takes it from the target.
bool target_current(const Studio& studio, const VoiceTarget& target) {
  if (studio.store.root.lexically_normal() != target.root.lexically_normal()) return false;
  if (studio.prefs.line != target.line) return false;
  auto line = studio.store.project.line(target.line);
  if (!line || (*line)->archived || (*line)->text != target.text) return false;
  return same_take((*line)->active(), target.take);
}

}  // namespace voice

Status open_generate_speech(Studio& studio) {
  studio.stop_playback();
  auto target = voice::voice_target(studio);
  if (!target) return fail(std::move(target.error()));
  // In the podcast studio only a range can be a target, so a whole line is refused before the
  // sheet or an earlier preview is touched.
  if (target->kind == VoiceTarget::Kind::Line && in_podcast_studio(studio)) {
    return fail("Select words on a host track to replace them");
  }
  const Voice chosen =
      Voice::saved(studio.store.project, target->speaker).value_or(Voice::for_provider("apple"));
  discard_voice_preview(studio);
  studio.sheet = kGenerateSpeechSheet;
  studio.sheet_state.text.reset();
  // The words must be read before the next statement moves the target into voices.
  studio.voices.words_input = new_input(voice::target_text(*target));
  studio.voices.target = std::move(*target);
  choose_voice(studio, chosen);
  return {};
}

// Checks the request at once, then leaves the key lookup and the generation to a job. The job
// holds copies of the voice and words, so later typing in the sheet cannot reach it; the key store
// goes in by reference and must outlive the job.
Status generate_preview(Studio& studio) {
  auto& voices = studio.voices;
  auto requested = voice::request_voice(studio);
  if (!requested) return fail(std::move(requested.error()));
  const Voice chosen = std::move(*requested);
  const bool eleven = chosen.provider == "elevenlabs";
  const std::string words(
      quorvel_core::unicode::trim(voices.words_input ? voices.words_input->text : ""));
  if (auto checked = Voice::check(chosen); !checked) return checked;
  if (words.empty()) return fail("Enter the words to speak");

  // Kept apart from the input, which can still change, because use_preview hashes the words that
  // were really spoken when it attaches the take.
  voices.spoken_words = words;
  voices.busy = true;
  voices.notice.clear();
  // The number travels with the job and comes back to accept_answer, so an answer can be matched
  // with the request it belongs to.
  const uint64_t request = ++voices.request;
  KeyStore& keys = studio.services.keys;
  run_job<Studio, Fragment>(
      studio.services.executor, studio.shared_from_this(),
      [&keys, chosen, words, eleven]() -> Result<Fragment> {
        // A key error travels back as the job's result, so it appears in voices.notice and not in
        // the status returned by generate_preview.
        auto key = voice::provider_key(keys, eleven);
        if (!key) return fail(std::move(key.error()));
        return quorvel_audio::voice::generate(chosen, words, *key);
      },
      [request](Studio& owner, Result<Fragment> result) {
        apply_preview(owner, request, std::move(result));
      });
  return {};
}

void apply_preview(Studio& studio, uint64_t request, Result<Fragment> result) {
  auto& voices = studio.voices;
  if (!voice::accept_answer(studio, request)) return;
  if (!result) {
    voices.notice = result.error().text();
    return;
  }
  // Peaks are taken before the clip is moved away. For a line they stay; for a range
  // prepare_preview replaces them with those of the fitted clip.
  voices.preview_peaks = clip_peaks(result->clip);
  voices.preview = std::move(*result);
  voices.preview_playback.reset();
  // Each new preview starts with both adjustments on, whatever was chosen for the one before.
  voices.trim_edges = true;
  voices.match_level = true;
  prepare_preview(studio);
}

// Starts from voices.preview each time instead of from the last fitted clip, so running it again
// after a change of trim_edges or match_level does not stack one adjustment on another. A line
// target needs no fitting and returns at once.
void prepare_preview(Studio& studio) {
  auto& voices = studio.voices;
  if (!voices.preview || !voices.target || voices.target->kind != VoiceTarget::Kind::Range) {
    return;
  }
  // Dropped before the work starts, so that a failure cannot leave a clip made with other settings
  // for use_preview to take.
  voices.fitted.reset();
  voices.notice.clear();
  voices.preview_level.reset();
  const VoiceTarget& target = *voices.target;
  const auto& timeline = studio.take_view.timeline;

  auto prepared = [&]() -> Result<Fragment> {
    if (!timeline) return fail("Select a range inside this take");
    // Conversion comes first because the range is counted in the take's samples: one second is
    // 48000 frames at 48 kHz but 44100 at 44.1 kHz.
    auto fragment = voices.preview->convert(timeline->format);
    if (!fragment) return fragment;
    if (voices.trim_edges) *fragment = fragment->clean_edges();
    if (voices.match_level) {
      auto original = timeline->read(target.start, target.end);
      if (!original) return fail(std::move(original.error()));
      // Runs after the trimming, so the edges cut off above do not take part in the match.
      auto level = fragment->match_voice_level(*original, 0, target.end - target.start);
      if (!level) return fail(std::move(level.error()));
      voices.preview_level = *level;
    }
    // A host track keeps its length, so the clip takes exactly the slot it replaces.
    if (in_podcast_studio(studio)) return fragment->fit_slot(target.end - target.start);
    return fragment;
  }();
  // On failure the drawing falls back to the generated clip, and voices.fitted stays empty, which
  // makes use_preview refuse the range.
  if (!prepared) {
    voices.preview_peaks = clip_peaks(voices.preview->clip);
    voices.notice = prepared.error().text();
    return;
  }
  voices.preview_peaks = clip_peaks(prepared->clip);
  voices.fitted = std::move(*prepared);
}

// Plays one of several versions: "raw" is the clip as generated, "original" the take's own range,
// "context" the fitted clip placed in the take. Any other mode plays the fitted clip for a range
// and the generated clip for a line.
Status listen_preview(Studio& studio, std::string_view mode) {
  auto& voices = studio.voices;
  // The mode name alone is not enough, since it can outlast a stream that was stopped elsewhere.
  if (voices.preview_playback == mode && studio.playback) {
    studio.stop_playback();
    voices.preview_playback.reset();
    return {};
  }
  const bool range = voices.target && voices.target->kind == VoiceTarget::Kind::Range;
  const auto missing = [&]() {
    return fail(voices.preview ? "Review the pickup length first" : "Generate a preview first");
  };
  if (mode == "raw") {
    if (!voices.preview) return fail("No preview");
    return play_clip(studio, voices.preview->clip, mode);
  }
  if (mode == "context" || mode == "original") {
    if (!range || !studio.take_view.timeline) return fail("Choose a range");
    const auto& timeline = *studio.take_view.timeline;
    const VoiceTarget& target = *voices.target;
    if (mode == "original") {
      // Plays straight from the loaded timeline, so there is no clip to give to play_clip; the
      // order is the same, with the new stream opened before the old one is dropped.
      auto opened = quorvel_audio::device::Playback::track(timeline, studio.prefs.output,
                                                           target.start, target.end, 1.0f);
      if (!opened) return fail(std::move(opened.error()));
      studio.playback.reset();
      studio.playback = Playback{std::move(*opened), {}, std::nullopt};
      voices.preview_playback = std::string(mode);
      return {};
    }
    if (!voices.fitted) return missing();
    auto heard = timeline.audition(voices.fitted->clip, target.start, target.end);
    if (!heard) return fail(std::move(heard.error()));
    return play_clip(studio, *heard, mode);
  }
  if (range) {
    if (!voices.fitted) return missing();
    return play_clip(studio, voices.fitted->clip, mode);
  }
  if (!voices.preview) return fail("Generate a preview first");
  return play_clip(studio, voices.preview->clip, mode);
}

Status use_preview(Studio& studio) {
  auto& voices = studio.voices;
  if (!voices.target) return fail("Choose a line");
  if (!voice::target_current(studio, *voices.target) || studio.store.changed()) {
    return fail(kLineChanged);
  }
  // Copied because the target is needed after discard_voice_preview, for the transcription at the
  // end.
  const VoiceTarget target = *voices.target;
  const bool range = target.kind == VoiceTarget::Kind::Range;
  if (range && !voices.fitted) return fail("Review the pickup length first");
  if (!range && !voices.preview) return fail("Generate a preview first");
  const Fragment clip = range ? *voices.fitted : *voices.preview;

  studio.stop_playback();
  voices.preview_playback.reset();
  // A recorded pickup carries no voice; a generated clip makes its voice the speaker's.
  if (clip.voice) {
    // A voice value that cannot be read is passed over and the clip is still used. One that reads
    // but cannot be assigned stops here, before any audio is stored.
    auto made_with = Voice::from_value(*clip.voice);
    if (made_with) {
      if (auto assigned = Voice::assign(*made_with, studio.store.project, target.speaker);
          !assigned) {
        return assigned;
      }
    }
  }

  if (range) {
    auto edit = clip.splice(studio.store, target.line, target.start, target.end);
    if (!edit) return fail(std::move(edit.error()));
    if (auto saved = commit_take_edit(studio, *edit, "replace"); !saved) return saved;
    studio.show_status(kSelectionReplaced);
  } else {
    auto line = studio.store.project.line(target.line);
    if (!line) return fail(std::move(line.error()));
    // Taken before attach, so that undo knows the active take, status and text hash from before
    // the new take.
    const journal::Selection previous{target.line, (*line)->active_take_id, (*line)->status,
                                      quorvel_core::hash((*line)->text)};
    auto take_id = clip.attach(studio.store, target.line, quorvel_core::hash(voices.spoken_words));
    if (!take_id) return fail(std::move(take_id.error()));
    // The line is looked up again after attach, and the new take is found by its id, because the
    // undo entry also needs its file.
    auto now = studio.store.project.line(target.line);
    if (now) {
      for (const auto& take : (*now)->takes) {
        if (take.id == *take_id) {
          studio.push_undo(
              journal::Transfer{std::nullopt, journal::Added{previous, *take_id, take.file}});
        }
      }
    }
    studio.show_status(kTakeAdded);
    studio.refresh_lines(false);
    studio.complete_tour_step(1);
  }

  discard_voice_preview(studio);
  studio.sheet.clear();
  if (studio.prefs.transcribe) {
    auto line = studio.store.project.line(target.line);
    // The take is stored by now, so an error returned from the transcription does not mean that
    // the preview was not used.
    if (line && (*line)->active() && !(*line)->active()->transcript) {
      return studio.transcribe_line(target.line, false);
    }
  }
  return {};
}

}  // namespace quorvel_gui
