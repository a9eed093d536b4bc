/*
 * Swaps the open project for a practice one and back, and carries out the actions of the tour.
 * Commands arrive by name; starting creates a project, remembers the root of the earlier one in
 * the tour and switches over, and ending reopens that root. The word, trim and pause actions only
 * set a selection, leaving the edit to the user. A set tour marks a running session, and progress
 * goes through its advance method.
 */
#include <string>

#include "quorvel/audio/clip.hpp"
#include "quorvel/core/clock.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/gui/model/guide.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// The guided session: its practice project, the tour's steps and the actions its cards offer.
namespace quorvel_gui {

using quorvel_core::fail;

namespace guide {

namespace {

// No field here or in the script below holds a comma or a double quote, so the rows need no CSV
// quoting. Text with a comma would have to be quoted to keep the columns aligned.
constexpr std::string_view kDialogueScript =
    "id,character,text,direction,file_stem\n"
    "pier_001,Mara,You said the lighthouse went dark years ago.,Quietly,pier_001\n"
    "pier_002,Elias,Then who’s keeping the light on?,A little uneasy,pier_002\n"
    "pier_003,Narrator,The fog rolled across the water.,Slowly,pier_003\n";

constexpr std::string_view kAudiobookScript =
    "id,chapter,character,text,direction\n"
    "book_001,The Watch,Narrator,One by one the lights of the town went out.,Read slowly.\n"
    "book_002,The Watch,Narrator,Only the old station clock still glowed above the water.,Leave "
    "room for the pause.\n"
    "book_003,The Watch,Narrator,Mara opened the copper door and lit the wick.,Let your voice "
    "lift.\n";

constexpr const char* kLongTake =
    "For a long take, drag across the waveform to select the audio yourself.";

Status write_marker(const Studio& studio) {
  return quorvel_core::atomic(studio.app_support / kMarker, "1");
}

// Replaces the open project with `store`, as opening a project from the menu does.
void switch_to(Studio& studio, quorvel_core::Store store) {
  // Playback belongs to the old project, so it stops before the store is replaced.
  studio.stop_playback();
  studio.store = std::move(store);
  studio.clear_search_field();
  studio.open_project();
}

// With a session already running, this just closes the sheet and writes the marker again, so the
// remembered project is not overwritten by the practice one. Otherwise the project and script are
// written first, and a failure there returns before the Studio changes.
Status start(Studio& studio) {
  if (studio.tour) {
    studio.sheet.clear();
    return write_marker(studio);
  }
  const bool audiobook = studio.prefs.mode == modes::Workspace::Audiobook;
  const auto folder = studio.app_support / kPracticeFolder / quorvel_core::stamp();
  auto practice =
      quorvel_core::Store::init(folder, quorvel_core::Project::create("Practice Session"));
  if (!practice) return fail(std::move(practice.error()));
  if (auto written = quorvel_core::atomic(folder / kPracticeScript, practice_script(audiobook));
      !written) {
    return written;
  }
  // Set before the switch, while the store still has the root to return to.
  studio.tour = Tour{0, studio.store.root, false};
  switch_to(studio, std::move(*practice));
  // Opening a project restores the default workspace.
  if (audiobook) {
    studio.prefs.mode = modes::Workspace::Audiobook;
    studio.refresh_lines(false);
  }
  studio.prefs.scope = "Project";
  studio.sheet.clear();
  return write_marker(studio);
}

// The earlier project is opened before anything is given up. If that fails, the tour and the
// practice project stay in place.
Status finish(Studio& studio) {
  if (!studio.tour) return {};
  auto earlier = quorvel_core::Store::open(studio.tour->return_to);
  if (!earlier) return fail(std::move(earlier.error()));
  studio.tour.reset();
  switch_to(studio, std::move(*earlier));
  studio.show_status("Practice saved in Quorvel’s Practice folder");
  return {};
}

void clear_selections(Studio& studio) {
  studio.wave.selection.reset();
  studio.words.anchor.reset();
}

Status select_middle_word(Studio& studio) {
  auto take = studio.active_take();
  if (!take) return fail(std::move(take.error()));
  const auto& transcript = (*take)->transcript;
  if (!transcript) return fail("Transcribe your recording first");
  const std::size_t count = transcript->words.size();
  if (count == 0) return fail("Record a spoken line to try word editing");
  // Of five words this picks index 2, the exact middle; of four, also index 2, the later of the
  // two central ones.
  return studio.select_words(count / 2, false);
}

// The shown take's audio as the editor holds it; long takes are not held.
quorvel_core::Result<quorvel_audio::Clip> held_audio(const Studio& studio) {
  const auto& view = studio.take_view;
  // The limit is divided by the channel count, so stereo audio may be half as long as mono. The
  // floor of 1 avoids dividing by zero.
  if (!view.timeline || view.total_samples == 0 ||
      view.total_samples > quorvel_audio::timeline::kEditorSampleLimit /
                               std::max<uint64_t>(view.timeline->format.channels, 1)) {
    return fail(kLongTake);
  }
  return view.timeline->read(0, view.total_samples);
}

// The word anchor is cleared so that the new range is not mixed with an earlier word selection.
void select_range(Studio& studio, quorvel_audio::FrameRange range) {
  studio.stop_playback();
  studio.wave.selection = range;
  studio.words.anchor.reset();
  studio.reveal_selected_line();
}

// Finding nothing to suggest is not an error: the old range is cleared, a hint is shown and the
// status is success. Failure means that there is no take or that its audio is not held.
Status suggest(Studio& studio, bool trim) {
  auto clip = held_audio(studio);
  if (!clip) return fail(std::move(clip.error()));
  auto take = studio.active_take();
  if (!take) return fail(std::move(take.error()));
  const auto& transcript = (*take)->transcript;
  const uint64_t frames = studio.take_view.total_samples;
  if (trim) {
    const auto range = clip->voice_range(transcript);
    // A voice range covering the whole take leaves nothing to trim. With 48000 frames, 0 to 48000
    // gives the hint, while 2400 to 45000 is selected.
    if (!range || range->second <= range->first || (range->first == 0 && range->second >= frames)) {
      studio.wave.selection.reset();
      studio.show_status("No quiet edges. Drag to select what to keep or skip this step.");
      return {};
    }
    select_range(studio, *range);
    return {};
  }
  auto range = clip->find_pause(transcript);
  // With no pause found, the middle word stands in, provided there are at least two words and its
  // samples lie within the take.
  if (!range && transcript && transcript->words.size() >= 2) {
    const auto& middle = transcript->words[transcript->words.size() / 2];
    if (middle.end_sample > middle.start_sample && middle.end_sample <= frames) {
      range = quorvel_audio::FrameRange{middle.start_sample, middle.end_sample};
    }
  }
  if (!range || range->second <= range->first) {
    studio.wave.selection.reset();
    studio.show_status("No clear pause. Select a range yourself or skip this step.");
    return {};
  }
  select_range(studio, *range);
  return {};
}

Status copy_example(Studio& studio) {
  if (auto copied = studio.services.clipboard.set_text(kExamplePrompt); !copied) return copied;
  studio.show_status("Prompt copied. Paste it into a new Codex chat.");
  if (studio.tour) studio.tour->advance(10);
  return {};
}

}  // namespace

std::string_view practice_script(bool audiobook) {
  return audiobook ? kAudiobookScript : kDialogueScript;
}

}  // namespace guide

// Does nothing outside a session, so callers such as the export report can announce a step without
// checking first.
void Studio::complete_tour_step(int step) {
  if (!tour) return;
  // Listening to a selection ends the word editing part: the next step starts clean.
  if (step == 3 && tour->step == 3) {
    wave.selection.reset();
    words.anchor.reset();
  }
  tour->advance(step);
}

Status guide_command(Studio& studio, std::string_view name, std::string_view) {
  if (name == "practice") return guide::start(studio);
  if (name == "sample") {
    if (!studio.tour) return fail("Open the guided session first");
    return studio.open_sheet("Sample Script");
  }
  if (name == "end-guide") return guide::finish(studio);
  if (name == "skip-step") {
    if (!studio.tour) return {};
    // Skipping counts as completing whichever step is current. The selections are then cleared at
    // every step, not just at step 3.
    studio.complete_tour_step(studio.tour->step);
    guide::clear_selections(studio);
    return {};
  }
  if (name == "guide-word") return guide::select_middle_word(studio);
  if (name == "guide-trim") return guide::suggest(studio, true);
  if (name == "guide-pause") return guide::suggest(studio, false);
  if (name == "copy-example") return guide::copy_example(studio);
  if (name == "install-skill") {
    // The Connect Agent sheet installs the skill too, with no guided session.
    if (auto installed = install_skill_command(studio); !installed) return installed;
    // Reached only after the install succeeded, so a failed one leaves the flag as it was.
    if (studio.tour) studio.tour->skill_installed = true;
    return {};
  }
  if (name == "practice-folder") return studio.services.launcher.open(studio.store.root);
  return fail("Unknown guide action");
}

}  // namespace quorvel_gui
