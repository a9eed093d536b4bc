/*
 * Works out the pieces and words a take would have after an edit, and puts such a result onto a
 * take. An Edit holds the whole new state and not a difference, so applying one replaces the
 * take's pieces and transcript outright. Positions passed to cut run along the edited audio, while
 * those inside a Piece run along its source file. An empty piece list stands for the unedited
 * file, which is how a revert is expressed.
 */
#include <limits>
#include <utility>

#include "quorvel/audio/edit.hpp"
#include "quorvel/core/rules.hpp"

namespace quorvel_audio::fragment {

using quorvel_core::fail;
using quorvel_core::Piece;
using quorvel_core::Take;
using quorvel_core::transcript::Transcript;

namespace {

// A piece whose end lies before its start counts as empty, so the unsigned subtraction cannot wrap
// to a huge length.
uint64_t length_of(const Piece& piece) {
  return piece.end_sample > piece.start_sample ? piece.end_sample - piece.start_sample : 0;
}

void append(std::vector<Piece>& out, std::vector<Piece> more) {
  for (auto& piece : more) out.push_back(std::move(piece));
}

// Words for audio that holds none: the take's engine and locale, not partial.
std::optional<Transcript> empty_like(const std::optional<Transcript>& transcript) {
  if (!transcript) return std::nullopt;
  Transcript empty;
  empty.engine = transcript->engine;
  empty.locale = transcript->locale;
  return empty;
}

}  // namespace

// Gives none when the sum passes 64 bits. Pieces of 0 to 100 and 50 to 80 add up to 130, since
// overlap in the source does not matter.
std::optional<uint64_t> pieces_length(const std::vector<Piece>& pieces) {
  uint64_t total = 0;
  for (const Piece& piece : pieces) {
    if (__builtin_add_overflow(total, length_of(piece), &total)) return std::nullopt;
  }
  return total;
}

// Ranges are half-open and frames is the length of the edited take. With 100 frames, deleting 20
// to 50 joins 0 to 20 and 50 to 100 into 70.
Result<Edit> Edit::cut(const Take& take, uint64_t frames, std::string_view op, uint64_t start,
                       uint64_t end) {
  if (frames == 0 || start > end || end > frames) return fail("Choose a range within the take");
  std::vector<Piece> pieces = take.edits;
  // An unedited take becomes one unmuted piece over its file, so the operations below can slice it
  // like an edited one.
  if (pieces.empty()) pieces.push_back(Piece{false, take.file, 0, frames});
  using quorvel_core::slice;

  Edit edit;
  if (op == "cut" || op == "delete") {
    if (end <= start) return fail("Choose a range to delete");
    if (start == 0 && end >= frames) return fail("Use Trash to remove an entire take");
    edit.parts = slice(pieces, 0, start);
    append(edit.parts, slice(pieces, end, frames));
    if (take.transcript) {
      edit.transcript = Transcript::splice(take.transcript, frames, start, end, std::nullopt, 0);
    }
  } else if (op == "trim") {
    if (end <= start) return fail("Choose the audio to keep");
    edit.parts = slice(pieces, start, end);
    if (take.transcript) edit.transcript = take.transcript->slice(start, end);
  } else if (op == "mute") {
    if (end <= start) return fail("Choose audio to silence");
    edit.parts = slice(pieces, 0, start);
    auto silenced = slice(pieces, start, end);
    // Muting only flags the pieces, so the length and all later positions stay put. The words in
    // the range give way to an empty transcript of equal length.
    for (Piece& piece : silenced) piece.muted = true;
    append(edit.parts, std::move(silenced));
    append(edit.parts, slice(pieces, end, frames));
    if (take.transcript) {
      edit.transcript = Transcript::splice(take.transcript, frames, start, end,
                                           empty_like(take.transcript), end - start);
    }
  } else if (op == "split") {
    if (start == 0 || start >= frames) return fail("Choose a position inside the waveform");
    edit.parts = slice(pieces, 0, start);
    append(edit.parts, slice(pieces, start, frames));
    edit.transcript = take.transcript;
  } else if (op == "revert") {
    // The parts stay empty here, which apply reads as a return to the unedited file.
    if (take.edits.empty()) return fail("This is already the original take");
    edit.transcript = take.original_transcript;
  } else {
    return fail("Unknown audio edit");
  }
  return edit;
}

// Uncovers up to frames more of the source at one end, or gives none when nothing can be gained.
// Growing a piece that starts at 300 by 500 at the start adds only 0 to 300. The limit bounds
// growth at the end only.
std::optional<Edit> Edit::extend(const Take& take, bool at_start, uint64_t frames, uint64_t limit) {
  Edit edit = current(take);
  if (edit.parts.empty()) return std::nullopt;
  const auto total = pieces_length(edit.parts);
  if (!total) return std::nullopt;

  Piece& grown = at_start ? edit.parts.front() : edit.parts.back();
  const Piece before = grown;
  uint64_t added_start = 0;
  uint64_t added_end = 0;
  if (at_start) {
    added_end = grown.start_sample;
    added_start = grown.start_sample > frames ? grown.start_sample - frames : 0;
    grown.start_sample = added_start;
  } else {
    uint64_t later = 0;
    if (__builtin_add_overflow(grown.end_sample, frames, &later)) {
      later = std::numeric_limits<uint64_t>::max();
    }
    added_start = grown.end_sample;
    added_end = later < limit ? later : limit;
    if (added_end > added_start) grown.end_sample = added_end;
  }
  if (added_end <= added_start) return std::nullopt;
  const uint64_t added = added_end - added_start;
  uint64_t grown_total = 0;
  if (__builtin_add_overflow(*total, added, &grown_total)) return std::nullopt;

  std::optional<Transcript> replacement;
  // A muted piece grows by silence, so the added stretch brings no words.
  if (grown.muted) {
    replacement = empty_like(take.transcript);
  } else if (take.original_transcript && grown.source == take.file) {
    // While a lone piece still has the words of its range in the original, the grown range is
    // sliced afresh, so words at the old edge come from one slice and not from two joined ones.
    if (edit.parts.size() == 1) {
      const Transcript before_words =
          take.original_transcript->slice(before.start_sample, before.end_sample);
      if (take.transcript == before_words) {
        edit.transcript = take.original_transcript->slice(grown.start_sample, grown.end_sample);
        return edit;
      }
    }
    replacement = take.original_transcript->slice(added_start, added_end);
  }
  const uint64_t at = at_start ? 0 : *total;
  edit.transcript = Transcript::splice(take.transcript, *total, at, at, replacement, added);
  return edit;
}

Edit Edit::current(const Take& take) {
  return Edit{take.edits, take.transcript};
}

void Edit::apply(Take& take) const {
  // The first edit sets the unedited words aside, which must happen before the transcript is
  // overwritten below. Later edits find pieces present and leave them alone.
  if (take.edits.empty() && !parts.empty()) {
    take.original_transcript = std::move(take.transcript);
  }
  if (parts.empty()) take.original_transcript.reset();
  take.edits = parts;
  take.transcript = transcript;
}

Status Edit::apply_to(quorvel_core::Line& line) const {
  auto take = line.selected();
  if (!take) return fail(std::move(take.error()));
  // Compared before apply replaces the pieces. A change of words alone keeps the approval.
  const bool pieces_changed = (*take)->edits != parts;
  apply(**take);
  if (pieces_changed && line.status == "approved") line.status = "recorded";
  return {};
}

}  // namespace quorvel_audio::fragment
