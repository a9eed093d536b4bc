/*
 * Works on the transcript of the active take: paging, selecting, playing and correcting its words,
 * and moving the take to the line they match. word_command routes each name to its helper. A
 * selection is kept as a sample range in wave.selection, shared with the waveform, and
 * selected_word maps it back to a word index; words.anchor remembers where a Shift selection
 * began. Correcting a word or choosing an alternate reading therefore needs a selection first.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/words.hpp"

// The heard words of the selected take: pages, selection, listening, correction, and moving a
// take to the line its words read as.
namespace quorvel_gui {

using quorvel_core::fail;
using quorvel_core::Result;
using quorvel_core::transcript::Transcript;

namespace {

constexpr const char* kTranscribeThisTake = "Transcribe this take first";

// A word or reading index: decimal digits, one leading "+" allowed.
Result<std::size_t> index_argument(std::string_view text) {
  std::string_view digits = text;
  // from_chars takes no plus sign, so one is removed here; "++3" still fails, as do "-1", "3a", a
  // lone "+" and numbers too large for the type.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::size_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || error != std::errc() || stop != end) {
    return fail("Not a whole number: " + std::string(text));
  }
  return value;
}

uint64_t visible_frames(const TakeView& view) {
  return waveform::visible_frames(view.zoom, view.total_samples);
}

// Null stands for both no take and no transcript. The pointer leads into the take, so it must not
// be kept across an edit.
const Transcript* active_transcript(const Studio& studio) {
  auto take = studio.active_take();
  if (!take || !(*take)->transcript) return nullptr;
  return &*(*take)->transcript;
}

// Half a second at the take's own rate.
uint64_t half_second(const Studio& studio) {
  auto take = studio.active_take();
  if (!take) return 0;
  return (*take)->format.sample_rate / 2;
}

// Acts as a toggle: with anything playing it only stops. Otherwise the word is selected and played
// with half a second of audio on either side.
Status listen_to_word(Studio& studio, std::size_t index) {
  if (studio.playback) {
    studio.stop_playback();
    return {};
  }
  if (auto selected = studio.select_words(index, false); !selected) return selected;
  // A successful select_words has just set the selection, so it can be read without a test.
  const auto [start, end] = *studio.wave.selection;
  const uint64_t pad = half_second(studio);
  const uint64_t frames = studio.take_view.total_samples;
  const uint64_t from = start > pad ? start - pad : 0;
  // The inner minimum keeps the subtraction from wrapping in takes shorter than the pad. With
  // 60000 frames and a pad of 24000, a word ending at 30000 plays to 54000, and one ending at
  // 50000 plays to the end.
  const uint64_t to = std::min(frames, end > frames - std::min(frames, pad) ? frames : end + pad);
  return play_loaded_range(studio, from, to);
}

// Only fills the input of the open Correct Word sheet; the transcript itself changes when
// correct_word runs.
Status take_alternate(Studio& studio, std::size_t reading) {
  const auto word = selected_word(studio);
  if (!word) return fail("Select a word");
  const Transcript* transcript = active_transcript(studio);
  if (!transcript || *word >= transcript->words.size()) return fail("Missing transcript");
  const auto offered = words::readings(transcript->words[*word]);
  if (offered.empty()) return fail("No alternate readings");
  if (reading >= offered.size()) return fail("No alternate reading");
  Input input = studio.sheet == "Correct Word" ? studio.sheet_input("Word") : nullptr;
  if (!input) return fail("Open Correct Word");
  input->text = offered[reading];
  return {};
}

Status select_search_match(Studio& studio) {
  const auto& view = studio.take_view;
  if (!view.match || *view.match >= view.matches.size()) return fail("No match in this take");
  const auto range = view.matches[*view.match];
  // Selected in two steps: the first word sets the anchor, then the last one extends from it as a
  // Shift click would.
  if (auto first = studio.select_words(range.first, false); !first) return first;
  return studio.select_words(range.last, true);
}

}  // namespace

Status word_command(Studio& studio, std::string_view name, std::string_view argument) {
  if (name == "transcribe" || name == "install-model") {
    return studio.transcribe_line(studio.prefs.line, name == "install-model");
  }
  if (name == "move-matched") return studio.move_take_to_matching_line();
  if (name == "select-match") return select_search_match(studio);
  if (name == "listen-selection") {
    if (auto toggled = studio.toggle_selection_playback(); !toggled) return toggled;
    studio.complete_tour_step(3);
    return {};
  }

  // Commands without an index have to be handled above, because an empty argument is refused here.
  auto index = index_argument(argument);
  if (!index) return fail(std::move(index.error()));
  if (name == "words-page") return studio.show_transcript_page(*index);
  if (name == "review-listen") return listen_to_word(studio, *index);
  if (name == "word-alternate") return take_alternate(studio, *index);
  // A click on a transcript word selects it; Shift extends the selection to it.
  if (auto selected = studio.select_words(*index, name == "word-extend"); !selected) {
    return selected;
  }
  // The word is already selected at this point, which correct_word needs in order to find it.
  if (name == "review-correct") return studio.open_sheet("Correct Word");
  studio.reveal_selected_line();
  return {};
}

Status Studio::show_transcript_page(uint64_t page) {
  // Pages count from 0. Dividing the largest value first shows whether the multiplication below
  // would overflow.
  if (page > std::numeric_limits<uint64_t>::max() / words::kPageWords) return fail("Invalid page");
  const uint64_t first = page * words::kPageWords;
  const Transcript* transcript = active_transcript(*this);
  if (!transcript) return fail(kTranscribeThisTake);
  if (first >= transcript->words.size()) return fail("End of transcript");

  stop_playback();
  const uint64_t start = transcript->words[first].start_sample;
  take_view.playhead = start;
  wave.selection.reset();
  words.anchor.reset();
  // At zoom 1 the whole take is in view and there is nothing to scroll. Otherwise the page's first
  // word goes to the left edge, or as near as the end of the take allows.
  if (take_view.zoom > 1.0) {
    take_view.first_sample = std::min(start, take_view.total_samples - visible_frames(take_view));
  }
  return {};
}

// Shift extends from the anchor, in either direction: with the anchor at 5, word 2 selects 2 to 5
// and then word 8 selects 5 to 8. Without an anchor, Shift acts as a plain click. The transcript
// and the span are checked before any state changes.
Status Studio::select_words(std::size_t word, bool shift) {
  std::size_t first = word;
  std::size_t last = word;
  const bool extend = shift && words.anchor;
  if (extend) {
    first = std::min(*words.anchor, word);
    last = std::max(*words.anchor, word);
  }
  const Transcript* transcript = active_transcript(*this);
  if (!transcript) return fail("Transcribe the take first");
  auto span = transcript->span(first, last);
  if (!span) return fail(std::move(span.error()));
  const auto [start, end] = *span;
  // A word that ends past the loaded audio shows that the transcript no longer belongs to it.
  if (end > take_view.total_samples) return fail("Audio has changed. Transcribe again.");

  // An extension leaves the anchor alone, so the next one starts from the same word.
  if (!extend) words.anchor = word;
  stop_playback();
  wave.selection = std::make_pair(start, end);
  take_view.playhead = start;

  const uint64_t frames = take_view.total_samples;
  const uint64_t visible = visible_frames(take_view);
  const uint64_t length = end - start;
  // A selection longer than the view resets the zoom, as no scroll position could show all of it.
  // One already in view does not move it.
  if (length > visible) {
    take_view.zoom = 1.0;
    take_view.first_sample = 0;
  } else if (start < take_view.first_sample || end > take_view.first_sample + visible) {
    // Centres the selection: with 24000 frames visible, words at 30000 to 34000 leave a margin of
    // 10000 and the view starts at 20000.
    const uint64_t margin = (visible - length) / 2;
    const uint64_t centred = start > margin ? start - margin : 0;
    take_view.first_sample = std::min(centred, frames - visible);
  }
  return {};
}

std::optional<std::size_t> selected_word(const Studio& studio) {
  if (!studio.wave.selection) return std::nullopt;
  const Transcript* transcript = active_transcript(studio);
  if (!transcript) return std::nullopt;
  const auto [start, end] = *studio.wave.selection;
  const auto& words = transcript->words;
  // The binary search needs words in order of their end. It finds the first word ending after the
  // selection's start, and both its bounds must then match exactly, so a range over two words or
  // one drawn freely gives none.
  const auto found = std::partition_point(
      words.begin(), words.end(), [&](const auto& word) { return word.end_sample <= start; });
  if (found == words.end() || found->start_sample != start || found->end_sample != end) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - words.begin());
}

Status Studio::toggle_selection_playback() {
  if (playback) {
    stop_playback();
    return {};
  }
  if (!wave.selection) return fail("Select one or more words first");
  const auto [start, end] = *wave.selection;
  if (start >= end || end > take_view.total_samples) return fail("Select audio inside the take");
  // Plays exactly the selection, without the half second that listen_to_word adds around it.
  return play_loaded_range(*this, start, end);
}

Status correct_word(Studio& studio, std::string_view text) {
  const auto word = selected_word(studio);
  if (!word) return fail("Select one word to correct");
  auto take = studio.active_take();
  if (!take) return fail(std::move(take.error()));
  auto edit = quorvel_audio::fragment::Edit::current(**take);
  if (!edit.transcript) return fail(kTranscribeThisTake);
  // The correction is made in the edit, and the project changes only with the commit, so a refused
  // text leaves the take as it was.
  if (auto corrected = edit.transcript->correct(*word, text); !corrected) return corrected;
  if (auto committed = commit_take_edit(studio, edit, "correct"); !committed) return committed;
  studio.show_status("Transcript corrected    Ctrl+Z to undo");
  return {};
}

Status Studio::move_take_to_matching_line() {
  const auto* line = selected_line();
  const auto check = line ? store.project.check_read(line->id) : std::nullopt;
  if (!check || !check->suggested_line) return fail("No unique match");
  const std::string target = *check->suggested_line;
  auto take = active_take();
  if (!take) return fail(std::move(take.error()));

  stop_playback();
  // The selected line changes only after the move has succeeded, so a failure leaves the user on
  // the old one.
  auto transfer = move_take_to_line(*this, line->id, (*take)->id, target);
  if (!transfer) return fail(std::move(transfer.error()));
  push_undo(std::move(*transfer));

  prefs.line = target;
  // Search and filters are cleared before the refresh, because they could hide the target line
  // from the list in which it is then revealed.
  query.clear();
  search_text.clear();
  filters.clear();
  refresh_lines(false);
  load_selected_take();
  reveal_selected_line();
  show_status("Take moved to the matching line");
  return {};
}

bool Studio::is_filtered() const {
  if (!query.empty()) return true;
  // A filter whose value is empty counts as off, so having an entry is not enough.
  return std::any_of(filters.begin(), filters.end(),
                     [](const auto& filter) { return !filter.second.empty(); });
}

}  // namespace quorvel_gui
